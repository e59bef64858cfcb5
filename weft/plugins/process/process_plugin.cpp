#include "process/process_plugin.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_args.hpp"
#include "weft/app.hpp"

namespace weft::plugins::process {

namespace {

// What a restart starts again: the program file and the arguments of this run.
struct Relaunch {
  std::string program;
  std::vector<std::string> arguments;
};

Relaunch& relaunch() {
  static Relaunch what;
  return what;
}

bool restart_requested = false;

// The program's path as it was started. An update may replace the file meanwhile: then the path
// names the new program, which is what a restart after an update must run, whereas /proc/self/exe
// would still name the old one.
std::string program_path() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("/proc/self/exe");
}

std::vector<std::string> command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  return arguments;
}

// Runs while the process ends through the event loop, after every plug-in's exiting hook: the
// process image is replaced by a fresh start of the same program with the same arguments and
// environment. Descriptors that this run opened close on exec, so the new run finds the session
// bus names and sockets free.
void start_again() {
  if (!restart_requested) return;
  const Relaunch& what = relaunch();
  std::vector<char*> argv;
  for (const std::string& argument : what.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
#ifdef WEFT_TEST_SEAMS
  // The tests' control socket is bound again by the new run.
  if (const char* control = std::getenv("WEFT_TEST_CONTROL")) ::unlink(control);
#endif
  ::execv(what.program.c_str(), argv.data());
  ::execv("/proc/self/exe", argv.data());
  // Nothing could be started: the process ends as it was asked to, with a failure status.
  std::_Exit(EXIT_FAILURE);
}

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  Result<void> setup(App& app, const Json&) override {
    relaunch() = Relaunch{program_path(), command_line()};
    if (relaunch().arguments.empty()) relaunch().arguments.push_back(relaunch().program);
    if (std::atexit(start_again) != 0) return fail("cannot arrange for restarts");

    app.register_command("process", "exit", RunOn::Main, [](App& app, Invocation call) {
      auto code = arg<int>(call.args, "code", 0);
      if (!code) return call.reply.error(code.error().message);
      call.reply.ok();
      app.exit(*code);
    });
    app.register_command("process", "restart", RunOn::Main, [](App& app, Invocation call) {
      call.reply.ok();
      restart_requested = true;
      app.exit(0);
    });
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<ProcessPlugin>(); }

}  // namespace weft::plugins::process
