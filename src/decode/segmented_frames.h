// The frames of a stream with an integrity block, segment by segment: the
// bytes of each segment are checked against its CRC-32 before any record of
// them is decoded, and its records must end where the next segment begins.
// A damaged segment ends the decoding with a message that names its
// samples, or, when recovering, is replaced by silence of its length (zero
// records), so that every good sample stays in place and the next segment
// decodes as if nothing had happened.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/byte_io.h"
#include "decode/frame_decoder.h"
#include "format/integrity_block.h"
#include "format/stream_header.h"

namespace zevo {

// Samples per channel, first to last.
struct SampleRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

class SegmentedFrames final : public CodedFrames {
 public:
  // input can seek; recordsStart is where the first record follows the
  // header and the saved bytes. rate (0: unknown) gives the damaged
  // samples' times in messages.
  SegmentedFrames(const StreamHeader& header, ByteSource& input, const IntegrityBlock& checks,
                  uint64_t recordsStart, bool recover, uint32_t rate);
  ~SegmentedFrames() override;

  bool ReadFrame(CodedFrame& frame) override;
  int64_t TotalSamples() const override { return total_; }
  // The segments replaced by silence.
  const std::vector<SampleRange>& Damaged() const { return damaged_; }
  std::vector<SampleRange> TakeDamaged() { return std::exchange(damaged_, {}); }

  // Random access, segment by segment: StartSegment goes to any segment
  // (checking its CRC as ReadFrame does), ReadInSegment gives its frames
  // and false after the last, once its records were found to end where the
  // segment does. ReadFrame then goes on with the next segment. input's
  // ReadAt is all that is used, so readers of one input on several threads
  // each decode their own segments.
  void StartSegment(uint64_t segment);
  bool ReadInSegment(CodedFrame& frame);
  // ReadInSegment in steps (FrameReader::ReadOn): kSection while a record's
  // residual section waits in PendingSection(), else kFrame for a frame
  // read, kEnd where ReadInSegment is false.
  enum class Step { kFrame, kSection, kEnd };
  Step ReadOnInSegment(CodedFrame& frame);
  ResidualDecoding& PendingSection() { return reader_->PendingSection(); }
  uint64_t SegmentCount() const { return checks_.segments.size(); }
  uint32_t FramesPerSegment() const { return checks_.framesPerSegment; }
  // The segment that holds frame.
  uint64_t SegmentOf(int64_t frame) const { return static_cast<uint64_t>(frame) / checks_.framesPerSegment; }

 private:
  // Starts the next segment; false after the last.
  bool NextSegment();
  // The current segment's bytes checked and its records ready; false when
  // they do not agree with the CRC.
  bool Load(const SegmentCheck& check);
  // The frame of a damaged segment: zero records of its samples.
  void SilentFrame(CodedFrame& frame);
  // A segment found damaged from frame on: an error, or silence from there.
  void Damage();
  SampleRange SegmentSamples() const;

  const StreamHeader header_;
  ByteSource& input_;
  const IntegrityBlock& checks_;
  const bool recover_;
  const uint32_t rate_;
  const int N_, channels_;
  const int64_t total_;
  const int64_t frames_;
  const uint64_t recordsStart_;
  std::vector<uint64_t> offsets_;  // where each segment begins in the stream
  uint64_t segment_ = 0;  // the current one, once started
  bool started_ = false;
  int64_t frame_ = 0;     // the next frame to deliver
  int64_t segmentEnd_ = 0;  // the first frame of the next segment
  bool silent_ = false;   // the current segment is damaged
  bool inFrame_ = false;  // the reader is in the middle of a frame
  std::vector<uint8_t> bytes_;  // the current segment, when held
  std::unique_ptr<ByteSource> records_;
  std::unique_ptr<FrameReader> reader_;
  std::vector<SampleRange> damaged_;
};

// "samples A to B" and, with a rate, "(m:ss.s to m:ss.s)".
std::string DescribeSamples(const SampleRange& range, uint32_t rate);

}  // namespace zevo
