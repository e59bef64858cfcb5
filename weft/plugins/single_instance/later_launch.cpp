#include "single_instance/later_launch.hpp"

#include <cstdio>

#include "deep_link/command_line.hpp"
#include "weft/utf8.hpp"

namespace weft::plugins::single_instance {

namespace {

constexpr int kReplyTimeoutMs = 5000;

GVariant* launch_message() {
  auto args = deep_link::own_command_line();
  if (!args) std::fprintf(stderr, "single-instance: %s\n", args.error().message.c_str());
  g_autofree char* cwd = g_get_current_dir();
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& arg : args.value_or(std::vector<std::string>{}))
    g_variant_builder_add(&list, "s", arg.c_str());
  return g_variant_new("(ass)", &list, utf8_lossy(cwd).c_str());
}

}  // namespace

Result<void> hand_over_launch(GDBusConnection* connection, const BusAddress& address) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, address.name.c_str(), address.path.c_str(), kInterface, kMethod, launch_message(),
      G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, kReplyTimeoutMs, nullptr, &error);
  if (!reply) return fail(std::string("the running instance did not take the launch: ") + error->message);
  return {};
}

}  // namespace weft::plugins::single_instance
