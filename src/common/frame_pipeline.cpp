#include "common/frame_pipeline.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "common/fatal.h"

namespace zevo {

namespace {

// A little longer than the entropy decoding of the largest frame takes:
// the decoder's worker then stays awake from one frame to the next. After
// kSpinAlone it also yields its core, in case the filling thread shares it.
constexpr std::chrono::microseconds kSpin{200};
constexpr std::chrono::microseconds kSpinAlone{50};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

FramePipeline::FramePipeline(int workers, int slots, int batch, Process process, Deliver deliver)
    : process_(std::move(process)),
      deliver_(std::move(deliver)),
      batch_(batch),
      state_(static_cast<size_t>(slots), State::Free),
      processError_(static_cast<size_t>(slots)),
      processed_(static_cast<size_t>(workers), 0) {
  threads_.reserve(static_cast<size_t>(workers));
  try {
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Work(w); });
  } catch (const std::system_error&) {
    Stop();
    FatalExit("a worker thread cannot be started, program terminated");
  } catch (...) {
    Stop();  // std::bad_alloc: the started threads must not outlive the pipeline unjoined
    throw;
  }
}

FramePipeline::~FramePipeline() { Stop(); }

void FramePipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    events_.fetch_add(1, std::memory_order_release);
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

int FramePipeline::AcquireSlot() {
  std::unique_lock<std::mutex> lock(mutex_);
  const int slot = static_cast<int>(submitted_ % static_cast<long long>(state_.size()));
  // Delivery frees the slots in ring order, so the next one is free too.
  if (state_[slot] != State::Free) WaitAsProducer(lock, [&] { return ProducerMayGo(); });
  ThrowIfFailed();
  return slot;
}

void FramePipeline::Submit(int slot) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[slot] = State::Queued;
    queue_.push_back(slot);
    ++submitted_;
    wake = sleeping_ > 0 && static_cast<long long>(queue_.size()) == batch_;
  }
  // Counted after the unlock: a waiting worker that sees it takes the lock
  // at once, and would block on it (and need waking) if it were still held.
  events_.fetch_add(1, std::memory_order_release);
  if (wake) workReady_.notify_all();
}

void FramePipeline::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitAsProducer(lock, [&] { return failure_ || delivered_ == submitted_; });
  ThrowIfFailed();
}

int FramePipeline::WorkersThatProcessed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(processed_.begin(), processed_.end(), 1));
}

template <typename Done>
void FramePipeline::WaitAsProducer(std::unique_lock<std::mutex>& lock, Done done) {
  producerWaiting_ = true;
  workReady_.notify_all();
  slotFreed_.wait(lock, done);
  producerWaiting_ = false;
}

// A batch of slots is free, or nothing is left in flight.
bool FramePipeline::ProducerMayGo() const {
  const long long slots = static_cast<long long>(state_.size());
  return failure_ || slots - (submitted_ - delivered_) >= batch_ || delivered_ == submitted_;
}

void FramePipeline::Work(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // An awake worker takes frames until none is left; a sleeping one
    // waits for a batch.
    if (queue_.empty() && !stopping_) {
      const long long seen = events_.load(std::memory_order_relaxed);
      lock.unlock();
      SpinForWork(seen);
      lock.lock();
    }
    if (queue_.empty()) {
      ++sleeping_;
      workReady_.wait(lock, [&] {
        const long long queued = static_cast<long long>(queue_.size());
        return stopping_ || queued >= batch_ || (queued > 0 && producerWaiting_);
      });
      --sleeping_;
    }
    if (stopping_) return;
    const int slot = queue_.front();
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr error;
    try {
      process_(worker, slot);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    processed_[static_cast<size_t>(worker)] = 1;
    processError_[slot] = error;
    state_[slot] = State::Done;
    DeliverReady(lock);
  }
}

bool FramePipeline::SpinForWork(long long seen) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (events_.load(std::memory_order_acquire) != seen) return true;
      CpuRelax();
    }
    const auto spun = std::chrono::steady_clock::now() - start;
    if (spun >= kSpin) return false;
    if (spun >= kSpinAlone) std::this_thread::yield();
  }
}

// One deliverer at a time; a frame finished meanwhile is seen by its loop,
// which checks again under the lock after every delivery.
void FramePipeline::DeliverReady(std::unique_lock<std::mutex>& lock) {
  if (delivering_) return;
  delivering_ = true;
  const long long slots = static_cast<long long>(state_.size());
  while (!failure_ && delivered_ < submitted_ && state_[delivered_ % slots] == State::Done) {
    const int slot = static_cast<int>(delivered_ % slots);
    std::exception_ptr error = std::exchange(processError_[slot], nullptr);
    lock.unlock();
    if (!error) {
      try {
        deliver_(slot);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (error) {
      failure_ = error;
      stopping_ = true;
      workReady_.notify_all();
      break;
    }
    state_[slot] = State::Free;
    ++delivered_;
  }
  delivering_ = false;
  if (producerWaiting_ && ProducerMayGo()) slotFreed_.notify_all();
}

void FramePipeline::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace zevo
