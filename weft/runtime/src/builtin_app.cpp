// The built-in families every page may reach as far as the authority admits: app, event, resources.
#include "app_impl.hpp"
#include "weft/version.hpp"

namespace weft {

namespace {

void register_app_family(App& app) {
  // Registers a main-thread command of the app family that replies with value(app); each value
  // lambda is copied into the handler, so it lives as long as the command.
  const auto answer = [&app](std::string command, auto value) {
    app.register_command("app", std::move(command), RunOn::Main,
                         [value](App& app, Invocation call) { call.reply.ok(value(app)); });
  };
  answer("name", [](App& app) { return Json(app.context().package_info.name); });
  answer("version", [](App& app) { return Json(app.context().package_info.version.to_string()); });
  answer("identifier", [](App& app) { return Json(app.config().identifier); });
  answer("weft_version", [](App&) { return Json(kVersion); });
  // The program runs unpackaged or from a Debian package; the layer cannot tell which, so it says deb.
  answer("bundle_type", [](App&) { return Json("deb"); });
  answer("supports_multiple_windows", [](App&) { return Json(true); });
  // No application-level events exist on this desktop; listeners are accepted and never called.
  answer("register_listener", [](App&) { return Json(nullptr); });
  answer("remove_listener", [](App&) { return Json(nullptr); });
}

// Empty when event is missing, not a string, or rejected by is_valid_event_name; every caller
// answers that with kBadEventName.
std::optional<std::string> event_name(const Invocation& call) {
  if (!call.args.contains("event") || !call.args["event"].is_string()) return std::nullopt;
  std::string event = call.args["event"].get<std::string>();
  if (!is_valid_event_name(event)) return std::nullopt;
  return event;
}

constexpr const char* kBadEventName = "invalid event name: use letters, digits and the characters -, /, : and _";

// The event name of a page's emit: valid, and none that the program emits itself.
Result<std::string> emitted_event_name(App& app, const Invocation& call) {
  auto event = event_name(call);
  if (!event) return fail(kBadEventName);
  // Checked after the name is valid, so a malformed name gets kBadEventName, not this message.
  if (impl_of(app).is_reserved_event(*event)) return fail("the event name " + *event + " is reserved for the program");
  return *event;
}

// The payload of a page's emit as JSON text, within the bound of an event.
Result<std::string> emitted_payload(const Invocation& call) {
  // A missing payload becomes JSON null; the bound applies to the dumped text, so null takes 4
  // bytes of it.
  std::string payload = dump_json(call.args.value("payload", Json()));
  if (payload.size() > kMaxEventPayloadBytes)
    return fail("the event payload is too large: at most " + std::to_string(kMaxEventPayloadBytes) + " bytes of JSON");
  return payload;
}

void register_event_family(App& app) {
  // Replies with the handler id it was given; the page passes it back as eventId to unlisten,
  // where it is matched against the same frame's handler.
  app.register_command("event", "listen", RunOn::Main, [](App& app, Invocation call) {
    auto event = event_name(call);
    if (!event) return call.reply.error(kBadEventName);
    // is_number_unsigned refuses negative, fractional and non-number ids.
    if (!call.args.contains("handler") || !call.args["handler"].is_number_unsigned())
      return call.reply.error("listen needs a handler id");
    const auto handler = call.args["handler"].get<std::uint64_t>();
    // A page that already has kMaxListeners listeners makes listen fail, and its message goes back
    // to the page.
    if (auto ok = impl_of(app).bridge->events().listen(call.webview, call.frame, *event, handler); !ok)
      return call.reply.error(ok.error().message);
    call.reply.ok(handler);
  });
  app.register_command("event", "unlisten", RunOn::Main, [](App& app, Invocation call) {
    auto event = event_name(call);
    if (!event) return call.reply.error(kBadEventName);
    if (!call.args.contains("eventId") || !call.args["eventId"].is_number_unsigned())
      return call.reply.error("unlisten needs the listener's eventId");
    // The reply is ok even when no listener matched, since EventHub::unlisten answers nothing.
    impl_of(app).bridge->events().unlisten(call.webview, call.frame, *event, call.args["eventId"].get<std::uint64_t>());
    call.reply.ok();
  });
  app.register_command("event", "emit", RunOn::Main, [](App& app, Invocation call) {
    auto event = emitted_event_name(app, call);
    if (!event) return call.reply.error(event.error().message);
    auto payload = emitted_payload(call);
    if (!payload) return call.reply.error(payload.error().message);
    // With no target the event goes to every webview's page that has listeners of it, including
    // the sender's.
    impl_of(app).bridge->events().deliver(*event, *payload, std::nullopt);
    call.reply.ok();
  });
  app.register_command("event", "emit_to", RunOn::Main, [](App& app, Invocation call) {
    auto event = emitted_event_name(app, call);
    if (!event) return call.reply.error(event.error().message);
    auto payload = emitted_payload(call);
    if (!payload) return call.reply.error(payload.error().message);
    // The target may be a label text or an object with a text label; anything else is refused
    // before delivering. A label that names no page makes deliver do nothing, and the reply is
    // still ok.
    const Json& target = call.args.value("target", Json());
    std::string label;
    if (target.is_string())
      label = target.get<std::string>();
    else if (target.is_object() && target.contains("label") && target["label"].is_string())
      label = target["label"].get<std::string>();
    else
      return call.reply.error("emit_to needs a target label");
    impl_of(app).bridge->events().deliver(*event, *payload, label);
    call.reply.ok();
  });
}

void register_resources_family(App& app) {
  app.register_command("resources", "close", RunOn::Main, [](App& app, Invocation call) {
    if (!call.args.contains("rid") || !call.args["rid"].is_number_unsigned())
      return call.reply.error("close needs a resource id (rid)");
    // The resource is looked up under the caller's owner; a false answer is reported as no such
    // resource.
    if (!app.close_resource(call.owner(), call.args["rid"].get<std::uint32_t>()))
      return call.reply.error("no such resource");
    call.reply.ok();
  });
}

}  // namespace

// Registers every built-in family on app, the three of this file first.
void register_builtin_families(App& app) {
  register_app_family(app);
  register_event_family(app);
  register_resources_family(app);
  register_window_family(app);
  register_webview_family(app);
  register_path_family(app);
  register_image_family(app);
  register_unsupported_families(app);
}

}  // namespace weft
