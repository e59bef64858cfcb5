#include "notification/desktop_notifications.hpp"

#include <gio/gio.h>

namespace weft::plugins::notification {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 5000;
constexpr std::uint8_t kNormalUrgency = 1;

// The shared session bus connection, or why there is none.
Result<GDBusConnection*> session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) return bus;
  std::string why = error->message;
  g_error_free(error);
  return fail("no session bus: " + why);
}

// Calls a method of the bus itself that answers one value of `type`.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* type) {
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method, arguments, G_VARIANT_TYPE(type),
                                                 G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
  return answer;
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

bool DesktopNotifications::reachable() const {
  auto bus = session_bus();
  if (!bus) return false;
  bool found = false;
  if (GVariant* owned = ask_bus(*bus, "NameHasOwner", g_variant_new("(s)", kService), "(b)")) {
    g_variant_get(owned, "(b)", &found);
    g_variant_unref(owned);
  }
  if (!found) {
    if (GVariant* names = ask_bus(*bus, "ListActivatableNames", nullptr, "(as)")) {
      GVariantIter* iter = nullptr;
      g_variant_get(names, "(as)", &iter);
      const char* name = nullptr;
      while (!found && g_variant_iter_next(iter, "&s", &name)) found = g_strcmp0(name, kService) == 0;
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  g_object_unref(*bus);
  return found;
}

Result<std::uint32_t> DesktopNotifications::notify(const Message& message) const {
  auto bus = session_bus();
  if (!bus) return std::unexpected(bus.error());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kNormalUrgency));
  const char* const no_actions[] = {nullptr};
  GVariant* arguments =
      g_variant_new("(susss^as@a{sv}i)", app_name_.c_str(), 0u, message.icon.c_str(), message.title.c_str(),
                    message.body.c_str(), no_actions, g_variant_builder_end(&hints), -1);
  GError* error = nullptr;
  GVariant* answer =
      g_dbus_connection_call_sync(*bus, kService, kPath, kService, "Notify", arguments, G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  g_object_unref(*bus);
  if (answer == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    return fail("the notification service did not take the notification: " + why);
  }
  std::uint32_t id = 0;
  g_variant_get(answer, "(u)", &id);
  g_variant_unref(answer);
  return id;
}

}  // namespace weft::plugins::notification
