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
  remaining_ = std::max<int64_t>(0, total_ - firstFrame * N_ * (stereo_ ? 2 : 1));
}

bool FrameReader::ReadFrame(CodedFrame& frame) {
  frame.records.clear();
  frame.predicted = false;
  frame.count = 0;
  if (remaining_ <= 0) return false;
  const size_t entries = FrameEntries(N_);
  frame.TK.resize(entries);
  frame.AWf.resize(entries);
  frame.CB.resize(entries / kBandSize);
  if (stereo_) {
    ReadStereoFrame(frame);
  } else {
    ReadMonoFrame(frame);
  }
  return true;
}

// Mono records are independent: a frame is the records that reach N
// samples (or the end), each written as far as the samples go.
void FrameReader::ReadMonoFrame(CodedFrame& frame) {
  for (int fill = 0; remaining_ > 0 && fill < N_;) {
    CodedRecord record;
    const int len = ReadRecord(frame, fill, record);
    Add(frame, record, static_cast<int>(std::min<int64_t>(len, remaining_)));
    fill += len;
  }
}

// Channel 1, then channel 2: one record each in the final frame and
// without adaptive blocks, else records until each channel has N samples.
void FrameReader::ReadStereoFrame(CodedFrame& frame) {
  if (remaining_ / 2 < N_) {
    if (rem_ == 0) DamagedStream("the records do not add up to the sample count");
    finalFrame_ = true;
    adaptive_ = false;
  }
  int channel = 0, fill = 0, firstLength = 0;
  while (remaining_ > 0) {
    CodedRecord record;
    const int len = ReadRecord(frame, channel * N_ + fill, record);
    const int count = finalFrame_ ? rem_ : len;
    if (!adaptive_) {
      if (len < count) DamagedStream("the final frame's record is too short");
      // Channel 1 beyond its record holds no sample of this frame.
      if (channel == 1 && len > firstLength && (frame.predicted || count > firstLength)) {
        DamagedStream("a record of channel 2 is longer than that of channel 1");
      }
      // The frame writes as many samples as channel 2's record holds: the
      // rest of a longer channel 1 would be lost while the count runs out.
      if (channel == 1 && !finalFrame_ && len < firstLength) {
        DamagedStream("a record of channel 2 is shorter than that of channel 1");
      }
      // Records shorter than the frame write fewer samples than announced.
      if (channel == 1 && !finalFrame_ && len != N_) DamagedStream("the records do not add up to the sample count");
      Add(frame, record, count);
      if (channel == 0) {
        channel = 1;
        firstLength = len;
        continue;
      }
      frame.restoreLength = len;
      frame.count = count;
      return;
    }
    if (fill + len > N_) DamagedStream("a record overruns its frame");
    Add(frame, record, count);
    fill += len;
    if (fill < N_) continue;
    fill = 0;
    if (channel == 0) {
      channel = 1;
      continue;
    }
    frame.restoreLength = N_;
    frame.count = N_;
    return;
  }
}

int FrameReader::ReadRecord(CodedFrame& frame, int start, CodedRecord& record) {
  const int type = input_->ReadByte();
  if (type < 0) TruncatedStream();
  const int kind = type >> 6;
  record.logm = (type & kFrameLengthMask) + kMinLogm;
  record.start = start;
  const int len = 1 << record.logm;
  if (len > N_) DamagedStream("a record is longer than the frame");
  if (kind == kZeroRecord || kind == kConstantRecord) {
    record.kind = static_cast<RecordKind>(kind);
    if (kind == kConstantRecord) record.value = ReadConstantValue(*input_);
    return len;
  }
  record.kind = kTransformRecord;
  frame.predicted = kind == kPredictedRecord && jointStereo_;
  if (frame.predicted) {
    const int lag = input_->ReadByte();
    if (lag < 0) TruncatedStream();
    frame.lag = static_cast<int8_t>(lag);
    if (frame.lag < -kMaxLag || frame.lag > kMaxLag) DamagedStream("an inter-channel lag is out of range");
  }
  ReadBlockPayload(record.logm, &frame.AWf[start], &frame.CB[start / kBandSize], dCB_.data(), &frame.TK[start], *input_,
                   payload_);
  return len;
}

void FrameReader::Add(CodedFrame& frame, CodedRecord& record, int count) {
  remaining_ -= count;
  record.count = count;
  record.done = total_ - remaining_;
  frame.records.push_back(record);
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
