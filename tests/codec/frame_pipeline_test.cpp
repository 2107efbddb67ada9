// The pipeline delivers every frame once, in order, never more frames in
// flight than slots, and stops at the first failure in frame order.
#include "common/frame_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace zevo {
namespace {

struct PipelineRun {
  std::vector<int> delivered;  // frame numbers in delivery order
  std::string error;
  int mostInFlight = 0;
};

// Frames 0..frames-1; processing takes longer for low frame numbers within
// each group of 5, so frames finish out of order. failProcess/failDeliver:
// the frame that throws there (-1: none).
PipelineRun RunPipeline(int workers, int slots, int batch, int frames, int failProcess, int failDeliver) {
  std::vector<int> frameOf(static_cast<size_t>(slots), -1);
  std::atomic<int> inFlight{0};
  PipelineRun run;
  FramePipeline pipeline(
      workers, slots, batch,
      [&](int, int slot) {
        const int f = frameOf[slot];
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (5 - f % 5)));
        if (f == failProcess) throw std::runtime_error("process " + std::to_string(f));
      },
      [&](int slot) {
        const int f = frameOf[slot];
        if (f == failDeliver) throw std::runtime_error("deliver " + std::to_string(f));
        run.delivered.push_back(f);
        --inFlight;
      });
  try {
    for (int f = 0; f < frames; ++f) {
      const int slot = pipeline.AcquireSlot();
      frameOf[slot] = f;
      run.mostInFlight = std::max(run.mostInFlight, ++inFlight);
      pipeline.Submit(slot);
    }
    pipeline.Finish();
  } catch (const std::runtime_error& e) {
    run.error = e.what();
  }
  return run;
}

std::vector<int> Frames(int count) {
  std::vector<int> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) frames[i] = i;
  return frames;
}

TEST(FramePipeline, DeliversEveryFrameInOrderWithinItsSlots) {
  const struct {
    int workers, slots, batch;
  } cases[] = {{1, 2, 1}, {1, 3, 1}, {3, 2, 1}, {4, 12, 4}, {8, 24, 8}, {1, 8, 4}, {2, 16, 4}};
  for (const auto& [workers, slots, batch] : cases) {
    // 61 frames: the last batch is incomplete.
    const PipelineRun run = RunPipeline(workers, slots, batch, 61, -1, -1);
    EXPECT_EQ(run.delivered, Frames(61)) << workers << " workers, batch " << batch;
    EXPECT_EQ(run.error, "");
    EXPECT_LE(run.mostInFlight, slots);
  }
}

TEST(FramePipeline, StopsAtTheFirstFailureInFrameOrder) {
  for (const auto& [workers, batch] : {std::pair{1, 1}, {4, 4}, {2, 3}}) {
    // Frame 17 fails late in processing, after later frames are done.
    const int slots = 2 * batch + workers;
    PipelineRun run = RunPipeline(workers, slots, batch, 60, 17, -1);
    EXPECT_EQ(run.delivered, Frames(17));
    EXPECT_EQ(run.error, "process 17");
    run = RunPipeline(workers, slots, batch, 60, -1, 23);
    EXPECT_EQ(run.delivered, Frames(23));
    EXPECT_EQ(run.error, "deliver 23");
    run = RunPipeline(workers, slots, batch, 60, 40, 12);
    EXPECT_EQ(run.error, "deliver 12");
  }
}

}  // namespace
}  // namespace zevo
