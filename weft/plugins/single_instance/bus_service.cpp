#include "single_instance/bus_service.hpp"

#include <unistd.h>

namespace weft::plugins::single_instance {

namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='argv' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

}  // namespace

BusService::BusService(GDBusConnection* connection, BusAddress address, LaunchHandler handler)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      address_(std::move(address)),
      handler_(std::move(handler)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {}

BusService::~BusService() {
  stop();
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_object_unref(connection_);
}

Result<void> BusService::publish() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) return fail(std::string("bad interface description: ") + error->message);
  static const GDBusInterfaceVTable vtable{&BusService::on_call, nullptr, nullptr, {}};
  // Calls are dispatched in the thread-default context at registration: ours, not the event loop's.
  g_main_context_push_thread_default(context_);
  registration_ = g_dbus_connection_register_object(connection_, address_.path.c_str(), node->interfaces[0], &vtable,
                                                    this, nullptr, &error);
  g_main_context_pop_thread_default(context_);
  if (!registration_) return fail(std::string("cannot export ") + address_.path + ": " + error->message);
  return {};
}

void BusService::start() {
  thread_ = g_thread_new(
      "single-instance bus",
      [](gpointer data) -> gpointer {
        auto* self = static_cast<BusService*>(data);
        g_main_context_push_thread_default(self->context_);
        g_main_loop_run(self->loop_);
        g_main_context_pop_thread_default(self->context_);
        return nullptr;
      },
      this);
}

void BusService::stop() {
  if (!thread_) return;
  // The thread may not have entered its loop yet: a source in its context ends the loop once it runs.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  g_thread_join(thread_);
  thread_ = nullptr;
  // Answers given so far go out now: the process may end before the connection would send them.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

bool BusService::caller_is_our_user(const char* sender) const {
  if (sender == nullptr) return false;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
      g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  return uid == getuid();
}

// GDBus has already refused unknown methods and arguments that do not match "(ass)".
void BusService::on_call(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<BusService*>(data);
  if (!self->caller_is_our_user(sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "only the user who runs this program may hand it a launch");
    return;
  }
  g_autofree const char** argv = nullptr;
  const char* cwd = nullptr;
  g_variant_get(parameters, "(^a&s&s)", &argv, &cwd);
  std::vector<std::string> args;
  for (const char** arg = argv; *arg; ++arg) args.emplace_back(*arg);
  // Answering takes over the invocation's reference.
  self->handler_(std::move(args), cwd, [invocation] { g_dbus_method_invocation_return_value(invocation, nullptr); });
}

}  // namespace weft::plugins::single_instance
