#include "weft/thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "weft/test_seams.hpp"

namespace weft::detail {

struct ThreadState {
  std::string name;
  std::function<void()> body;
  pthread_t thread{};
  bool failed = false;
};

namespace {

void* thread_main(void* arg) {
  auto* state = static_cast<ThreadState*>(arg);
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
  try {
    if (test_seams::inject_failure("context-build")) throw std::runtime_error("injected failure while building");
    state->body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed:\n%s\n", state->name.c_str(), e.what());
    state->failed = true;
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed with an unknown error\n", state->name.c_str());
    state->failed = true;
  }
  return nullptr;
}

std::string describe_errno(int code) {
  return "system error " + std::to_string(code) + " (" + std::strerror(code) + ")";
}

}  // namespace

Result<std::shared_ptr<ThreadState>> start_thread(std::string name, std::size_t stack_size,
                                                  std::function<void()> body) {
  auto state = std::make_shared<ThreadState>();
  state->name = std::move(name);
  state->body = std::move(body);
  if (test_seams::inject_failure("context-thread")) return fail(describe_errno(EAGAIN));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc == 0) rc = pthread_create(&state->thread, &attr, thread_main, state.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(describe_errno(rc));
  return state;
}

bool join_thread(ThreadState& state) {
  pthread_join(state.thread, nullptr);
  return !state.failed;
}

}  // namespace weft::detail
