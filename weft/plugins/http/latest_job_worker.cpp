#include "http/latest_job_worker.hpp"

#include <pthread.h>

#include <string>
#include <system_error>
#include <utility>

namespace weft::http {

Result<std::unique_ptr<LatestJobWorker>> LatestJobWorker::start(const char* thread_name) {
  std::unique_ptr<LatestJobWorker> worker(new LatestJobWorker());
  try {
    worker->thread_ = std::thread([raw = worker.get(), thread_name] {
      pthread_setname_np(pthread_self(), thread_name);
      raw->run();
    });
  } catch (const std::system_error& error) {
    return fail(std::string("cannot start the thread ") + thread_name + ": " + error.what());
  }
  return worker;
}

LatestJobWorker::~LatestJobWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LatestJobWorker::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(job);
  }
  changed_.notify_all();
}

void LatestJobWorker::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !waiting_ && !running_; });
}

void LatestJobWorker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return waiting_ || stopping_; });
    if (!waiting_) return;
    Job job = std::move(*waiting_);
    waiting_.reset();
    running_ = true;
    lock.unlock();
    job();
    // The job's captures go before the next one is taken.
    job = nullptr;
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace weft::http
