#include "notification/notification_plugin.hpp"

#include "call_args.hpp"
#include "notification/desktop_notifications.hpp"
#include "weft/app.hpp"

namespace weft::plugins::notification {

namespace {

// Gives pages the web's Notification class, backed by this plug-in: permission is "granted" when
// the desktop's notification service can be reached, and a new Notification is shown through it.
// It takes the place of the webview's own class, whose permission requests nothing here answers.
constexpr const char* kNotificationScript = R"js((() => {
  const ipc = window.__WEFT_IPC__;
  if (!ipc) return;
  let permission = 'default';
  // Asked once the document is parsed: a call made while the page's scripts are still being
  // injected can go out before the bridge listens.
  const parsed = new Promise((resolve) => {
    if (document.readyState !== 'loading') resolve();
    else document.addEventListener('DOMContentLoaded', () => resolve(), { once: true });
  });
  const known = parsed.then(() => ipc.invoke('notification', 'is_permission_granted'))
    .then((granted) => { if (granted) permission = 'granted'; }, () => {});

  class Notification extends EventTarget {
    static get permission() { return permission; }
    static get maxActions() { return 0; }
    static async requestPermission(callback) {
      const answer = await ipc.invoke('notification', 'request_permission').catch(() => 'denied');
      permission = answer;
      if (typeof callback === 'function') callback(answer);
      return answer;
    }

    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) throw new TypeError('Notification needs a title');
      this.title = String(title);
      this.body = options.body === undefined ? '' : String(options.body);
      this.icon = options.icon === undefined ? '' : String(options.icon);
      this.tag = options.tag === undefined ? '' : String(options.tag);
      this.data = options.data === undefined ? null : options.data;
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      known.then(() => {
        if (permission !== 'granted') return this.#fire('error');
        return ipc.invoke('notification', 'notify', { title: this.title, body: this.body, icon: this.icon })
          .then(() => this.#fire('show'), () => this.#fire('error'));
      });
    }

    close() {}

    #fire(type) {
      const event = new Event(type);
      this.dispatchEvent(event);
      const handler = this['on' + type];
      if (typeof handler === 'function') handler.call(this, event);
    }
  }

  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
})();)js";

Result<Message> message_from(const Json& args) {
  Message message;
  for (auto [key, into] :
       {std::pair{"title", &message.title}, std::pair{"body", &message.body}, std::pair{"icon", &message.icon}}) {
    auto value = arg<std::string>(args, key, "");
    if (!value) return std::unexpected(value.error());
    *into = std::move(*value);
  }
  if (message.title.empty()) return fail("a notification needs a title");
  return message;
}

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }

  std::string page_script() const override { return kNotificationScript; }

  Result<void> setup(App& app, const Json&) override {
    auto desktop =
        std::make_shared<const DesktopNotifications>(app.context().package_info.name, app.config().identifier);
    const auto on = [&app, desktop](const char* command, auto handler) {
      app.register_command("notification", command, RunOn::Worker,
                           [desktop, handler](App&, Invocation call) { handler(*desktop, call); });
    };
    const auto state = [](const DesktopNotifications& desktop) {
      return Json(desktop.reachable() ? "granted" : "denied");
    };

    on("is_permission_granted",
       [](const DesktopNotifications& desktop, Invocation& call) { call.reply.ok(desktop.reachable()); });
    // The desktop asks nobody: notifications are possible exactly when its service is there.
    for (const char* command : {"request_permission", "permission_state", "check_permissions"})
      on(command, [state](const DesktopNotifications& desktop, Invocation& call) { call.reply.ok(state(desktop)); });

    on("notify", [](const DesktopNotifications& desktop, Invocation& call) {
      auto message = message_from(call.args);
      if (!message) return call.reply.error(message.error().message);
      auto shown = desktop.notify(*message);
      if (!shown) return call.reply.error(shown.error().message);
      call.reply.ok(*shown);
    });
    on("batch", [](const DesktopNotifications& desktop, Invocation& call) {
      const Json& list = call.args.value("notifications", Json());
      if (!list.is_array()) return call.reply.error("batch needs a list of notifications");
      for (const Json& entry : list) {
        auto message = entry.is_object() ? message_from(entry) : fail("each notification must be an object");
        if (!message) return call.reply.error(message.error().message);
        if (auto shown = desktop.notify(*message); !shown) return call.reply.error(shown.error().message);
      }
      call.reply.ok();
    });

    // Nothing is scheduled or kept: notifications go to the desktop at once, which owns them then.
    for (const char* command : {"get_pending", "get_active", "list_channels"})
      on(command, [](const DesktopNotifications&, Invocation& call) { call.reply.ok(Json::array()); });
    for (const char* command : {"cancel", "remove_active"})
      on(command, [](const DesktopNotifications&, Invocation& call) { call.reply.ok(); });
    for (const char* command :
         {"show", "register_action_types", "register_listener", "create_channel", "delete_channel"})
      on(command, [command](const DesktopNotifications&, Invocation& call) {
        call.reply.error(std::string("notification.") + command + " is not supported on this desktop");
      });
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<NotificationPlugin>(); }

}  // namespace weft::plugins::notification
