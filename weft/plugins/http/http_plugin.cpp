#include "http/http_plugin.hpp"

#include <webkit2/webkit2.h>

#include <utility>

#include "http/fetch_script.hpp"
#include "http/fetch_service.hpp"
#include "http/test_network.hpp"
#include "weft/app.hpp"
#include "weft/base_dirs.hpp"
#include "weft/window.hpp"

namespace weft::plugins::http {

namespace {

using weft::http::FetchService;

class HttpPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "http"; }

  Result<void> setup(App& app, const Json&) override {
    const Config& config = app.config();
    const Result<std::string>& data_folder = app.base_dirs().resolve(BaseDirectory::AppData);
    if (!data_folder) return fail("no folder for the cookie jar: " + data_folder.error().message);
    weft::http::ClientOptions options{
        .cookie_folder = *data_folder,
        .user_agent = config.product_name + "/" + config.version,
        .trusted_ca_file = std::nullopt,
    };
#ifdef WEFT_TEST_SEAMS
    options.trusted_ca_file = weft::http::test_network::trusted_ca_file();
    weft::http::test_network::resolve_hosts_to_loopback_if_asked();
#endif
    auto client = weft::http::HttpClient::start(std::move(options));
    if (!client) return fail("the HTTP client did not start: " + client.error().message);
    service_ = std::make_shared<FetchService>(std::move(*client));

    using Command = void (FetchService::*)(Invocation);
    const std::pair<const char*, Command> commands[] = {
        {"fetch", &FetchService::fetch},
        {"fetch_send", &FetchService::send},
        {"fetch_read_body", &FetchService::read_body},
        {"fetch_cancel", &FetchService::cancel},
        {"fetch_cancel_body", &FetchService::cancel_body},
    };
    for (const auto& [command, member] : commands)
      app.register_command("http", command, RunOn::Worker, [service = service_, member](App&, Invocation call) {
        (*service.*member)(std::move(call));
      });
    return {};
  }

  std::string page_script() const override { return weft::page_scripts::http_fetch; }

  // A page that is replaced or closed can no longer read its bodies: what it left open goes.
  void window_created(Window& window) override {
    if (!service_ || !window.webview()) return;
    struct Watch {
      std::shared_ptr<FetchService> service;
      std::string window;
    };
    g_signal_connect_data(
        window.webview(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Watch* watch) {
          if (event == WEBKIT_LOAD_COMMITTED) watch->service->release_window(watch->window);
        }),
        new Watch{service_, window.label()}, [](gpointer watch, GClosure*) { delete static_cast<Watch*>(watch); },
        GConnectFlags{});
  }

  void window_destroyed(Window& window) override {
    if (service_) service_->release_window(window.label());
  }

  // Stops the client so that its cookie jar is written before the process ends.
  void exiting() override {
    if (service_) service_->close();
  }

 private:
  std::shared_ptr<FetchService> service_;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<HttpPlugin>(); }

}  // namespace weft::plugins::http
