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
#include "weft/app.hpp"
#include "weft/failure.hpp"
#include "weft/thread.hpp"
#include "window_state/window_state_plugin.hpp"

namespace brenox {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "generated context creator";

// Where the two expectations of start-up stand, as the failure report names them.
constexpr weft::SourceSite kContextThreadSite{"src/lib", 89, 10};
constexpr weft::SourceSite kRunSite{"src/lib", 90, 6};

weft::Result<void> setup_shell(weft::App&) { return {}; }

void handle_second_instance(weft::App&, std::vector<std::string>, std::string) {}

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

  auto context_thread = weft::expect(
      weft::spawn_thread(kContextThreadName, kContextThreadStack,
                         [&assets = asset_table()] { return build_application_context(assets); }),
      "unable to create thread with 8MiB stack", kContextThreadSite);
  std::optional<weft::Context> context = context_thread.join();
  if (!context) {
    std::fputs("the generated context panicked during its creation\n", stderr);
    std::exit(weft::kFailureExitStatus);
  }

  auto app = weft::expect(std::move(builder).build(std::move(*context)), "error while running the application",
                          kRunSite);
  app->run([](weft::App&, weft::RunEvent) {});
}

}  // namespace brenox

int main() { brenox::run(); }
