#include "encode/extra/frame_length_trial.h"

#include <algorithm>

#include "common/frame_pipeline.h"
#include "encode/extra/tuning.h"
#include "encode/frame_scheduler.h"

namespace zevo {

using tuning::kLongFrame;
using tuning::kShortFrame;

// At depth 1 a short -n keeps the default's length, which it would pass
// at 2048 but not at 4096.
int ExtraFrameLength(const EncoderOptions& options, int depth) {
  if (depth == 1 && options.sampleCount != 0 && options.sampleCount < kLongFrame) return kShortFrame;
  return kLongFrame;
}

bool ExtraTriesFrameLengths(int N) { return N == kLongFrame; }

int TrialFrameLength(const Settings& s, std::span<const uint8_t> samples, int64_t window, int64_t n) {
  const size_t sampleBytes = static_cast<size_t>(s.InputFrameBytes());
  // A short input is coded whole, its final partial frame included.
  const int64_t stretches = n <= window ? 1 : tuning::kTrialStretches;
  const int64_t length = n <= window ? n : tuning::kTrialSamples;
  // Trial t codes stretch t / 2 at the length t % 2 selects. The trials
  // are independent, so they share the run's threads; their sizes add up
  // the same in any order.
  const int trials = static_cast<int>(2 * stretches);
  std::vector<int64_t> coded(static_cast<size_t>(trials));
  const auto codeTrial = [&](int t) {
    const int64_t i = t / 2;
    // Evenly spread, on the frames' grid.
    const int64_t first = (window - length) * i / std::max<int64_t>(1, stretches - 1) / tuning::kTrialAlignment *
                          tuning::kTrialAlignment;
    MemorySource source(samples.subspan(first * sampleBytes, length * sampleBytes));
    MemorySink sink;
    Settings trial = s;
    trial.N = t % 2 == 0 ? kLongFrame : kShortFrame;
    trial.trial = true;
    trial.threads = 1;
    EncodeFrames(trial, length, source, sink, nullptr);
    coded[static_cast<size_t>(t)] = static_cast<int64_t>(sink.Position());
  };
  const int workers = std::min(s.threads, trials);
  if (workers > 1) {
    FramePipeline pipeline(workers, trials, 1, [&](int, int t) { codeTrial(t); }, [](int) {});
    for (int t = 0; t < trials; ++t) pipeline.Submit(pipeline.AcquireSlot());
    pipeline.Finish();
  } else {
    for (int t = 0; t < trials; ++t) codeTrial(t);
  }
  int64_t bytes[2] = {};
  for (int t = 0; t < trials; ++t) bytes[t % 2] += coded[static_cast<size_t>(t)];
  return bytes[1] < bytes[0] ? kShortFrame : kLongFrame;
}

FrameLengthTrial::FrameLengthTrial(Settings& s, int64_t n, ByteSource& input, int64_t& skip) {
  // Discarded bytes are dropped first; saved ones (at most 255) are read
  // ahead with the samples.
  if (s.savedBytes == 0) PassBytes(input, static_cast<uint64_t>(skip), nullptr);
  skip = 0;
  const size_t sampleBytes = static_cast<size_t>(s.InputFrameBytes());
  const int64_t window = std::min(n, tuning::kTrialWindow);
  const size_t leading = static_cast<size_t>(s.savedBytes);
  ahead_.resize(leading + static_cast<size_t>(window) * sampleBytes);
  ahead_.resize(input.Read(ahead_.data(), ahead_.size()));
  if (ahead_.size() == leading + static_cast<size_t>(window) * sampleBytes) {
    SetFrameLength(s, TrialFrameLength(s, std::span<const uint8_t>(ahead_).subspan(leading), window, n));
  }
  replay_.emplace(ahead_, input);
}

}  // namespace zevo
