#include "single_instance/later_launch.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "deep_link/command_line.hpp"
#include "weft/utf8.hpp"

namespace weft::plugins::single_instance {

namespace {

constexpr guint kNoticeAfterSeconds = 5;
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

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

// A question to the bus itself; null when it cannot answer.
GVariant* ask_bus(GDBusConnection* connection, const char* method, const std::string& name, const char* answer) {
  return g_dbus_connection_call_sync(connection, kBus, kBusPath, kBus, method, g_variant_new("(s)", name.c_str()),
                                     G_VARIANT_TYPE(answer), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
}

// The unique name of the connection that owns `name` now.
std::optional<std::string> owner_of(GDBusConnection* connection, const std::string& name) {
  g_autoptr(GVariant) reply = ask_bus(connection, "GetNameOwner", name, "(s)");
  if (!reply) return std::nullopt;
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  return std::string(owner);
}

// A main loop of this thread's own, in which the bus's answers and signals arrive.
class Waiting {
 public:
  Waiting() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    g_main_context_push_thread_default(context_);
  }
  ~Waiting() {
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

  GMainContext* context() const { return context_; }
  void run() { g_main_loop_run(loop_); }
  void done() { g_main_loop_quit(loop_); }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
};

struct Call {
  GDBusConnection* connection;
  std::string owner;
  Waiting waiting;
  GError* error = nullptr;
};

gboolean tell_still_waiting(gpointer data) {
  auto* call = static_cast<Call*>(data);
  guint32 pid = 0;
  if (g_autoptr(GVariant) reply = ask_bus(call->connection, "GetConnectionUnixProcessID", call->owner, "(u)"))
    g_variant_get(reply, "(u)", &pid);
  std::fprintf(stderr,
               "single-instance: the running instance (process %u) has not answered for %u s; this launch waits "
               "for it\n",
               pid, kNoticeAfterSeconds);
  return G_SOURCE_REMOVE;
}

// Calls the owner by its unique name, so that the launch never reaches two instances.
Result<void> call_owner(GDBusConnection* connection, const BusAddress& address, std::string owner) {
  Call call{connection, std::move(owner), {}};
  g_dbus_connection_call(
      connection, call.owner.c_str(), address.path.c_str(), kInterface, kMethod, launch_message(), G_VARIANT_TYPE_UNIT,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Call*>(data);
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call->error);
        call->waiting.done();
      },
      &call);
  g_autoptr(GSource) notice = g_timeout_source_new_seconds(kNoticeAfterSeconds);
  g_source_set_callback(notice, tell_still_waiting, &call, nullptr);
  g_source_attach(notice, call.waiting.context());
  call.waiting.run();
  g_source_destroy(notice);
  if (call.error == nullptr) return {};
  auto failed = fail(std::string("the running instance did not take the launch: ") + call.error->message);
  g_error_free(call.error);
  return failed;
}

void wait_until_gone(GDBusConnection* connection, const std::string& owner) {
  Waiting waiting;
  const guint watch = g_dbus_connection_signal_subscribe(
      connection, kBus, kBus, "NameOwnerChanged", kBusPath, owner.c_str(), G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
        const char* new_owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
        if (*new_owner == '\0') static_cast<Waiting*>(data)->done();
      },
      &waiting, nullptr);
  // Asked after subscribing: the bus handles both in order, so the departure cannot slip between.
  g_autoptr(GVariant) present = ask_bus(connection, "NameHasOwner", owner, "(b)");
  gboolean there = FALSE;
  if (present) g_variant_get(present, "(b)", &there);
  if (there) waiting.run();
  g_dbus_connection_signal_unsubscribe(connection, watch);
}

}  // namespace

Result<void> hand_over_launch(GDBusConnection* connection, const BusAddress& address) {
  const std::optional<std::string> owner = owner_of(connection, address.name);
  if (!owner) return fail("the running instance has just ended");
  Result<void> handed = call_owner(connection, address, *owner);
  if (!handed) wait_until_gone(connection, *owner);
  return handed;
}

}  // namespace weft::plugins::single_instance
