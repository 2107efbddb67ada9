// A thread of its own that runs jobs one after the other, in the order they
// are handed over: work that must see data in order (a digest) beside the
// threads that produce it. The first job's failure is kept and rethrown by
// the caller's next WaitFor or Finish; the jobs after it are dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zevo {

class InOrderThread {
 public:
  InOrderThread();
  // Drops the jobs not yet run and stops the thread.
  ~InOrderThread();
  InOrderThread(const InOrderThread&) = delete;
  InOrderThread& operator=(const InOrderThread&) = delete;

  void Add(std::function<void()> job);
  // Until the first count jobs have run.
  void WaitFor(uint64_t count);
  // Until every job has run; rethrows a failure.
  void Finish();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable jobAdded_, jobRan_;
  std::deque<std::function<void()>> jobs_;
  uint64_t addedCount_ = 0;
  uint64_t ranCount_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace zevo
