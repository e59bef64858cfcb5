#include "process/process_plugin.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "call_args.hpp"
#include "weft/app.hpp"
#include "weft/command_line.hpp"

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

// The children of this process that WebKit started (its network and web processes; their program
// names start with "WebKit"), running or already ended but not yet reaped.
std::vector<pid_t> webkit_helpers() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, so it ends at the last ")".
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != self) continue;
    if (std::string_view(stat).substr(open + 1, close - open - 1).starts_with("WebKit")) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// Ends WebKit's helpers and reaps them. The new run would not know them: they would end once their
// connections to this run close and then stay as zombies. They get a moment to end on SIGTERM, then
// SIGKILL. A helper that GLib reaps meanwhile is gone just as well.
void end_webkit_helpers() {
  const std::vector<pid_t> helpers = webkit_helpers();
  for (pid_t pid : helpers) ::kill(pid, SIGTERM);
  constexpr int kPolls = 200;  // 2 s in all
  const timespec poll_interval{0, 10'000'000};
  for (pid_t pid : helpers) {
    int polls = 0;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
      if (polls++ == kPolls) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      ::nanosleep(&poll_interval, nullptr);
    }
  }
}

// Marks every descriptor above standard error close-on-exec. Libraries open some without the flag
// (/dev/urandom among them); the new run must inherit none of them.
void close_inherited_descriptors_on_exec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::closedir(fds);
}

// Runs while the process ends through the event loop, after every plug-in's exiting hook: the
// process image is replaced by a fresh start of the same program with the same arguments and
// environment. Nothing of this run outlives it: WebKit's helpers are ended and reaped, and no
// descriptor but the standard three is inherited, so the new run finds the session bus names and
// sockets free.
void start_again() {
  if (!restart_requested) return;
  end_webkit_helpers();
  close_inherited_descriptors_on_exec();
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
    relaunch() = Relaunch{program_path(), own_arguments().value_or(std::vector<std::string>{})};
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
