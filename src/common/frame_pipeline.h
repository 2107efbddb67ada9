// Frames in flight between three stages: the calling thread fills them in
// frame order (reading samples, or entropy decoding), worker threads
// process them in any order, and each is delivered (written) strictly in
// frame order, one at a time, by whichever worker finished the next one.
// A fixed number of slots bounds the memory: filling waits for a slot
// whose frame has been delivered. Threads wake in groups of `batch`
// frames (workers when that many are queued, the filling thread when that
// many slots are free), not once per frame: a wake-up costs about as much
// as reconstructing a small frame. A worker that runs out of frames first
// waits a short while awake for the next one, so that a filling thread
// that is slower than its workers hands each frame over without waking
// anybody.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zevo {

class FramePipeline {
 public:
  // process(worker, slot) runs on worker `worker` (0..workers-1), so the
  // caller can give each worker its own workspaces; deliver(slot) runs in
  // frame order. Either may throw: nothing after that frame is delivered,
  // and the first error in frame order reaches the calling thread.
  using Process = std::function<void(int worker, int slot)>;
  using Deliver = std::function<void(int slot)>;
  // 1 <= batch <= slots; with slots >= 2 * batch both sides keep busy.
  FramePipeline(int workers, int slots, int batch, Process process, Deliver deliver);
  // Stops the workers; frames not yet delivered are dropped.
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The slot for the next frame, once its previous frame is delivered.
  // Rethrows a failure of an earlier frame.
  int AcquireSlot();
  // Hands the filled slot (from AcquireSlot) to the workers.
  void Submit(int slot);
  // Waits until every submitted frame is delivered; rethrows the first
  // failure.
  void Finish();
  // How many workers processed at least one frame so far (after Finish:
  // in the whole run).
  int WorkersThatProcessed();

 private:
  enum class State { Free, Queued, Done };
  void Stop();
  void Work(int worker);
  // Waits awake (lock not held) until events_ moves on from seen (a frame
  // is submitted or the pipeline stops), or for at most kSpin; false if
  // nothing happened.
  bool SpinForWork(long long seen);
  // Delivers the frames that are next in order and done; lock is held on
  // entry and exit.
  void DeliverReady(std::unique_lock<std::mutex>& lock);
  void ThrowIfFailed();
  // Lets the workers take a short queue and waits (lock held) until done().
  template <typename Done>
  void WaitAsProducer(std::unique_lock<std::mutex>& lock, Done done);
  bool ProducerMayGo() const;

  const Process process_;
  const Deliver deliver_;
  const long long batch_;
  std::mutex mutex_;
  std::condition_variable workReady_, slotFreed_;
  std::vector<State> state_;
  std::vector<std::exception_ptr> processError_;
  std::vector<char> processed_;  // per worker: has it processed a frame
  std::deque<int> queue_;
  long long submitted_ = 0;  // frames handed over
  long long delivered_ = 0;  // frames written; frame f lives in slot f % slots
  bool delivering_ = false;
  bool producerWaiting_ = false;
  bool stopping_ = false;
  int sleeping_ = 0;  // workers waiting for workReady_
  // Counts Submit and Stop calls, for the workers that wait awake.
  std::atomic<long long> events_{0};
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace zevo
