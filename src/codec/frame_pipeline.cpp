/*
 * Processes frames on several threads at once and delivers them one at a time in the order they
 * were submitted. The submitting side repeats AcquireSlot and Submit, then calls Finish; a slot
 * goes from Free to Queued to Done and back to Free. One mutex guards the states, the queue and
 * the counters, but is released while process_ or deliver_ runs. The first failure in frame order
 * is kept, stops the workers and is rethrown from AcquireSlot and Finish.
 */
#include "codec/frame_pipeline.h"

#include <system_error>
#include <utility>

#include "common/fatal.h"

namespace zevo {

FramePipeline::FramePipeline(int workers, int slots, Process process, Deliver deliver)
    : process_(std::move(process)),
      deliver_(std::move(deliver)),
      state_(static_cast<size_t>(slots), State::Free),
      processError_(static_cast<size_t>(slots)) {
  threads_.reserve(static_cast<size_t>(workers));
  try {
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Work(w); });
  } catch (const std::system_error&) {
    // The destructor does not run when the constructor fails, and destroying a joinable
    // std::thread ends the program, so the started ones are joined here.
    Stop();
    FatalExit("a worker thread cannot be started, program terminated");
  }
}

FramePipeline::~FramePipeline() { Stop(); }

void FramePipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

int FramePipeline::AcquireSlot() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Slots are used in rotation: with 4 slots, frame 6 (counted from 0) takes slot 2 and waits
  // until frame 2 has been delivered.
  const int slot = static_cast<int>(submitted_ % static_cast<long long>(state_.size()));
  slotFreed_.wait(lock, [&] { return failure_ || state_[slot] == State::Free; });
  ThrowIfFailed();
  return slot;
}

void FramePipeline::Submit(int slot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[slot] = State::Queued;
    queue_.push_back(slot);
    ++submitted_;
  }
  workReady_.notify_one();
}

void FramePipeline::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  slotFreed_.wait(lock, [&] { return failure_ || delivered_ == submitted_; });
  ThrowIfFailed();
}

void FramePipeline::Work(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Checked before the queue, so frames still queued at a stop are dropped.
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
    processError_[slot] = error;
    state_[slot] = State::Done;
    DeliverReady(lock);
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
    // A processing error waits here for its frame's turn, so the frames before it are still
    // delivered.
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
    slotFreed_.notify_all();
  }
  delivering_ = false;
  if (failure_) slotFreed_.notify_all();
}

void FramePipeline::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace zevo
