// The webview command family: further windows opened by pages, and the webview of a window (its
// zoom, place and size, the inspector). Each window holds one webview labelled like the window;
// commands act on the caller's webview or on the one named by the text argument "label".
#include "app_impl.hpp"
#include "weft/window_request.hpp"
#include "window_extras.hpp"
#include "window_geometry.hpp"

namespace weft {

namespace {

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10;

// A page's request for a further window: the window options (camelCase keys) with a new label and
// a page of our own scheme.
Result<void> create_webview_window(App& app, const Json& args) {
  auto config = WindowConfig::from_json(args);
  if (!config) return std::unexpected(config.error());
  if (!args.contains("label")) return fail("create_webview_window needs a label");
  if (auto ok = check_window_label(config->label); !ok) return ok;
  if (app.window(config->label)) return fail("a window labelled " + config->label + " already exists");
  auto address = local_page_address(config->url, kOrigin);
  if (!address) return std::unexpected(address.error());
  config->url = std::move(*address);
  config->create = true;
  if (!args.contains("title")) config->title = app.context().package_info.name;
  auto created = impl_of(app).create_window(*config);
  if (!created) return std::unexpected(created.error());
  if (WindowExtras* extras = window_extras((*created)->gtk_window())) extras->remember(*config);
  return {};
}

void add(App& app, std::string command, std::function<Result<Json>(Window&, const Json&)> action) {
  app.register_command("webview", std::move(command), RunOn::Main, [action](App& app, Invocation call) {
    auto window = target_window(app, call);
    if (!window) return call.reply.error(window.error().message);
    auto answer = action(**window, call.args);
    if (!answer) return call.reply.error(answer.error().message);
    call.reply.ok(std::move(*answer));
  });
}

GtkAllocation allocation(Window& window) {
  GtkAllocation area{};
  gtk_widget_get_allocation(GTK_WIDGET(window.webview()), &area);
  return area;
}

}  // namespace

void register_webview_family(App& app) {
  app.register_command("webview", "create_webview_window", RunOn::Main, [](App& app, Invocation call) {
    if (auto created = create_webview_window(app, call.args); !created)
      return call.reply.error(created.error().message);
    call.reply.ok();
  });
  app.register_command("webview", "get_all_webviews", RunOn::Main, [](App& app, Invocation call) {
    Json webviews = Json::array();
    for (Window* window : app.windows())
      webviews.push_back({{"label", window->webview_label()}, {"windowLabel", window->label()}});
    call.reply.ok(std::move(webviews));
  });
  add(app, "set_webview_zoom", [](Window& window, const Json& args) -> Result<Json> {
    const Json value = args.value("value", Json());
    if (!value.is_number() || !(value.get<double>() >= kMinZoom && value.get<double>() <= kMaxZoom))
      return fail("set_webview_zoom needs a value from 0.1 to 10 (1 is normal size)");
    webkit_web_view_set_zoom_level(window.webview(), value.get<double>());
    return nullptr;
  });
  // The webview's place inside its window and its size, physical pixels.
  add(app, "webview_position", [](Window& window, const Json&) -> Result<Json> {
    const GtkAllocation area = allocation(window);
    const int scale = scale_factor(window.gtk_window());
    return PixelPoint{area.x * scale, area.y * scale}.to_json();
  });
  add(app, "webview_size", [](Window& window, const Json&) -> Result<Json> {
    const GtkAllocation area = allocation(window);
    const int scale = scale_factor(window.gtk_window());
    return PixelSize{area.width * scale, area.height * scale}.to_json();
  });
  add(app, "internal_toggle_devtools", [](Window& window, const Json&) -> Result<Json> {
#ifdef NDEBUG
    (void)window;
    return fail("the web inspector is only available in debug builds");
#else
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.webview());
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    return nullptr;
#endif
  });
}

}  // namespace weft
