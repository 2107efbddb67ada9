// The streaming decoder behind zevo_decoder: the codec's frame reader and
// frame reconstructor over a caller's reader, one frame (and, read by
// position, one segment's bytes) in memory. Frames are entropy decoded as
// they are reached and reconstructed only when their samples are read, so
// seeking skips reconstruction; with the index of an integrity block it
// also skips every segment before the target.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "capi/callback_io.h"
#include "common/md5.h"
#include "decode/frame_decoder.h"
#include "decode/in_order_checks.h"
#include "decode/segmented_frames.h"
#include "decode/stream_layout.h"
#include "format/audio_digest.h"
#include "format/metadata_block.h"
#include "format/stream_header.h"
#include "zevo.h"

namespace zevo::capi {

// Bytes of zevo_stream_info before size: those of 1.61.
inline constexpr size_t kInfoBeforeSize = offsetof(zevo_stream_info, size);

class StreamingDecoder {
 public:
  // Reads the header and the saved bytes; file, when given, is what reader
  // reads from. With readAt, a stream's integrity block is found at open
  // and the stream decoded segment by segment from its index, each segment
  // checked before its samples are delivered (segmented_frames.h); else it
  // is checked as it is read (in_order_checks.h). Either way a damaged
  // stream fails, at the latest after its last sample.
  explicit StreamingDecoder(const zevo_reader& reader, zevo_read_at readAt = nullptr,
                            std::unique_ptr<FileReader> file = nullptr);

  void Info(zevo_stream_info& info) const;
  // Up to capacity samples per channel of the current frame, interleaved;
  // 0 at the end.
  size_t Read(int16_t* samples, size_t capacity);
  void Seek(uint64_t sample);
  uint64_t Tell() const { return frameStart_ + used_; }

 private:
  // Back to the first record: the saved bytes are skipped.
  void Restart();
  // The checks from the header on, the header just read.
  void StartChecks();
  // Entropy decodes the next frame; false at the end of the stream.
  bool NextFrame();
  // After the last frame: the stream's checks, the digest of every sample
  // when they were all delivered in order.
  void FinishChecks();
  // With the index: on at the segment that holds sample.
  void SeekSegment(uint64_t sample);
  size_t SamplesPerChannel(const CodedFrame& frame) const;
  // The current frame's samples, from its coded form.
  void Reconstruct();

  std::unique_ptr<FileReader> file_;
  ReaderSource source_;
  const StreamHeader header_;
  const int channels_;
  std::vector<uint8_t> saved_;
  std::optional<StreamLayout> layout_;  // found at open, when reading by position
  // The rate of a WAV header in the saved bytes, else the metadata block's;
  // its tags, and pointers to them for zevo_stream_info.
  StreamMetadata metadata_;
  std::vector<const char*> tags_;
  // With an integrity block: the segments read by position.
  std::optional<SegmentedFrames> segments_;
  // Else: the records read in order, and their checks.
  std::optional<InOrderChecks> checks_;
  std::optional<FrameReader> reader_;
  // Of every sample delivered, while they are all delivered in order (no
  // seek since the start).
  std::optional<AudioDigest> digest_;
  FrameReconstructor rebuilder_;
  CodedFrame frame_, next_;
  std::vector<uint8_t> pcm_;
  std::vector<int16_t> samples_;  // the current frame, interleaved
  bool reconstructed_ = false;    // samples_ holds frame_
  uint64_t frameStart_ = 0;       // per channel: the current frame's first sample
  size_t frameLength_ = 0;        // its samples per channel
  size_t used_ = 0;               // of those, delivered or skipped
  std::exception_ptr failure_;    // a stream error, repeated until a seek
};

}  // namespace zevo::capi
