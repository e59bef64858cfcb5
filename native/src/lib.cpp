// The Brenox desktop program: process entry, shell start-up, the setup hook and the callbacks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenox/assets.hpp"
#include "brenox/context.hpp"
#include "deep_link/deep_link_plugin.hpp"
#include "dialog/dialog_plugin.hpp"
#include "fs/fs_plugin.hpp"
#include "http/http_plugin.hpp"
#include "notification/notification_plugin.hpp"
#include "process/process_plugin.hpp"
#include "shell/shell_plugin.hpp"
#include "single_instance/single_instance_plugin.hpp"
#include "updater/updater_plugin.hpp"
#include "weft/app.hpp"
#include "weft/failure.hpp"
#include "weft/held_events.hpp"
#include "weft/menu.hpp"
#include "weft/thread.hpp"
#include "weft/tray.hpp"
#include "weft/window.hpp"
#include "window_state/window_state_plugin.hpp"

namespace brenox {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "generated context creator";

// Where the two expectations of start-up stand, as the failure report names them.
constexpr weft::SourceSite kContextThreadSite{"src/lib", 89, 10};
constexpr weft::SourceSite kRunSite{"src/lib", 90, 6};

// Where the setup hook expects the default window icon, as the failure report names it.
constexpr weft::SourceSite kTrayIconSite{"src/lib", 50, 41};

void show_and_focus_main(weft::App& app) {
  if (weft::Window* main = app.window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
}

// The tray menu's items; runs on the main thread.
void handle_tray_menu(weft::App& app, const weft::MenuEvent& event) {
  if (event.id == "show") {
    show_and_focus_main(app);
  } else if (event.id == "hide") {
    if (weft::Window* main = app.window("main")) (void)main->hide();
  } else if (event.id == "quit") {
    app.exit(0);
  }
}

// Clicks on the tray icon; runs on the main thread. Only a released left click counts.
void handle_tray_click(weft::TrayIcon& tray, const weft::TrayIconEvent& event) {
  if (event.kind == weft::TrayIconEventKind::Click && event.button == weft::MouseButton::Left &&
      event.button_state == weft::MouseButtonState::Up)
    show_and_focus_main(tray.app());
}

// Called once on the main thread after the main window exists: the updater, then the tray icon.
weft::Result<void> setup_shell(weft::App& app) {
  if (auto registered = app.register_plugin(weft::plugins::updater::init()); !registered) return registered;
  auto show = weft::MenuItem::create("show", "Show Brenox", true, std::nullopt);
  if (!show) return std::unexpected(show.error());
  auto hide = weft::MenuItem::create("hide", "Hide", true, std::nullopt);
  if (!hide) return std::unexpected(hide.error());
  weft::MenuSeparator separator;
  auto quit = weft::MenuItem::create("quit", "Quit", true, std::nullopt);
  if (!quit) return std::unexpected(quit.error());
  auto menu = weft::Menu::with_items({std::move(*show), std::move(*hide), separator, std::move(*quit)});
  if (!menu) return std::unexpected(menu.error());

  const std::optional<weft::Icon>& icon = app.context().default_window_icon;
  if (!icon) weft::fail_expectation("the application context has no default window icon", kTrayIconSite);
  auto tray = weft::TrayIconBuilder()
                  .icon(*icon)
                  .tooltip("Brenox")
                  .menu(std::move(*menu))
                  .show_menu_on_left_click(false)
                  .on_menu_event(handle_tray_menu)
                  .on_tray_icon_event(handle_tray_click)
                  .build(app);
  if (!tray) return std::unexpected(tray.error());
  return {};
}

// The event of a deep link from a second launch; only the program emits it.
constexpr const char* kDeepLinkEvent = "deep-link-received";

// Links that come before the main window's page listens for them (while the program starts, or
// while the page loads) wait for it, in order. Main thread only.
weft::HeldEvents& received_links() {
  static weft::HeldEvents links(kDeepLinkEvent, "main");
  return links;
}

// Runs on the single-instance plug-in's session-bus thread: window work and the events go to the
// event loop, in that order. The working directory is not used.
void handle_second_instance(weft::App& app, std::vector<std::string> args, std::string) {
  app.run_on_main(show_and_focus_main);
  constexpr std::string_view kDeepLinkPrefix = "brenox://";
  for (std::string& arg : args)
    if (arg.starts_with(kDeepLinkPrefix))
      app.run_on_main([link = weft::Json(std::move(arg))](weft::App& app) { received_links().emit(app, link); });
}

}  // namespace

[[noreturn]] void run() {
  weft::Builder builder;
  builder.plugin(weft::plugins::http::init())
      .plugin(weft::plugins::dialog::init())
      .plugin(weft::plugins::fs::init())
      .plugin(weft::plugins::shell::init())
      .plugin(weft::plugins::window_state::init())
      .plugin(weft::plugins::notification::init())
      .plugin(weft::plugins::single_instance::init(handle_second_instance))
      .plugin(weft::plugins::deep_link::init())
      .plugin(weft::plugins::process::init())
      .setup(setup_shell);

  auto context_thread =
      weft::expect(weft::spawn_thread(kContextThreadName, kContextThreadStack,
                                      [&assets = asset_table()] { return build_application_context(assets); }),
                   "unable to create thread with 8MiB stack", kContextThreadSite);
  std::optional<weft::Context> context = context_thread.join();
  if (!context) {
    std::fputs("the generated context panicked during its creation\n", stderr);
    std::exit(weft::kFailureExitStatus);
  }

  auto app =
      weft::expect(std::move(builder).build(std::move(*context)), "error while running the application", kRunSite);
  app->reserve_event(kDeepLinkEvent);
  app->run([](weft::App&, weft::RunEvent) {});
}

}  // namespace brenox

int main() { brenox::run(); }
