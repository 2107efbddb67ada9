// Extraction frame by frame, in two stages:
//  - FrameReader takes the next frame's records off the stream into a
//    self-contained CodedFrame. This is the sequential part: where a record
//    ends is known only after its entropy decoding. Every check of the
//    stream happens here.
//  - FrameReconstructor turns a CodedFrame into the frame's PCM bytes
//    (dequantise, inverse transform, rounding, channel restore, sample
//    format). It never fails and keeps no state between frames, so several
//    reconstructors can work on different frames at once.
// Typical use, after the header and the saved bytes:
//   FrameReader reader(header, input);
//   FrameReconstructor rebuilder(header, swap);
//   CodedFrame frame;
//   std::vector<uint8_t> pcm;
//   while (reader.ReadFrame(frame)) { rebuilder.Reconstruct(frame, pcm); /* write pcm */ }
// Skipping a frame (for seeking) is ReadFrame without Reconstruct.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"
#include "entropy/block_payload.h"
#include "format/format.h"
#include "format/stream_header.h"
#include "transform/dct.h"

namespace zevo {

// Refuses a stream of an old version or an unknown frame length (FatalError).
void CheckStreamHeader(const StreamHeader& header);

struct CodedRecord {
  RecordKind kind = kZeroRecord;  // zero, constant or transform (kind 3 is stored as transform)
  int logm = 7;                   // the record holds 2^logm samples
  int16_t value = 0;              // of a constant record
  int start = 0;                  // its first entry in the frame's TK and AWf, CB from start / kBandSize
  int count = 0;                  // samples (per channel) that it stands for in the output
  int64_t done = 0;               // samples of all channels produced once it is written (progress)
};

// One frame's records, both channels. Channel 1's records start at entry 0,
// channel 2's at entry N, each channel's in sample order.
struct CodedFrame {
  std::vector<CodedRecord> records;
  std::vector<int32_t> TK;   // coefficients of the transform records
  std::vector<int16_t> AWf;  // their residuals
  std::vector<int8_t> CB;    // their band codes, one per kBandSize entries
  // Stereo: channel 2 is restored from channel 1 with lag over
  // restoreLength samples, and count samples per channel are written (0
  // when the stream's samples ran out before channel 2). Mono streams
  // write each record's own count.
  bool predicted = false;
  int lag = 0;
  int restoreLength = 0;
  int count = 0;
};

// Where a decoding takes its frames from, in order.
class CodedFrames {
 public:
  virtual ~CodedFrames() = default;
  // The next frame; false once the announced samples are all read. A
  // damaged stream throws FatalError and leaves in frame the records read
  // completely before the fault (a mono stream writes them).
  virtual bool ReadFrame(CodedFrame& frame) = 0;
  // Samples of all channels that the stream produces.
  virtual int64_t TotalSamples() const = 0;
};

class FrameReader final : public CodedFrames {
 public:
  // input is positioned at the first record of frame firstFrame (a
  // segment's first frame: frames start afresh, so any can be the first).
  FrameReader(const StreamHeader& header, ByteSource& input, int64_t firstFrame = 0);

  // StartFrame, then ReadOn until the frame is complete.
  bool ReadFrame(CodedFrame& frame) override;
  int64_t TotalSamples() const override { return total_; }
  // Reads on from input at the first record of frame firstFrame, with the
  // workspaces made so far.
  void Restart(ByteSource& input, int64_t firstFrame);

  // ReadFrame in steps, so that the residual sections of two segments can
  // be decoded in turns. StartFrame is false once the samples are all read;
  // then ReadOn reads records until the frame is complete (true) or a
  // transform record's residual section waits (false): PendingSection()
  // may then be decoded in part or whole, and the next ReadOn decodes the
  // rest and reads on. Records are read and checked exactly as ReadFrame
  // reads them, errors included.
  bool StartFrame(CodedFrame& frame);
  bool ReadOn(CodedFrame& frame);
  ResidualDecoding& PendingSection() { return section_; }

 private:
  // A record in two parts: StartRecord reads it up to its residual
  // section (true for a transform record, whose section then waits),
  // FinishRecord reads the rest.
  bool StartRecord(CodedFrame& frame);
  void FinishRecord(CodedFrame& frame);
  // The record just read goes into the frame: true when it completes the
  // frame.
  bool PlaceMono(CodedFrame& frame);
  bool PlaceStereo(CodedFrame& frame);
  bool Place(CodedFrame& frame) { return stereo_ ? PlaceStereo(frame) : PlaceMono(frame); }
  void Add(CodedFrame& frame, int count);

  ByteSource* input_;
  const bool stereo_, jointStereo_, adaptiveStream_;
  bool adaptive_;  // off in the final frame
  bool finalFrame_ = false;
  const int N_;
  const int rem_;
  const int64_t total_;
  int64_t remaining_;
  // Where the frame being read stands: the channel and its samples so far
  // (channel 1's record length, for the checks of channel 2's), the record
  // being read and whether its residual section waits.
  int channel_ = 0, fill_ = 0, firstLength_ = 0;
  CodedRecord record_;
  int length_ = 0;
  bool sectionWaits_ = false;
  ResidualDecoding section_;
  std::vector<int32_t> dCB_;
  PayloadWorkspace payload_;
};

class FrameReconstructor {
 public:
  FrameReconstructor(const StreamHeader& header, bool swap);

  // Replaces pcm with the frame's samples in the file's sample format.
  void Reconstruct(const CodedFrame& frame, std::vector<uint8_t>& pcm);

 private:
  void RebuildRecord(const CodedFrame& frame, const CodedRecord& record);

  const bool stereo_, eightBit_, swap_;
  const int N_;
  std::vector<int16_t> AWi_, AWf_;
  std::vector<double> Temp_;
  DctWorkspace dct_;
};

}  // namespace zevo
