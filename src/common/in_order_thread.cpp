/*
 * Runs jobs on one worker thread in the order they were added. Add counts jobs in and Work counts
 * them out under the same mutex, so WaitFor can wait for the first count jobs, and Finish for
 * those added before it was called. The first exception is kept and rethrown to whoever waits.
 */
#include "common/in_order_thread.h"

#include <system_error>
#include <utility>

#include "common/fatal.h"

namespace zevo {

InOrderThread::InOrderThread() {
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    FatalExit("a worker thread cannot be started, program terminated");
  }
}

InOrderThread::~InOrderThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobAdded_.notify_one();
  thread_.join();
}

void InOrderThread::Add(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ++addedCount_;
  }
  jobAdded_.notify_one();
}

void InOrderThread::WaitFor(uint64_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  jobRan_.wait(lock, [&] { return failure_ || ranCount_ >= count; });
  if (failure_) std::rethrow_exception(failure_);
}

void InOrderThread::Finish() {
  uint64_t all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all = addedCount_;
  }
  WaitFor(all);
}

void InOrderThread::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobAdded_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    // Tested before the queue is used, so jobs still waiting at destruction are dropped.
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::exception_ptr error;
    try {
      // After a failure later jobs are skipped but still counted. Only this thread sets failure_,
      // so it reads it without the lock.
      if (!failure_) job();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !failure_) failure_ = error;
    ++ranCount_;
    jobRan_.notify_all();
  }
}

}  // namespace zevo
