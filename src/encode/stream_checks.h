// What the integrity block of a stream being written holds, gathered as the
// stream is written: the MD5 of the samples coded and, per segment, the
// length and CRC-32 of the stream's bytes (format/integrity_block.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/frame_input.h"
#include "encode/settings.h"
#include "format/audio_digest.h"
#include "format/integrity_block.h"

namespace zevo {

class StreamChecks {
 public:
  explicit StreamChecks(const Settings& s);

  // The coded channels' samples of a frame, in frame order.
  void AddSamples(const FrameSamples& frame);
  // The stream's bytes in order: the header, the saved bytes, each frame's
  // records followed by EndFrame.
  void AddBytes(const uint8_t* bytes, size_t n);
  void EndFrame();
  IntegrityBlock Finish();

 private:
  const ChannelMode mode_;
  AudioDigest digest_;
  IntegrityBlock checks_;
  SegmentCheck segment_;  // the one being written
  uint32_t framesInSegment_ = 0;
};

}  // namespace zevo
