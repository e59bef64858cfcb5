#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app_impl.hpp"
#include "weft/failure.hpp"
#include "weft/test_seams.hpp"

namespace weft {

Builder::Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(Context context) && {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (is DISPLAY set?)");
  auto impl = std::make_unique<App::Impl>();
  impl->context = std::move(context);
  impl->base_dirs = std::make_unique<const BaseDirs>(BaseDirs::for_current_process(impl->context.config.identifier));
  impl->setup = std::move(setup_);
  std::unique_ptr<App> app(new App(std::move(impl)));
  App::Impl& state = impl_of(*app);
  state.bridge = std::make_unique<Bridge>(*app);
  state.web_context = create_web_context(state);
  guard_downloads(state.web_context, *state.base_dirs);
  keep_files_out_of_pages(state.web_context);
  register_builtin_families(*app);
  for (auto& plugin : plugins_) {
    Plugin& added = *plugin;
    state.plugins.push_back(std::move(plugin));
    if (auto ok = state.setup_plugin(added); !ok) return std::unexpected(ok.error());
  }
  return app;
}

Result<void> App::Impl::setup_plugin(Plugin& plugin) {
  const std::string name(plugin.name());
  test_seams::trace("setup " + name);
  if (test_seams::inject_failure("plugin:" + name)) return fail("plug-in " + name + ": injected failure");
  static const Json kNoSettings;
  const Json* settings = context.config.plugin_settings(name);
  if (auto ok = plugin.setup(*self, settings ? *settings : kNoSettings); !ok)
    return fail("plug-in " + name + " failed to set up: " + ok.error().message);
  return {};
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }
App::~App() = default;

const Context& App::context() const { return impl_->context; }
const BaseDirs& App::base_dirs() const { return *impl_->base_dirs; }

Result<void> App::register_plugin(std::unique_ptr<Plugin> plugin) {
  Plugin& added = *plugin;
  impl_->plugins.push_back(std::move(plugin));
  if (auto ok = impl_->setup_plugin(added); !ok) return ok;
  for (auto& [label, window] : impl_->windows) added.window_created(*window);
  return {};
}

Window* App::window(std::string_view label) {
  auto it = impl_->windows.find(label);
  return it == impl_->windows.end() ? nullptr : it->second.get();
}

std::vector<Window*> App::windows() {
  std::vector<Window*> all;
  for (auto& [label, window] : impl_->windows) all.push_back(window.get());
  return all;
}

void App::register_command(std::string family, std::string command, RunOn where, CommandHandler handler) {
  impl_->bridge->register_command(std::move(family), std::move(command), where, std::move(handler));
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void App::emit(std::string_view event, const Json& payload) {
  run_on_main([event = std::string(event), payload = dump_json(payload)](App& app) {
    test_seams::TimedMainWork timed("an event's delivery");
    impl_of(app).bridge->events().deliver(event, payload, {});
  });
}

void App::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  run_on_main([target = std::string(target), event = std::string(event), payload = dump_json(payload)](App& app) {
    test_seams::TimedMainWork timed("an event's delivery");
    impl_of(app).bridge->events().deliver(event, payload, target);
  });
}

bool App::has_listener(std::string_view event, std::string_view webview) const {
  return impl_->bridge->events().has_listener(event, webview);
}

void App::when_listening(std::string event, std::string webview, std::function<void(App&)> then) {
  impl_->bridge->events().when_listening(std::move(event), std::move(webview),
                                         [this, then = std::move(then)] { run_on_main(then); });
}

void App::reserve_event(std::string name) { impl_->reserved_events.push_back(std::move(name)); }

bool App::Impl::is_reserved_event(std::string_view event) const {
  const auto scheme = event.find("://");
  if (scheme != std::string_view::npos) {
    const std::string_view prefix = event.substr(0, scheme);
    if (prefix == "weft") return true;
    for (const auto& plugin : plugins)
      if (plugin->name() == prefix) return true;
  }
  return std::ranges::find(reserved_events, event) != reserved_events.end();
}

std::uint32_t App::add_resource(const ResourceOwner& owner, std::shared_ptr<Resource> resource) {
  return impl_->bridge->add_resource(owner, std::move(resource));
}
std::shared_ptr<Resource> App::find_resource(const ResourceOwner& owner, std::uint32_t id) {
  return impl_->bridge->find_resource(owner, id);
}
bool App::close_resource(const ResourceOwner& owner, std::uint32_t id) {
  return impl_->bridge->close_resource(owner, id);
}

namespace {

struct MainCall {
  App* app;
  std::function<void(App&)> fn;
};

gboolean run_main_call(gpointer data) {
  auto* call = static_cast<MainCall*>(data);
  call->fn(*call->app);
  return G_SOURCE_REMOVE;
}

void free_main_call(gpointer data) { delete static_cast<MainCall*>(data); }

// Logout, shutdown, a closed terminal and the session bus going away (GIO raises SIGTERM then) end the
// program as its own quit does: through the event loop, so that the plug-ins save their state.
void quit_on_termination_signals(App& app) {
  for (int number : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        number, [](gpointer data) -> gboolean { impl_of(*static_cast<App*>(data)).end_process(0); }, &app);
}

}  // namespace

void App::run_on_main(std::function<void(App&)> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_call, new MainCall{this, std::move(fn)},
                             free_main_call);
}

void App::exit(int code) {
  run_on_main([code](App& app) { impl_of(app).end_process(code); });
}

void App::Impl::end_process(int code) {
  if (!exiting) {
    exiting = true;
    if (callback) callback(*self, RunEvent::Exit);
    for (auto& plugin : plugins) plugin->exiting();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void App::run(RunCallback callback) {
  impl_->callback = std::move(callback);
  quit_on_termination_signals(*this);
#ifdef WEFT_TEST_SEAMS
  start_test_control(*this);
  test_seams::watch_file_choosers();
#endif
  run_on_main([](App& app) {
    Impl& impl = impl_of(app);
    for (const WindowConfig& config : impl.context.config.app.windows) {
      if (!config.create) continue;
      if (auto created = impl.create_window(config); !created)
        std::fprintf(stderr, "cannot create window %s: %s\n", config.label.c_str(), created.error().message.c_str());
    }
    if (impl.callback) impl.callback(app, RunEvent::Ready);
    Result<void> hooked = impl.setup ? impl.setup(app) : Result<void>{};
    if (hooked && test_seams::inject_failure("setup-hook")) hooked = fail("injected failure");
    if (!hooked) {
      std::fprintf(stderr, "Failed to setup app: %s\n", hooked.error().message.c_str());
      std::fflush(stderr);
      std::_Exit(kFailureExitStatus);
    }
  });
  gtk_main();
  impl_->end_process(0);
}

}  // namespace weft
