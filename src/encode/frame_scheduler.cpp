#include "encode/frame_scheduler.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "common/frame_pipeline.h"
#include "common/progress.h"
#include "encode/frame_encoder.h"
#include "encode/frame_input.h"
#include "transform/dct.h"

namespace zevo {

namespace {

// Threads pay off only with a few tasks for each: a worker costs its start
// and its coder's workspaces.
constexpr int64_t kTasksPerWorker = 4;
// Tasks in flight per worker: enough that a slow task does not stall the
// others; the reading thread wakes for one task per worker.
constexpr int kSlotsPerWorker = 3;
// Samples (of all coded channels) that make a worker's task at least: a
// short frame costs less than handing it over (locks, wake-ups, the
// writing in order), so a task holds several (four 2048-sample mono frames).
constexpr int kTaskSamples = 8192;

struct FrameSlot {
  FrameSamples samples;
  FrameBytes bytes;
  std::exception_ptr error;  // of the frame coder, after what it wrote
};

// A worker's task: consecutive frames, the first count of them in use.
struct TaskSlot {
  explicit TaskSlot(int n) : frames(static_cast<size_t>(n)) {}
  std::vector<FrameSlot> frames;
  int count = 0;
};

class FrameScheduler {
 public:
  FrameScheduler(const Settings& s, int64_t n, ByteSource& input, ByteSink& output, std::FILE* console,
                 StreamChecks* checks)
      : s_(s),
        input_(s, n, input),
        output_(output),
        progress_(console),
        checks_(checks),
        total_(n * s.CodedChannels()) {}

  FramesCoded Run();

 private:
  FramesCoded CodeInOrder();
  FramesCoded CodeInParallel(int workers);
  int FramesPerTask() const;
  std::unique_ptr<FrameCoder> MakeCoder() const { return MakeFrameCoder(s_.mode, s_.N, s_.Coder()); }
  int ReadFrame(int64_t f, FrameSlot& slot);
  int64_t ReadTask(int64_t f, TaskSlot& task);
  static void CodeFrame(FrameCoder& coder, FrameSlot& slot);
  void WriteFrame(FrameSlot& slot);

  const Settings& s_;
  FrameInput input_;
  ByteSink& output_;
  Progress progress_;
  StreamChecks* checks_;
  const int64_t total_;    // samples of all coded channels
  int64_t processed_ = 0;  // of those, coded so far
};

FramesCoded FrameScheduler::Run() {
  progress_.Start("encoding");
  const int64_t tasks = (input_.Frames() + FramesPerTask() - 1) / FramesPerTask();
  const int workers = static_cast<int>(std::min<int64_t>(s_.threads, tasks / kTasksPerWorker));
  return workers > 1 ? CodeInParallel(workers) : CodeInOrder();
}

FramesCoded FrameScheduler::CodeInOrder() {
  FrameSlot slot;
  input_.Prepare(slot.samples);
  const std::unique_ptr<FrameCoder> coder = MakeCoder();
  FramesCoded coded;
  for (int64_t f = 0; f < input_.Frames(); ++f) {
    coded.samplesRead += ReadFrame(f, slot);
    CodeFrame(*coder, slot);
    WriteFrame(slot);
  }
  return coded;
}

// This thread reads the frames, a task of a few at a time, the workers code
// them, and each task is written in order by the worker that completes the
// next one.
FramesCoded FrameScheduler::CodeInParallel(int workers) {
  std::vector<TaskSlot> slots;
  for (int i = 0; i < kSlotsPerWorker * workers; ++i) {
    slots.emplace_back(FramesPerTask());
    for (FrameSlot& frame : slots.back().frames) input_.Prepare(frame.samples);
  }
  // Each worker makes its coder in its first task.
  std::vector<std::unique_ptr<FrameCoder>> coders(static_cast<size_t>(workers));
  FramePipeline pipeline(
      workers, static_cast<int>(slots.size()), workers,
      [&](int worker, int s) {
        std::unique_ptr<FrameCoder>& coder = coders[static_cast<size_t>(worker)];
        if (!coder) coder = MakeCoder();
        for (int j = 0; j < slots[s].count; ++j) CodeFrame(*coder, slots[s].frames[j]);
      },
      [&](int s) {
        for (int j = 0; j < slots[s].count; ++j) WriteFrame(slots[s].frames[j]);
      });
  FramesCoded coded;
  for (int64_t f = 0; f < input_.Frames(); f += FramesPerTask()) {
    const int s = pipeline.AcquireSlot();
    try {
      coded.samplesRead += ReadTask(f, slots[s]);
    } catch (...) {
      pipeline.Submit(s);  // the frames read before the failure,
      pipeline.Finish();   // and all before them, are written first
      throw;
    }
    pipeline.Submit(s);
  }
  pipeline.Finish();
  coded.workers = pipeline.WorkersThatProcessed();
  return coded;
}

// -e's frames are long enough alone.
int FrameScheduler::FramesPerTask() const {
  if (s_.extra) return 1;
  return std::max(1, kTaskSamples / (s_.N * s_.CodedChannels()));
}

// Frames f, f + 1, ... into the task, as many as it holds or are left;
// returns the samples per channel that the input held. On a failure the
// task counts the frames read before it.
int64_t FrameScheduler::ReadTask(int64_t f, TaskSlot& task) {
  int64_t samplesRead = 0;
  task.count = 0;
  while (task.count < static_cast<int>(task.frames.size()) && f + task.count < input_.Frames()) {
    samplesRead += ReadFrame(f + task.count, task.frames[static_cast<size_t>(task.count)]);
    ++task.count;
  }
  return samplesRead;
}

int FrameScheduler::ReadFrame(int64_t f, FrameSlot& slot) {
  const int got = input_.Read(f, slot.samples);
  if (checks_ != nullptr) checks_->AddSamples(slot.samples);
  return got;
}

// A failure of the coder is kept with the frame, for after its bytes.
void FrameScheduler::CodeFrame(FrameCoder& coder, FrameSlot& slot) {
  try {
    coder.CodeFrame(slot.samples, slot.bytes);
  } catch (const FatalError&) {
    slot.error = std::current_exception();
  }
}

// The progress figure after every record, then the records; then the
// frame coder's failure, if it had one.
void FrameScheduler::WriteFrame(FrameSlot& slot) {
  FrameBytes& bytes = slot.bytes;
  bytes.Flush();
  for (const int samples : bytes.recordSamples) {
    processed_ += samples;
    progress_.Update(processed_, total_);
  }
  output_.Write(bytes.Data().data(), bytes.Data().size());
  if (checks_ != nullptr) {
    checks_->AddBytes(bytes.Data().data(), bytes.Data().size());
    checks_->EndFrame();
  }
  bytes.Clear();
  if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
}

}  // namespace

FramesCoded EncodeFrames(const Settings& s, int64_t n, ByteSource& input, ByteSink& output, std::FILE* console,
                         StreamChecks* checks) {
  return FrameScheduler(s, n, input, output, console, checks).Run();
}

}  // namespace zevo
