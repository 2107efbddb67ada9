#include "decode/decoder.h"

#include <algorithm>
#include <vector>

#include "common/fatal.h"
#include "common/frame_pipeline.h"
#include "common/progress.h"
#include "common/thread_count.h"
#include "decode/frame_decoder.h"
#include "decode/in_order_checks.h"
#include "decode/segment_decoding.h"
#include "decode/segmented_frames.h"
#include "decode/stream_layout.h"
#include "decode/stream_probe.h"
#include "format/audio_digest.h"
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
  FrameDecoding(CodedFrames& reader, ByteSink& output, AudioDigest& digest, bool swapped, std::FILE* console)
      : reader_(reader), output_(output), digest_(digest), swapped_(swapped), progress_(console) {
    progress_.Start("decoding");
  }

  void InOrder(FrameReconstructor& rebuilder);
  // This thread reads the frames, the workers reconstruct them, and each
  // frame is written in order by the worker that completes the next one.
  // Returns how many workers rebuilt frames.
  int InParallel(const StreamHeader& header, bool swap, int workers);

 private:
  void Write(const FrameSlot& slot);

  CodedFrames& reader_;
  ByteSink& output_;
  AudioDigest& digest_;
  const bool swapped_;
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
  digest_.AddPcm(slot.pcm.data(), slot.pcm.size(), swapped_);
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

// The saved bytes, or the WAV file's own bytes before the samples, to the
// output; returns the sample rate when they are a WAV header (0 if not).
uint32_t WriteLeadingBytes(const StreamHeader& header, const StreamLayout& layout, ByteSource& input,
                           ByteSink& output) {
  std::vector<uint8_t> saved;
  if (header.flags & kSavedBytesFlag) saved = ReadSavedBytes(input);
  if (layout.wavChunks) {
    WriteWavChunksBefore(input, *layout.wavChunks, output);
    return WavSampleRate(input, layout.wavChunks->beforeAt, layout.wavChunks->before);
  }
  output.Write(saved.data(), saved.size());
  MemorySource savedSource(saved);
  return WavSampleRate(savedSource, 0, saved.size());
}

void PrintIntegrityReport(const DecodeReport& report, uint32_t rate, std::FILE* console) {
  if (console == nullptr) return;
  if (report.metadata.sampleRate != 0) std::fprintf(console, "\nsample rate       : %u Hz", report.metadata.sampleRate);
  for (const std::string& tag : report.metadata.tags) std::fprintf(console, "\ntag               : %s", tag.c_str());
  std::fprintf(console, "\naudio MD5         : %s", Hex(report.audioMd5).c_str());
  for (const SampleRange& range : report.damaged) {
    std::fprintf(console, "\ndamaged           : %s, written as silence", DescribeSamples(range, rate).c_str());
  }
  if (!report.checked) {
    std::fprintf(console, "\nintegrity         : not stored (a stream of an earlier version, or written with -p)");
  } else if (report.damaged.empty()) {
    std::fprintf(console, "\nintegrity         : every segment and the audio MD5 match the stored ones");
  }
}

}  // namespace

DecodeReport DecodeStream(ByteSource& input, ByteSink& output, const DecodeOptions& options, std::FILE* console) {
  const int threadCount = ResolveThreadCount(options.threads);
  const StreamHeader header = ReadStreamHeader(input);
  CheckStreamStart(header, input);
  PrintVersionReport(header, console);
  // Read in order, the stream is checked as it goes, from its saved bytes on.
  std::optional<InOrderChecks> inOrder;
  if (!CanReadBack(input)) inOrder.emplace(header, input);
  const StreamLayout layout = FindStreamLayout(header, input);
  const uint32_t wavRate = WriteLeadingBytes(header, layout, input, output);
  const uint32_t rate = wavRate != 0 || !layout.metadata ? wavRate : layout.metadata->sampleRate;

  const bool swapped = options.swap && !(header.flags & kEightBitFlag);
  AudioDigest digest(header.flags & kEightBitFlag);
  DecodeReport report;
  if (layout.integrity && layout.integrity->segments.size() > 1) {
    Progress progress(console);
    progress.Start("decoding");
    const SegmentDecodingSetup setup{header, input, *layout.integrity, input.Position(), options.recover, rate,
                                     options.swap};
    const int64_t total = (header.flags & kStereoFlag ? 2 : 1) * int64_t{header.sampleCount};
    SegmentDelivery delivery;
    delivery.write = [&](const std::vector<uint8_t>& pcm) { output.Write(pcm.data(), pcm.size()); };
    delivery.progress = [&](int64_t done) { progress.Update(done, total); };
    delivery.damaged = [&](const SampleRange& range) { report.damaged.push_back(range); };
    delivery.digest = [&](const std::vector<uint8_t>& pcm) { digest.AddPcm(pcm.data(), pcm.size(), swapped); };
    report.workers = DecodeSegmentsInParallel(setup, threadCount, delivery);
  } else {
    std::optional<SegmentedFrames> segments;
    std::optional<FrameReader> sequence;
    std::optional<CheckedFrames> checkedSequence;
    if (layout.integrity) {
      segments.emplace(header, input, *layout.integrity, input.Position(), options.recover, rate);
    } else {
      sequence.emplace(header, input);
      if (inOrder) checkedSequence.emplace(*sequence, *inOrder);
    }
    CodedFrames& frames = segments           ? static_cast<CodedFrames&>(*segments)
                          : checkedSequence ? static_cast<CodedFrames&>(*checkedSequence)
                                            : *sequence;
    FrameDecoding decoding(frames, output, digest, swapped, console);
    report.workers = ReconstructionWorkers(header, threadCount);
    if (report.workers >= 1) {
      report.workers = decoding.InParallel(header, options.swap, report.workers);
    } else {
      FrameReconstructor rebuilder(header, options.swap);
      decoding.InOrder(rebuilder);
    }
    if (!segments && !inOrder) CheckRecordsEnd(layout, input);
    if (segments) report.damaged = segments->Damaged();
  }
  if (layout.wavChunks) WriteWavChunksAfter(input, *layout.wavChunks, output);
  output.Flush();
  report.audioMd5 = digest.Finish();
  report.checked = layout.integrity.has_value() || (inOrder && inOrder->Finish(report.audioMd5));
  if (layout.metadata) report.metadata = *layout.metadata;
  if (inOrder && inOrder->Metadata()) report.metadata = *inOrder->Metadata();
  if (wavRate != 0) report.metadata.sampleRate = wavRate;
  if (layout.integrity && report.damaged.empty() && report.audioMd5 != layout.integrity->audioMd5) {
    FatalExit("damaged compressed file: the decoded audio differs from the MD5 stored with it, program terminated");
  }
  PrintIntegrityReport(report, rate, console);
  return report;
}

}  // namespace zevo
