#pragma once
// Inside of the application: what the runtime's parts share.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "weft/app.hpp"
#include "weft/window.hpp"

namespace weft {

inline constexpr const char* kScheme = "weft";
inline constexpr const char* kOrigin = "weft://localhost";

struct App::Impl {
  App* self = nullptr;
  Context context;
  std::unique_ptr<const BaseDirs> base_dirs;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  RunCallback callback;
  WebKitWebContext* web_context = nullptr;
  std::unique_ptr<Bridge> bridge;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::vector<std::string> reserved_events;  // names that only the program emits
  bool exiting = false;

  // Names under "weft://" and "<plug-in name>://", and those reserved by the program.
  bool is_reserved_event(std::string_view event) const;

  Result<void> setup_plugin(Plugin& plugin);
  Result<Window*> create_window(const WindowConfig& config);
  void forget_window(Window& window);
  [[noreturn]] void end_process(int code);
};

// The runtime's own way into the application's inside.
inline App::Impl& impl_of(App& app) { return *app.impl_; }

// JSON text of a value for pages: text that is not UTF-8 is replaced, never thrown on.
std::string dump_json(const Json& value);

// Registers the built-in command families (app, event, resources, ...).
void register_builtin_families(App& app);
void register_window_family(App& app);
void register_webview_family(App& app);
void register_path_family(App& app);
void register_image_family(App& app);
// The menu and tray families exist for pages of other platforms; here each call fails clearly.
void register_unsupported_families(App& app);
// Connects a new window's native events (geometry, focus, theme, close requests) to page events.
void watch_window(App& app, Window& window);
// Keeps the main frame of a window's webview on our own scheme and hands outside links to the plug-ins.
void guard_navigation(App::Impl& app, WebKitWebView* view, const std::string& label);
// Makes file: addresses unloadable for pages of the web context (called once, before any webview).
void keep_files_out_of_pages(WebKitWebContext* context);
// Reports a window's ended web process on standard error and loads the window's page again.
void revive_ended_web_process(WebKitWebView* view, const std::string& label);

// Lets our own pages save downloads where the user chooses, and refuses every other download.
void guard_downloads(WebKitWebContext* context, const BaseDirs& dirs);

#ifdef WEFT_TEST_SEAMS
// Opens the end-to-end tests' control socket when WEFT_TEST_CONTROL names one.
void start_test_control(App& app);
#endif

// Creates the web context with our URL scheme; called once while the shell is built.
WebKitWebContext* create_web_context(App::Impl& app);
// Absolute address of a page of the asset table ("index.html" -> "weft://localhost/index.html").
std::string local_url(std::string_view page);

}  // namespace weft
