// The integrity checks of a stream read in order from an input that cannot
// seek: the CRC-32 of each segment is computed as its bytes are read (the
// segments follow from N), the MD5 of what was decoded at the end, and both
// are compared with the integrity block when it arrives after the records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_io.h"
#include "common/md5.h"
#include "decode/frame_decoder.h"
#include "format/integrity_block.h"
#include "format/metadata_block.h"
#include "format/stream_header.h"

namespace zevo {

class InOrderChecks final : private ByteObserver {
 public:
  // input has just given the header; from here on it is observed.
  InOrderChecks(const StreamHeader& header, ByteSource& input);
  ~InOrderChecks() override;
  InOrderChecks(const InOrderChecks&) = delete;
  InOrderChecks& operator=(const InOrderChecks&) = delete;

  // After each frame's records.
  void EndFrame();
  // After the last record: reads the blocks after it and compares them with
  // the segments read and the digest of the samples decoded (none when not
  // every sample was). Returns whether the stream had an integrity block; a
  // difference, or a damaged block, ends the run with a message.
  bool Finish(const std::optional<Md5Digest>& decoded);
  // The metadata block, once Finish has met it.
  const std::optional<StreamMetadata>& Metadata() const { return metadata_; }

 private:
  void Read(const uint8_t* bytes, size_t n) override;
  void EndSegment();

  const StreamHeader header_;
  ByteSource& input_;
  const uint32_t framesPerSegment_;
  uint32_t frames_ = 0;  // in the segment being read
  SegmentCheck segment_;
  std::vector<SegmentCheck> segments_;
  std::optional<StreamMetadata> metadata_;
};

// The frames of a reader, each followed by the checks' EndFrame.
class CheckedFrames final : public CodedFrames {
 public:
  CheckedFrames(CodedFrames& frames, InOrderChecks& checks) : frames_(frames), checks_(checks) {}
  bool ReadFrame(CodedFrame& frame) override;
  int64_t TotalSamples() const override { return frames_.TotalSamples(); }

 private:
  CodedFrames& frames_;
  InOrderChecks& checks_;
};

}  // namespace zevo
