#pragma once
// The shell: builder, application and its event loop.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weft/base_dirs.hpp"
#include "weft/commands.hpp"
#include "weft/context.hpp"
#include "weft/plugin.hpp"
#include "weft/result.hpp"

namespace weft {

class App;
class Window;

using SetupHook = std::function<Result<void>(App&)>;

enum class RunEvent { Ready, ExitRequested, Exit };
using RunCallback = std::function<void(App&, RunEvent)>;

class Builder {
 public:
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);

  // Builds the shell from the context: registers the built-in command families, then sets up the
  // plug-ins in registration order, stopping at the first failure.
  Result<std::unique_ptr<App>> build(Context context) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop on the calling (main) thread. When the loop has started, the windows of the
  // configuration are created and the setup hook is called. The process ends inside the loop.
  [[noreturn]] void run(RunCallback callback);

  const Context& context() const;
  const Config& config() const { return context().config; }
  // The user's and the application's folders, read from the environment once at start: they do not
  // move while the program runs. Any thread.
  const BaseDirs& base_dirs() const;

  // Registers a plug-in at run time (main thread); it is set up at once.
  Result<void> register_plugin(std::unique_ptr<Plugin> plugin);

  // Main thread only. Null when no window has that label.
  Window* window(std::string_view label);
  std::vector<Window*> windows();

  // Any thread: runs the function on the main thread, in the event loop.
  void run_on_main(std::function<void(App&)> fn);

  // Registers a command of a family or plug-in (main thread, before or while the loop runs).
  void register_command(std::string family, std::string command, RunOn where, CommandHandler handler);

  // Any thread: sends an event to every listener of the application, or only to the listeners of the
  // window or webview with the given label. Each listener hears it in the frame that registered it.
  // Failures are dropped, as the callers want.
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view target, std::string_view event, const Json& payload);
  // Main thread: whether a page of the webview listens to the event.
  bool has_listener(std::string_view event, std::string_view webview) const;
  // Main thread: runs `then` in the event loop once a page of the webview listens to the event, or
  // once that page is replaced or its window closes (at once when it listens already).
  void when_listening(std::string event, std::string webview, std::function<void(App&)> then);
  // Main thread, before the loop runs: an event name that only the program emits. Pages cannot emit
  // it, nor any name under "weft://" or "<plug-in name>://".
  void reserve_event(std::string name);

  // Keeps a native resource for the page that owns it, which names it by the returned id and frees
  // it with resources.close; it is freed at the latest when that page is replaced or its window
  // closes (at once when the page is already gone). Only the owning page finds it. Any thread.
  std::uint32_t add_resource(const ResourceOwner& owner, std::shared_ptr<Resource> resource);
  template <class T>
  std::shared_ptr<T> resource(const ResourceOwner& owner, std::uint32_t id) {
    return std::dynamic_pointer_cast<T>(find_resource(owner, id));
  }
  bool close_resource(const ResourceOwner& owner, std::uint32_t id);

  // Any thread: ends the process through the event loop with the code (plug-ins' exiting hooks run).
  void exit(int code);

  // Opaque: only the runtime knows its inside.
  struct Impl;

 private:
  friend class Builder;
  friend Impl& impl_of(App& app);
  std::shared_ptr<Resource> find_resource(const ResourceOwner& owner, std::uint32_t id);
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace weft
