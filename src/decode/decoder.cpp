#include "decode/decoder.h"

#include <algorithm>
#include <vector>

#include "common/fatal.h"
#include "common/frame_pipeline.h"
#include "common/progress.h"
#include "common/thread_count.h"
#include "decode/frame_decoder.h"
#include "format/stream_header.h"
#include "format/wav_chunks.h"

namespace zevo {

namespace {

void PrintVersionReport(const StreamHeader& header, std::FILE* console) {
  if (console == nullptr) return;
  const int version = header.formatVersion & ~kPlatformBit;
  std::fprintf(console, "\nZEVO file version : %.1f %s", version * 0.1, PlatformName(header.formatVersion));
  std::fprintf(console, "\naudio data type   : %s%ld samples %s", (header.flags & kStereoFlag) ? "2 x " : "",
               static_cast<long>(header.sampleCount), (header.flags & kEightBitFlag) ? "(8 bit)" : "(16 bit)");
}

struct FrameSlot {
  CodedFrame frame;
  std::vector<uint8_t> pcm;
};

class FrameDecoding {
 public:
  FrameDecoding(FrameReader& reader, ByteSink& output, std::FILE* console)
      : reader_(reader), output_(output), progress_(console) {
    progress_.Start("decoding");
  }

  void InOrder(FrameReconstructor& rebuilder);
  // This thread reads the frames, the workers reconstruct them, and each
  // frame is written in order by the worker that completes the next one.
  // Returns how many workers rebuilt frames.
  int InParallel(const StreamHeader& header, bool swap, int workers);

 private:
  void Write(const FrameSlot& slot);

  FrameReader& reader_;
  ByteSink& output_;
  Progress progress_;
};

void FrameDecoding::InOrder(FrameReconstructor& rebuilder) {
  FrameSlot slot;
  // Also the records read before a fault: what they hold is written.
  const auto finish = [&] {
    rebuilder.Reconstruct(slot.frame, slot.pcm);
    Write(slot);
  };
  try {
    while (reader_.ReadFrame(slot.frame)) finish();
  } catch (const FatalError&) {
    finish();
    throw;
  }
}

// Reconstruction takes a fraction of the reading time, so the workers
// wake for a batch of frames at a time (a wake-up can cost the reader
// its core for a while) and the reader fills the next batch meanwhile.
constexpr int kBatch = 8;
constexpr int kSlots = 2 * kBatch;

int FrameDecoding::InParallel(const StreamHeader& header, bool swap, int workers) {
  std::vector<FrameSlot> slots(kSlots);
  std::vector<FrameReconstructor> rebuilders;
  rebuilders.reserve(static_cast<size_t>(workers));
  for (int w = 0; w < workers; ++w) rebuilders.emplace_back(header, swap);
  FramePipeline pipeline(
      workers, static_cast<int>(slots.size()), kBatch,
      [&](int worker, int s) { rebuilders[worker].Reconstruct(slots[s].frame, slots[s].pcm); },
      [&](int s) { Write(slots[s]); });
  for (;;) {
    const int s = pipeline.AcquireSlot();
    try {
      if (!reader_.ReadFrame(slots[s].frame)) break;
    } catch (const FatalError&) {
      pipeline.Finish();  // the frames before it, then what the faulty one holds
      rebuilders[0].Reconstruct(slots[s].frame, slots[s].pcm);
      Write(slots[s]);
      throw;
    }
    pipeline.Submit(s);
  }
  pipeline.Finish();
  return pipeline.WorkersThatProcessed();
}

void FrameDecoding::Write(const FrameSlot& slot) {
  output_.Write(slot.pcm.data(), slot.pcm.size());
  for (const CodedRecord& record : slot.frame.records) progress_.Update(record.done, reader_.TotalSamples());
}

// Reconstruction is the smaller part of the work: one reader keeps at
// most this many workers busy.
constexpr int kMostUsefulWorkers = 2;
// Workers pay off only from a few dozen frames: starting and waking them
// costs about as much as reconstructing that many (stereo streams of 11 and
// 16 frames decoded about 0.5 ms faster on one thread).
constexpr int64_t kFramesForWorkers = 24;

int ReconstructionWorkers(const StreamHeader& header, int threads) {
  const int64_t N = FrameLength(header);
  const int64_t frames = (int64_t{header.sampleCount} + N - 1) / N;
  return frames < kFramesForWorkers ? 0 : std::min(threads - 1, kMostUsefulWorkers);
}

}  // namespace

int DecodeStream(ByteSource& input, ByteSink& output, bool swap, std::FILE* console, int threads) {
  const int threadCount = ResolveThreadCount(threads);
  const StreamHeader header = ReadStreamHeader(input);
  CheckStreamHeader(header);
  PrintVersionReport(header, console);
  const std::optional<WavChunks> chunks = FindWavChunks(header, input);
  FrameReader reader(header, input);
  if (header.flags & kSavedBytesFlag) CopySavedBytes(input, chunks ? nullptr : &output);
  if (chunks) WriteWavChunksBefore(input, *chunks, output);

  FrameDecoding decoding(reader, output, console);
  int workers = ReconstructionWorkers(header, threadCount);
  if (workers >= 1) {
    workers = decoding.InParallel(header, swap, workers);
  } else {
    FrameReconstructor rebuilder(header, swap);
    decoding.InOrder(rebuilder);
  }
  FinishWavChunks(input, chunks, output);
  output.Flush();
  return workers;
}

}  // namespace zevo
