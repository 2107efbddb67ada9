#include "decode/segment_decoding.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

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

// One or two segments in a row, decoded together by one worker.
struct SegmentJob {
  DecodedSegment segments[2];
  int count = 0;
};

// One segment decoded in steps: ReadOn reads its records up to the next
// residual section that waits, rebuilding every frame completed on the
// way. As a decoding in order would, the frames read before a fault are
// rebuilt, and so are the records of the faulty frame read before it; the
// fault ends the segment, not the lane's partner.
class SegmentLane {
 public:
  explicit SegmentLane(const SegmentDecodingSetup& setup)
      : frames_(setup.header, setup.input, setup.checks, setup.recordsStart, setup.recover, setup.rate) {}

  void Begin(DecodedSegment& out) {
    out_ = &out;
    out.pcm.clear();
    out.done.clear();
    out.error = nullptr;
    frame_.records.clear();
    frame_.count = 0;
    starting_ = true;
  }

  // The section that waits, or null once the segment is decoded.
  ResidualDecoding* ReadOn(FrameReconstructor& rebuilder) {
    try {
      if (std::exchange(starting_, false)) frames_.StartSegment(out_->segment);
      for (;;) {
        const SegmentedFrames::Step step = frames_.ReadOnInSegment(frame_);
        if (step == SegmentedFrames::Step::kSection) return &frames_.PendingSection();
        if (step == SegmentedFrames::Step::kEnd) break;
        Add(rebuilder);
      }
    } catch (const FatalError&) {
      Add(rebuilder);
      out_->error = std::current_exception();
    } catch (...) {
      // No fault of the stream (memory, say): nothing of the segment is
      // delivered, as when the failure ended a job of its own.
      out_->pcm.clear();
      out_->done.clear();
      frames_.TakeDamaged();
      out_->damaged.clear();
      out_->error = std::current_exception();
      return nullptr;
    }
    out_->damaged = frames_.TakeDamaged();
    return nullptr;
  }

 private:
  void Add(FrameReconstructor& rebuilder) {
    rebuilder.Reconstruct(frame_, pcm_);
    out_->pcm.insert(out_->pcm.end(), pcm_.begin(), pcm_.end());
    for (const CodedRecord& record : frame_.records) out_->done.push_back(record.done);
  }

  SegmentedFrames frames_;
  CodedFrame frame_;
  std::vector<uint8_t> pcm_;
  DecodedSegment* out_ = nullptr;
  bool starting_ = false;
};

// A worker's two lanes and reconstructor, reused from job to job. Two
// segments decode in turns: the arithmetic decoder's symbols form a chain
// of dependent steps, and the two chains of different segments fill each
// other's waits. Whenever one lane's section is decoded, that lane
// finishes the record and reads on to its next section while the other
// waits mid-section.
class SegmentWorker {
 public:
  explicit SegmentWorker(const SegmentDecodingSetup& setup)
      : first_(setup), second_(setup), rebuilder_(setup.header, setup.swap) {}

  void Decode(SegmentJob& job) {
    first_.Begin(job.segments[0]);
    if (job.count == 1) {
      while (first_.ReadOn(rebuilder_) != nullptr) {
      }
      return;
    }
    second_.Begin(job.segments[1]);
    ResidualDecoding* a = first_.ReadOn(rebuilder_);
    ResidualDecoding* b = second_.ReadOn(rebuilder_);
    while (a != nullptr && b != nullptr) {
      ArithmeticDecoder::DecodeInTurns(a->decoder, a->run, b->decoder, b->run);
      // A lane that met bad input gets its error as it reads on.
      if (a->Stopped()) a = first_.ReadOn(rebuilder_);
      if (b->Stopped()) b = second_.ReadOn(rebuilder_);
    }
    while (a != nullptr) a = first_.ReadOn(rebuilder_);
    while (b != nullptr) b = second_.ReadOn(rebuilder_);
  }

 private:
  SegmentLane first_, second_;
  FrameReconstructor rebuilder_;
};

// The jobs in stream order and their delivery, the digest beside it.
class JobQueue {
 public:
  JobQueue(const SegmentDecodingSetup& setup, int workers, const SegmentDelivery& delivery)
      : delivery_(delivery), count_(setup.checks.segments.size()) {
    // Pairs once every worker can have one; fewer segments are spread one
    // a worker.
    perJob_ = setup.lanes == 2 && count_ >= 2 * static_cast<uint64_t>(workers) ? 2 : 1;
    // Two jobs per worker: one being decoded, one waiting to be written.
    slots_.resize(2 * static_cast<size_t>(workers));
    if (delivery.digest) digest_.emplace();
  }

  uint64_t Jobs() const { return (count_ + perJob_ - 1) / perJob_; }
  int Slots() const { return static_cast<int>(slots_.size()); }
  SegmentJob& Slot(int s) { return slots_[static_cast<size_t>(s)]; }

  // Job j's segments into slot s, once the digest is done with its last job.
  void Prepare(uint64_t j, int s) {
    const uint64_t slots = slots_.size();
    if (digest_ && j >= slots) digest_->WaitFor(j - slots + 1);
    SegmentJob& job = Slot(s);
    job.count = static_cast<int>(std::min(perJob_, count_ - j * perJob_));
    for (int i = 0; i < job.count; ++i) job.segments[i].segment = j * perJob_ + static_cast<uint64_t>(i);
  }

  // In stream order: a fault ends the run after the PCM decoded before it.
  void Deliver(int s) {
    const SegmentJob& job = Slot(s);
    for (int i = 0; i < job.count; ++i) {
      const DecodedSegment& segment = job.segments[i];
      delivery_.write(segment.pcm);
      for (const int64_t done : segment.done) delivery_.progress(done);
      for (const SampleRange& range : segment.damaged) delivery_.damaged(range);
      if (segment.error) std::rethrow_exception(segment.error);
    }
    if (digest_) {
      digest_->Add([this, &job] {
        for (int i = 0; i < job.count; ++i) delivery_.digest(job.segments[i].pcm);
      });
    }
  }

  void Finish() {
    if (digest_) digest_->Finish();
  }

 private:
  const SegmentDelivery& delivery_;
  const uint64_t count_;
  uint64_t perJob_ = 1;
  std::vector<SegmentJob> slots_;
  std::optional<InOrderThread> digest_;  // after slots_, which its jobs read
};

}  // namespace

int DecodeSegmentsInParallel(const SegmentDecodingSetup& setup, int workers, const SegmentDelivery& delivery) {
  workers = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(workers), setup.checks.segments.size()));
  JobQueue queue(setup, workers, delivery);
  // One worker: the calling thread decodes and writes, without handing
  // jobs over.
  if (workers == 1) {
    SegmentWorker worker(setup);
    for (uint64_t j = 0; j < queue.Jobs(); ++j) {
      const int s = static_cast<int>(j % static_cast<uint64_t>(queue.Slots()));
      queue.Prepare(j, s);
      worker.Decode(queue.Slot(s));
      queue.Deliver(s);
    }
    queue.Finish();
    return 0;
  }
  std::vector<std::unique_ptr<SegmentWorker>> decoders;
  for (int w = 0; w < workers; ++w) decoders.push_back(std::make_unique<SegmentWorker>(setup));
  FramePipeline pipeline(
      workers, queue.Slots(), 1, [&](int worker, int s) { decoders[worker]->Decode(queue.Slot(s)); },
      [&](int s) { queue.Deliver(s); });
  for (uint64_t j = 0; j < queue.Jobs(); ++j) {
    const int s = pipeline.AcquireSlot();
    queue.Prepare(j, s);
    pipeline.Submit(s);
  }
  pipeline.Finish();
  queue.Finish();
  return pipeline.WorkersThatProcessed();
}

}  // namespace zevo
