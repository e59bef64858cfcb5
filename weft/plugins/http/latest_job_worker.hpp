#pragma once
// A thread that runs jobs one at a time, where only the latest job matters: one handed in while
// another runs replaces any that still waits. So a burst of changes costs the write in progress and
// one more, and the thread that hands them in never waits for a write.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "weft/result.hpp"

namespace weft::http {

class LatestJobWorker {
 public:
  using Job = std::move_only_function<void()>;

  // Fails when no thread can be started.
  static Result<std::unique_ptr<LatestJobWorker>> start(const char* thread_name);
  LatestJobWorker(const LatestJobWorker&) = delete;
  LatestJobWorker& operator=(const LatestJobWorker&) = delete;
  // Runs the waiting job, then ends the thread.
  ~LatestJobWorker();

  void submit(Job job);
  // Returns once no job runs or waits.
  void wait_idle();

 private:
  LatestJobWorker() = default;
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> waiting_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace weft::http
