#include "decode/segment_decoding.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "common/fatal.h"
#include "common/frame_pipeline.h"
#include "common/in_order_thread.h"
#include "decode/frame_decoder.h"

namespace zevo {

namespace {

// What a worker made of one segment.
struct DecodedSegment {
  uint64_t segment = 0;
  std::vector<uint8_t> pcm;
  std::vector<int64_t> done;  // the progress after each record
  std::vector<SampleRange> damaged;
  std::exception_ptr error;  // after the PCM decoded before it
};

// A worker's own reader and reconstructor, reused from segment to segment.
class SegmentWorker {
 public:
  explicit SegmentWorker(const SegmentDecodingSetup& setup)
      : frames_(setup.header, setup.input, setup.checks, setup.recordsStart, setup.recover, setup.rate),
        rebuilder_(setup.header, setup.swap) {}

  // As a decoding in order would: the frames read before a fault are
  // written, and so are the records of the faulty frame read before it.
  void Decode(DecodedSegment& out) {
    out.pcm.clear();
    out.done.clear();
    out.error = nullptr;
    frame_.records.clear();
    frame_.count = 0;
    try {
      frames_.StartSegment(out.segment);
      while (frames_.ReadInSegment(frame_)) Add(out);
    } catch (const FatalError&) {
      Add(out);
      out.error = std::current_exception();
    }
    out.damaged = frames_.TakeDamaged();
  }

 private:
  void Add(DecodedSegment& out) {
    rebuilder_.Reconstruct(frame_, pcm_);
    out.pcm.insert(out.pcm.end(), pcm_.begin(), pcm_.end());
    for (const CodedRecord& record : frame_.records) out.done.push_back(record.done);
  }

  SegmentedFrames frames_;
  FrameReconstructor rebuilder_;
  CodedFrame frame_;
  std::vector<uint8_t> pcm_;
};

}  // namespace

int DecodeSegmentsInParallel(const SegmentDecodingSetup& setup, int workers, const SegmentDelivery& delivery) {
  const uint64_t count = setup.checks.segments.size();
  workers = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(workers), count));
  // Two segments per worker: one being decoded, one waiting to be written.
  const int slots = 2 * workers;
  std::vector<DecodedSegment> segments(static_cast<size_t>(slots));
  std::vector<std::unique_ptr<SegmentWorker>> decoders;
  for (int w = 0; w < workers; ++w) decoders.push_back(std::make_unique<SegmentWorker>(setup));
  std::optional<InOrderThread> digest;
  if (delivery.digest) digest.emplace();
  FramePipeline pipeline(
      workers, slots, 1, [&](int worker, int slot) { decoders[worker]->Decode(segments[slot]); },
      [&](int slot) {
        const DecodedSegment& segment = segments[slot];
        delivery.write(segment.pcm);
        for (const int64_t done : segment.done) delivery.progress(done);
        for (const SampleRange& range : segment.damaged) delivery.damaged(range);
        if (segment.error) std::rethrow_exception(segment.error);
        if (digest) digest->Add([&delivery, &segment] { delivery.digest(segment.pcm); });
      });
  for (uint64_t s = 0; s < count; ++s) {
    const int slot = pipeline.AcquireSlot();
    // The slot's previous segment is written; its digest must be done too.
    if (digest && s >= static_cast<uint64_t>(slots)) digest->WaitFor(s - static_cast<uint64_t>(slots) + 1);
    segments[slot].segment = s;
    pipeline.Submit(slot);
  }
  pipeline.Finish();
  if (digest) digest->Finish();
  return pipeline.WorkersThatProcessed();
}

}  // namespace zevo
