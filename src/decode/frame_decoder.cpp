#include "decode/frame_decoder.h"

#include <algorithm>

#include "common/fatal.h"
#include "format/format.h"
#include "format/joint_stereo.h"
#include "format/pcm.h"
#include "format/reconstruction.h"

namespace zevo {

namespace {

[[noreturn]] void DamagedStream(const char* what) {
  FatalExit(Format("damaged compressed file: %s, program terminated", what));
}

// A record that overruns its frame is read before it is refused: the
// entries have room for it after the last position a record can start at.
size_t FrameEntries(int N) { return 3 * static_cast<size_t>(N); }

}  // namespace

void CheckStreamHeader(const StreamHeader& header) {
  const int version = header.formatVersion & ~kPlatformBit;
  if (version < kOldestVersion) FatalExit("Old file version, program terminated");
  if ((header.flags & kFrameLengthMask) > kMaxFrameLengthCode) DamagedStream("the frame length is unknown");
}

FrameReader::FrameReader(const StreamHeader& header, ByteSource& input, int64_t firstFrame)
    : input_(&input),
      stereo_(header.flags & kStereoFlag),
      jointStereo_(header.flags & kJointStereoFlag),
      adaptiveStream_(header.flags & kAdaptiveBlocksFlag),
      adaptive_(adaptiveStream_),
      N_(FrameLength(header)),
      rem_(static_cast<int>(header.sampleCount % static_cast<uint32_t>(N_))),
      total_(stereo_ ? 2 * int64_t{header.sampleCount} : int64_t{header.sampleCount}),
      remaining_(std::max<int64_t>(0, total_ - firstFrame * N_ * (stereo_ ? 2 : 1))),
      dCB_(FrameEntries(N_) / kBandSize) {}

void FrameReader::Restart(ByteSource& input, int64_t firstFrame) {
  input_ = &input;
  adaptive_ = adaptiveStream_;
  finalFrame_ = false;
  sectionWaits_ = false;
  remaining_ = std::max<int64_t>(0, total_ - firstFrame * N_ * (stereo_ ? 2 : 1));
}

bool FrameReader::ReadFrame(CodedFrame& frame) {
  if (!StartFrame(frame)) return false;
  while (!ReadOn(frame)) {
  }
  return true;
}

// Stereo: one record per channel in the final frame and without adaptive
// blocks, else records until each channel has N samples.
bool FrameReader::StartFrame(CodedFrame& frame) {
  frame.records.clear();
  frame.predicted = false;
  frame.count = 0;
  if (remaining_ <= 0) return false;
  const size_t entries = FrameEntries(N_);
  frame.TK.resize(entries);
  frame.AWf.resize(entries);
  frame.CB.resize(entries / kBandSize);
  channel_ = fill_ = firstLength_ = 0;
  sectionWaits_ = false;
  if (stereo_ && remaining_ / 2 < N_) {
    if (rem_ == 0) DamagedStream("the records do not add up to the sample count");
    finalFrame_ = true;
    adaptive_ = false;
  }
  return true;
}

bool FrameReader::ReadOn(CodedFrame& frame) {
  if (sectionWaits_) {
    sectionWaits_ = false;
    FinishRecord(frame);
    if (Place(frame)) return true;
  }
  for (;;) {
    if (StartRecord(frame)) {
      sectionWaits_ = true;
      return false;
    }
    if (Place(frame)) return true;
  }
}

// Mono records are independent: a frame is the records that reach N
// samples (or the end), each written as far as the samples go.
bool FrameReader::PlaceMono(CodedFrame& frame) {
  Add(frame, static_cast<int>(std::min<int64_t>(length_, remaining_)));
  fill_ += length_;
  return remaining_ <= 0 || fill_ >= N_;
}

// Channel 1, then channel 2, checked against each other.
bool FrameReader::PlaceStereo(CodedFrame& frame) {
  const int len = length_;
  const int count = finalFrame_ ? rem_ : len;
  if (!adaptive_) {
    if (len < count) DamagedStream("the final frame's record is too short");
    // Channel 1 beyond its record holds no sample of this frame.
    if (channel_ == 1 && len > firstLength_ && (frame.predicted || count > firstLength_)) {
      DamagedStream("a record of channel 2 is longer than that of channel 1");
    }
    // The frame writes as many samples as channel 2's record holds: the
    // rest of a longer channel 1 would be lost while the count runs out.
    if (channel_ == 1 && !finalFrame_ && len < firstLength_) {
      DamagedStream("a record of channel 2 is shorter than that of channel 1");
    }
    // Records shorter than the frame write fewer samples than announced.
    if (channel_ == 1 && !finalFrame_ && len != N_) DamagedStream("the records do not add up to the sample count");
    Add(frame, count);
    if (channel_ == 0) {
      channel_ = 1;
      firstLength_ = len;
      return remaining_ <= 0;
    }
    frame.restoreLength = len;
    frame.count = count;
    return true;
  }
  if (fill_ + len > N_) DamagedStream("a record overruns its frame");
  Add(frame, count);
  fill_ += len;
  if (fill_ < N_) return remaining_ <= 0;
  fill_ = 0;
  if (channel_ == 0) {
    channel_ = 1;
    return remaining_ <= 0;
  }
  frame.restoreLength = N_;
  frame.count = N_;
  return true;
}

bool FrameReader::StartRecord(CodedFrame& frame) {
  record_ = CodedRecord{};
  const int start = channel_ * N_ + fill_;
  const int type = input_->ReadByte();
  if (type < 0) TruncatedStream();
  const int kind = type >> 6;
  record_.logm = (type & kFrameLengthMask) + kMinLogm;
  record_.start = start;
  length_ = 1 << record_.logm;
  if (length_ > N_) DamagedStream("a record is longer than the frame");
  if (kind == kZeroRecord || kind == kConstantRecord) {
    record_.kind = static_cast<RecordKind>(kind);
    if (kind == kConstantRecord) record_.value = ReadConstantValue(*input_);
    return false;
  }
  record_.kind = kTransformRecord;
  frame.predicted = kind == kPredictedRecord && jointStereo_;
  if (frame.predicted) {
    const int lag = input_->ReadByte();
    if (lag < 0) TruncatedStream();
    frame.lag = static_cast<int8_t>(lag);
    if (frame.lag < -kMaxLag || frame.lag > kMaxLag) DamagedStream("an inter-channel lag is out of range");
  }
  BeginBlockPayload(record_.logm, &frame.AWf[start], *input_, payload_, section_);
  return true;
}

void FrameReader::FinishRecord(CodedFrame& frame) {
  const int start = record_.start;
  FinishBlockPayload(record_.logm, &frame.CB[start / kBandSize], dCB_.data(), &frame.TK[start], *input_, section_);
}

void FrameReader::Add(CodedFrame& frame, int count) {
  remaining_ -= count;
  record_.count = count;
  record_.done = total_ - remaining_;
  frame.records.push_back(record_);
}

FrameReconstructor::FrameReconstructor(const StreamHeader& header, bool swap)
    : stereo_(header.flags & kStereoFlag),
      eightBit_(header.flags & kEightBitFlag),
      swap_(swap && !(header.flags & kEightBitFlag)),
      N_(FrameLength(header)),
      AWi_(FrameEntries(N_)),
      AWf_(static_cast<size_t>(N_)),
      Temp_(static_cast<size_t>(N_)) {}

void FrameReconstructor::Reconstruct(const CodedFrame& frame, std::vector<uint8_t>& pcm) {
  pcm.clear();
  for (const CodedRecord& record : frame.records) RebuildRecord(frame, record);
  if (!stereo_) {
    for (const CodedRecord& record : frame.records) {
      const int16_t* samples = &AWi_[record.start];
      if (eightBit_) {
        WriteMono8(samples, record.count, pcm);
      } else {
        WriteMono16(samples, record.count, swap_, pcm);
      }
    }
    return;
  }
  if (frame.count == 0) return;
  const int16_t* channel2 = &AWi_[N_];
  // Prediction mirrors channel 1 at the end of the whole record, as the
  // encoder did, also in a final frame that writes fewer samples.
  if (frame.predicted) {
    RestoreChannel(frame.lag, frame.restoreLength, AWi_.data(), AWf_.data(), channel2);
    channel2 = AWf_.data();
  }
  if (eightBit_) {
    WriteStereo8(AWi_.data(), channel2, frame.count, pcm);
  } else {
    WriteStereo16(AWi_.data(), channel2, frame.count, swap_, pcm);
  }
}

// The encoder's reconstruction, minus the residual.
void FrameReconstructor::RebuildRecord(const CodedFrame& frame, const CodedRecord& record) {
  const int len = 1 << record.logm;
  int16_t* AWi = &AWi_[record.start];
  if (record.kind != kTransformRecord) {
    std::fill_n(AWi, len, record.value);
    return;
  }
  ReconstructBlock(&frame.TK[record.start], record.logm, Temp_.data(), dct_);
  RoundedMinus(Temp_.data(), &frame.AWf[record.start], len, AWi);
}

}  // namespace zevo
