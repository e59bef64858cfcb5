#pragma once
// Threads with a chosen stack size and name, whose failure (an escaping exception) is reported on
// the thread and seen by the joining thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "weft/result.hpp"

namespace weft {

namespace detail {
struct ThreadState;
Result<std::shared_ptr<ThreadState>> start_thread(std::string name, std::size_t stack_size, std::function<void()> body);
// False when the thread's body ended by an exception.
bool join_thread(ThreadState& state);
}  // namespace detail

template <class T>
class JoinHandle {
 public:
  // The thread's result, or nothing when it failed (its report has been written by then).
  std::optional<T> join() {
    if (!detail::join_thread(*state_)) return std::nullopt;
    return std::move(*result_);
  }

 private:
  template <class F>
  friend Result<JoinHandle<std::invoke_result_t<F>>> spawn_thread(std::string, std::size_t, F);
  std::shared_ptr<detail::ThreadState> state_;
  std::shared_ptr<std::optional<T>> result_;
};

template <class F>
Result<JoinHandle<std::invoke_result_t<F>>> spawn_thread(std::string name, std::size_t stack_size, F body) {
  using T = std::invoke_result_t<F>;
  auto result = std::make_shared<std::optional<T>>();
  auto state = detail::start_thread(std::move(name), stack_size,
                                    [result, body = std::move(body)]() mutable { result->emplace(body()); });
  if (!state) return std::unexpected(state.error());
  JoinHandle<T> handle;
  handle.state_ = std::move(*state);
  handle.result_ = std::move(result);
  return handle;
}

}  // namespace weft
