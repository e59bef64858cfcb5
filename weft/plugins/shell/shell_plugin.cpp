#include "shell/shell_plugin.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "call_args.hpp"
#include "shell/open_rule.hpp"
#include "weft/app.hpp"

namespace weft::plugins::shell {

namespace {

// A click on a link that opens in a new browsing context and leaves for the web or a mail or
// phone program goes to the system's handler through `open`, instead of a navigation.
constexpr const char* kLinkScript = R"js((() => {
  const outside = /^(https?:|mailto:|tel:)/i;
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!link || link.target !== '_blank' || !outside.test(link.href)) return;
    event.preventDefault();
    window.__WEFT_IPC__.invoke('shell', 'open', { path: link.href })
      .catch((error) => console.error('cannot open ' + link.href + ': ' + error.message));
  });
})();)js";

// What happens once the system's handler has started (an empty text) or failed (why).
using Launched = std::function<void(std::string failure)>;

struct PendingLaunch {
  std::string address;
  Launched done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return pending->done({});
  pending->done("cannot open " + pending->address + ": " + error->message);
  g_error_free(error);
}

// The one way the plug-in opens an address: the system's default handler of the address is started
// directly with the address as its argument, never through a shell.
void launch(const std::string& address, Launched done) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  g_app_info_launch_default_for_uri_async(address.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr, on_launched,
                                          new PendingLaunch{address, std::move(done)});
  g_object_unref(context);
}

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }

  std::string page_script() const override { return kLinkScript; }

  Result<void> setup(App& app, const Json& settings) override {
    auto open = settings.is_object() ? arg(settings, "open", false) : Result<bool>(false);
    if (!open) return fail("the shell settings: " + open.error().message);
    app.register_command("shell", "open", RunOn::Main, [enabled = *open](App&, Invocation call) {
      if (!enabled) return call.reply.error("opening addresses is switched off");
      auto address = arg<std::string>(call.args, "path", "");
      if (!address) return call.reply.error(address.error().message);
      if (call.args.contains("with") && !call.args["with"].is_null())
        return call.reply.error("opening with a named program is not supported; the system's handler opens it");
      if (!may_open(*address)) return call.reply.error("refused to open \"" + *address + "\"");
      launch(*address, [reply = std::make_shared<Reply>(std::move(call.reply))](std::string failure) {
        failure.empty() ? reply->ok() : reply->error(std::move(failure));
      });
    });
    enabled_ = *open;
    return {};
  }

  // A link that the user follows out of a page opens as `open` would open it.
  bool open_address(std::string_view address) override {
    if (!enabled_ || !may_open(address)) return false;
    launch(std::string(address), [](std::string failure) {
      if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    });
    return true;
  }

 private:
  bool enabled_ = false;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<ShellPlugin>(); }

}  // namespace weft::plugins::shell
