#include "codec/decoder.h"

#include <algorithm>
#include <vector>

#include "analysis/predict.h"
#include "analysis/residual_limit.h"
#include "codec/pcm.h"
#include "codec/progress.h"
#include "codec/stream_format.h"
#include "common/fatal.h"
#include "common/numeric.h"
#include "entropy/block_payload.h"
#include "transform/dct.h"

namespace zevo {

namespace {

[[noreturn]] void DamagedStream(const char* what) {
  FatalExit(Format("damaged compressed file: %s, program terminated", what));
}

class StreamDecoder {
 public:
  StreamDecoder(const StreamHeader& header, ByteSource& input, ByteSink& output, bool swap, std::FILE* console);
  void DecodeRecords();

 private:
  int DecodeRecord();
  void Reconstruct(int logm, int len);
  void OutputMono(int count);
  void OutputStereo(int len, int& count);
  void WriteFrame(int len, int count, const int16_t* channel2);

  ByteSource& input_;
  ByteSink& output_;
  Progress progress_;
  const bool stereo_, eightBit_, jointStereo_, swap_;
  bool adaptive_;
  const int N_;
  const int64_t n_;
  const int rem_;
  int64_t remaining_ = 0;
  // Stereo gathering.
  int channel_ = 1;
  int fill_ = 0;
  bool finalFrame_ = false;
  bool predicted_ = false;
  int lag_ = 0;
  std::vector<int16_t> AWi_, AWf_, AW1_, buff_;
  std::vector<int32_t> TK_, dCB_;
  std::vector<int8_t> CB_;
  std::vector<double> Temp_;
  std::vector<uint8_t> bytes_;
  DctWorkspace dct_;
  PayloadWorkspace payload_;
};

StreamDecoder::StreamDecoder(const StreamHeader& header, ByteSource& input, ByteSink& output, bool swap,
                             std::FILE* console)
    : input_(input),
      output_(output),
      progress_(console),
      stereo_(header.flags & kStereoFlag),
      eightBit_(header.flags & kEightBitFlag),
      jointStereo_(header.flags & kJointStereoFlag),
      swap_(swap && !(header.flags & kEightBitFlag)),
      adaptive_(header.flags & kAdaptiveBlocksFlag),
      N_(1 << ((header.flags & kFrameLengthMask) + 7)),
      n_(header.sampleCount),
      rem_(static_cast<int>(header.sampleCount % static_cast<uint32_t>(N_))) {
  const size_t N = static_cast<size_t>(N_);
  AWi_.resize(N);
  TK_.resize(N);
  Temp_.resize(N);
  AWf_.resize(N);
  CB_.resize(N / 32);
  dCB_.resize(N / 32);
  if (stereo_) {
    AW1_.resize(N);
    buff_.resize(N);
  }
}

void StreamDecoder::DecodeRecords() {
  const int64_t total = stereo_ ? 2 * n_ : n_;
  remaining_ = total;
  progress_.Start("decoding");
  while (remaining_ > 0) {
    const int len = DecodeRecord();
    int count = len;
    if (stereo_) {
      OutputStereo(len, count);
    } else {
      count = static_cast<int>(std::min<int64_t>(len, remaining_));
      OutputMono(count);
    }
    remaining_ -= count;
    progress_.Update(total - remaining_, total);
  }
  output_.Flush();
}

// Reads one record into AWi; returns its length.
int StreamDecoder::DecodeRecord() {
  const int type = input_.ReadByte();
  if (type < 0) TruncatedStream();
  const int kind = type >> 6;
  const int logm = (type & 7) + 7;
  const int len = 1 << logm;
  if (len > N_) DamagedStream("a record is longer than the frame");
  if (kind == kZeroRecord) {
    std::fill_n(AWi_.begin(), len, 0);
  } else if (kind == kConstantRecord) {
    std::fill_n(AWi_.begin(), len, ReadConstantValue(input_));
  } else {
    predicted_ = kind == kPredictedRecord && jointStereo_;
    if (predicted_) {
      const int lag = input_.ReadByte();
      if (lag < 0) TruncatedStream();
      lag_ = static_cast<int8_t>(lag);
      if (lag_ < -kMaxLag || lag_ > kMaxLag) DamagedStream("an inter-channel lag is out of range");
    }
    ReadBlockPayload(logm, AWf_.data(), CB_.data(), dCB_.data(), TK_.data(), input_, payload_);
    Reconstruct(logm, len);
  }
  return len;
}

// The encoder's reconstruction, minus the residual.
void StreamDecoder::Reconstruct(int logm, int len) {
  ReconstructBlock(TK_.data(), logm, Temp_.data(), dct_);
  for (int i = 0; i < len; ++i) {
    const uint16_t rebuilt = static_cast<uint16_t>(RoundHalfAway(Temp_[i]));
    AWi_[i] = static_cast<int16_t>(static_cast<uint16_t>(rebuilt - static_cast<uint16_t>(AWf_[i])));
  }
}

void StreamDecoder::OutputMono(int count) {
  if (eightBit_) {
    WriteMono8(AWi_.data(), count, bytes_, output_);
  } else {
    WriteMono16(AWi_.data(), count, swap_, bytes_, output_);
  }
}

// Gathers channel 1, then channel 2 of a frame, and writes the frame when
// it is complete. count becomes the samples that the record stands for.
void StreamDecoder::OutputStereo(int len, int& count) {
  if (channel_ == 1 && fill_ == 0 && remaining_ / 2 < N_) {
    // The final, partial frame: one record per channel, rem samples each.
    if (rem_ == 0) DamagedStream("the records do not add up to the sample count");
    finalFrame_ = true;
    adaptive_ = false;
  }
  if (finalFrame_) count = rem_;
  if (!adaptive_) {
    if (len < count) DamagedStream("the final frame's record is too short");
    if (channel_ == 1) {
      std::copy_n(AWi_.begin(), len, AW1_.begin());
      channel_ = 2;
      return;
    }
    WriteFrame(len, count, AWi_.data());
    return;
  }
  if (fill_ + len > N_) DamagedStream("a record overruns its frame");
  std::copy_n(AWi_.begin(), len, (channel_ == 1 ? AW1_ : buff_).begin() + fill_);
  fill_ += len;
  if (fill_ < N_) return;
  fill_ = 0;
  if (channel_ == 1) {
    channel_ = 2;
    return;
  }
  WriteFrame(N_, N_, buff_.data());
}

// Prediction mirrors channel 1 at the end of the whole record (len), as the
// encoder did, also in a final frame that writes only count samples.
void StreamDecoder::WriteFrame(int len, int count, const int16_t* channel2) {
  if (predicted_) {
    RestoreChannel(lag_, len, AW1_.data(), AWf_.data(), channel2);
    channel2 = AWf_.data();
  }
  if (eightBit_) {
    WriteStereo8(AW1_.data(), channel2, count, bytes_, output_);
  } else {
    WriteStereo16(AW1_.data(), channel2, count, swap_, bytes_, output_);
  }
  predicted_ = false;
  channel_ = 1;
}

}  // namespace

void DecodeStream(ByteSource& input, ByteSink& output, bool swap, std::FILE* console) {
  StreamHeader header = ReadStreamHeader(input);
  const char* platform = PlatformName(header.formatVersion);
  const int version = header.formatVersion & ~kPlatformBit;
  if (version < kOldestVersion) FatalExit("Old file version, program terminated");
  if ((header.flags & kFrameLengthMask) > 5) DamagedStream("the frame length is unknown");
  if (console != nullptr) {
    std::fprintf(console, "\nZEVO file version : %.1f %s", version * 0.1, platform);
    std::fprintf(console, "\naudio data type   : %s%ld samples %s", (header.flags & kStereoFlag) ? "2 x " : "",
                 static_cast<long>(header.sampleCount), (header.flags & kEightBitFlag) ? "(8 bit)" : "(16 bit)");
  }
  StreamDecoder decoder(header, input, output, swap, console);
  if (header.flags & kSavedBytesFlag) CopySavedBytes(input, output);
  decoder.DecodeRecords();
}

}  // namespace zevo
