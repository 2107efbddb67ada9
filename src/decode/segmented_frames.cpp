/*
 * Turns a stream's segments into frames, holding the state of one segment at a time. Starting a
 * segment sets its range of frames, checks its bytes and points the reader at them; each frame
 * read then moves frame_ towards segmentEnd_. A fault either ends the run or sets silent_, after
 * which zero records are made without touching the reader. StartSegment must come before
 * ReadInSegment or ReadOnInSegment, while ReadFrame starts segments by itself.
 */
#include "decode/segmented_frames.h"

#include <algorithm>

#include "common/crc32.h"
#include "common/fatal.h"

namespace zevo {

namespace {

constexpr uint64_t kMostBufferedBytes = uint64_t{1} << 24;

// The CRC-32 of n bytes at offset, read in pieces; nothing when the input
// does not hold them.
std::optional<uint32_t> CrcAt(ByteSource& input, uint64_t offset, uint64_t n) {
  uint8_t piece[1 << 15];
  uint32_t crc = 0;
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, sizeof piece));
    if (!input.ReadAt(offset, piece, chunk)) return std::nullopt;
    crc = Crc32(piece, chunk, crc);
    offset += chunk;
    n -= chunk;
  }
  return crc;
}

// rate must not be 0. At 48000, sample 178800000 is 3725 s, so 62 minutes and 5.0 s, written
// 1:02:05.0.
std::string Time(uint64_t sample, uint32_t rate) {
  const double seconds = static_cast<double>(sample) / rate;
  const auto minutes = static_cast<uint64_t>(seconds / 60);
  const double rest = seconds - 60.0 * static_cast<double>(minutes);
  if (minutes < 60) return Format("%llu:%04.1f", static_cast<unsigned long long>(minutes), rest);
  return Format("%llu:%02llu:%04.1f", static_cast<unsigned long long>(minutes / 60),
                static_cast<unsigned long long>(minutes % 60), rest);
}

}  // namespace

std::string DescribeSamples(const SampleRange& range, uint32_t rate) {
  std::string text = Format("samples %llu to %llu", static_cast<unsigned long long>(range.first),
                            static_cast<unsigned long long>(range.last));
  if (rate != 0) text += " (" + Time(range.first, rate) + " to " + Time(range.last, rate) + ")";
  return text;
}

SegmentedFrames::SegmentedFrames(const StreamHeader& header, ByteSource& input, const IntegrityBlock& checks,
                                 uint64_t recordsStart, bool recover, uint32_t rate)
    : header_(header),
      input_(input),
      checks_(checks),
      recover_(recover),
      rate_(rate),
      N_(FrameLength(header)),
      channels_(header.flags & kStereoFlag ? 2 : 1),
      total_(channels_ * int64_t{header.sampleCount}),
      frames_(static_cast<int64_t>(FrameCount(header))),
      recordsStart_(recordsStart) {
  // Running sums of the lengths: 1000, 800 and 900 bytes give offsets 0, 1000 and 1800. The first
  // segment counts from byte 0, so it covers what precedes recordsStart_ too.
  uint64_t offset = 0;
  offsets_.reserve(checks.segments.size());
  for (const SegmentCheck& segment : checks.segments) {
    offsets_.push_back(offset);
    offset += segment.bytes;
  }
}

SegmentedFrames::~SegmentedFrames() = default;

bool SegmentedFrames::ReadFrame(CodedFrame& frame) {
  frame.records.clear();  // also when the first segment is damaged
  frame.count = 0;
  if (!started_ && !NextSegment()) return false;
  while (!ReadInSegment(frame)) {
    if (!NextSegment()) return false;
  }
  return true;
}

bool SegmentedFrames::ReadInSegment(CodedFrame& frame) {
  Step step;
  // Nobody decodes the waiting section in between, so the next call does it.
  while ((step = ReadOnInSegment(frame)) == Step::kSection) {
  }
  return step == Step::kFrame;
}

SegmentedFrames::Step SegmentedFrames::ReadOnInSegment(CodedFrame& frame) {
  // A frame resumed after kSection keeps the records it already has.
  if (!inFrame_) {
    // Nothing of an earlier frame is left in it when a check fails.
    frame.records.clear();
    frame.count = 0;
    if (frame_ == segmentEnd_) {
      // The segment's records must end where the next segment begins.
      if (!silent_ && records_->Remaining() != 0) {
        if (!recover_) Damage();
        damaged_.push_back(SegmentSamples());
      }
      return Step::kEnd;
    }
  }
  if (!silent_) {
    try {
      // The short circuit keeps a resumed frame from being started again. If no frame starts
      // although the segment still owes some, control falls through to Damage().
      inFrame_ = inFrame_ || reader_->StartFrame(frame);
      if (inFrame_) {
        if (!reader_->ReadOn(frame)) return Step::kSection;
        inFrame_ = false;
        ++frame_;
        return Step::kFrame;
      }
    } catch (const FatalError&) {
      // frame_ has not moved, so when recovering the silence begins with the faulty frame itself,
      // replacing its partial records.
      inFrame_ = false;
      if (!recover_) throw;
    }
    Damage();  // a segment whose CRC agrees but whose records do not decode
  }
  SilentFrame(frame);
  ++frame_;
  return Step::kFrame;
}

bool SegmentedFrames::NextSegment() {
  const uint64_t next = started_ ? segment_ + 1 : 0;
  if (next >= checks_.segments.size()) return false;
  StartSegment(next);
  return true;
}

void SegmentedFrames::StartSegment(uint64_t segment) {
  segment_ = segment;
  started_ = true;
  const uint32_t F = checks_.framesPerSegment;
  frame_ = static_cast<int64_t>(segment_ * F);
  segmentEnd_ = std::min<int64_t>(frames_, frame_ + F);
  silent_ = false;
  inFrame_ = false;
  const SegmentCheck& check = checks_.segments[segment_];
  const uint64_t start = segment_ == 0 ? recordsStart_ : offsets_[segment_];
  // The first test must precede Load, whose subtractions from start would otherwise wrap or
  // overrun when recordsStart_ lies beyond the first segment.
  if (start > offsets_[segment_] + check.bytes || !Load(check)) {
    Damage();
    return;
  }
  // The reader still refers to the previous source, which Load has replaced, so it must be
  // restarted before use. After a failed Load, silent_ keeps both from being read.
  if (reader_) {
    reader_->Restart(*records_, frame_);
  } else {
    reader_ = std::make_unique<FrameReader>(header_, *records_, frame_);
  }
}

// A segment of a usual size is read once and decoded from memory; a longer
// one (only a hostile stream has one) is read twice, for its CRC and its
// records, so that memory stays bounded.
bool SegmentedFrames::Load(const SegmentCheck& check) {
  const uint64_t offset = offsets_[segment_];
  const uint64_t start = segment_ == 0 ? recordsStart_ : offset;
  if (check.bytes > kMostBufferedBytes) {
    // A failed read gives nullopt, which differs from every CRC and so counts as damage.
    if (CrcAt(input_, offset, check.bytes) != check.crc) return false;
    records_ = std::make_unique<SliceSource>(input_, start, offset + check.bytes - start);
    return true;
  }
  bytes_.resize(check.bytes);
  if (!input_.ReadAt(offset, bytes_.data(), bytes_.size()) || Crc32(bytes_.data(), bytes_.size()) != check.crc) {
    return false;
  }
  // The CRC covers the whole segment, but the records begin start - offset bytes in, which is 0
  // except in the first segment.
  records_ = std::make_unique<MemorySource>(std::span<const uint8_t>(bytes_).subspan(start - offset));
  return true;
}

// Counts from frame_, not from the segment's start. With N_ 4096, frame_ 10, segmentEnd_ 12 and
// 48000 samples, the range is 40960 to 47999.
SampleRange SegmentedFrames::SegmentSamples() const {
  const uint64_t n = header_.sampleCount;
  const uint64_t first = static_cast<uint64_t>(frame_) * static_cast<uint64_t>(N_);
  const uint64_t end = std::min<uint64_t>(n, static_cast<uint64_t>(segmentEnd_) * static_cast<uint64_t>(N_));
  return {first, end > first ? end - 1 : first};
}

void SegmentedFrames::Damage() {
  const SampleRange samples = SegmentSamples();
  if (!recover_) {
    FatalExit(Format("damaged compressed file: %s are damaged, program terminated",
                     DescribeSamples(samples, rate_).c_str()));
  }
  // Reached only when recovering; StartSegment clears it for the next segment.
  silent_ = true;
  damaged_.push_back(samples);
}

// A frame of zero records: silence of the frame's length.
void SegmentedFrames::SilentFrame(CodedFrame& frame) {
  const int64_t before = frame_ * N_;
  // The stream's last frame may be shorter than N_.
  const int count = static_cast<int>(std::min<int64_t>(N_, int64_t{header_.sampleCount} - before));
  frame.records.clear();
  frame.predicted = false;
  frame.restoreLength = N_;
  frame.count = count;
  int logN = kMinLogm;
  while ((1 << logN) < N_) ++logN;
  for (int c = 0; c < channels_; ++c) {
    CodedRecord record;
    record.kind = kZeroRecord;
    record.logm = logN;
    record.start = c * N_;
    record.count = count;
    // Progress counts the samples of all channels: for stereo, N_ 4096 and frame 2, the records
    // give 20480 and 24576. The last record of the stream reaches total_.
    record.done = channels_ * before + (c + 1) * int64_t{count};
    frame.records.push_back(record);
  }
}

}  // namespace zevo
