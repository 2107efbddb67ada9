// The streaming decoder behind zevo_decoder: the codec's frame reader and
// frame reconstructor over a caller's reader, one frame in memory. Frames
// are entropy decoded as they are reached and reconstructed only when
// their samples are read, so seeking skips reconstruction.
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
#include "format/audio_digest.h"
#include "format/metadata_block.h"
#include "format/stream_header.h"
#include "zevo.h"

namespace zevo::capi {

// What the blocks at the end of a stream store for its reader.
struct StoredBlocks {
  std::optional<Md5Digest> audioMd5;
  std::optional<StreamMetadata> metadata;
};

// The blocks of the stream that file holds from its position on, which
// stays where it was; nothing when the file cannot seek or the stream
// stores none. A damaged block fails.
StoredBlocks FindStoredBlocks(std::FILE* file);

// Bytes of zevo_stream_info before size: those of 1.61.
inline constexpr size_t kInfoBeforeSize = offsetof(zevo_stream_info, size);

class StreamingDecoder {
 public:
  // Reads the header and the saved bytes; file, when given, is what reader
  // reads from, and stored what was found at its end. The stream is
  // checked as it is read (in_order_checks.h): a damaged stream fails, at
  // the latest after its last sample.
  explicit StreamingDecoder(const zevo_reader& reader, std::unique_ptr<FileReader> file = nullptr,
                            StoredBlocks stored = {});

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
  size_t SamplesPerChannel(const CodedFrame& frame) const;
  // The current frame's samples, from its coded form.
  void Reconstruct();

  std::unique_ptr<FileReader> file_;
  ReaderSource source_;
  const StreamHeader header_;
  const int channels_;
  const std::optional<Md5Digest> storedMd5_;
  StreamMetadata metadata_;  // the rate from a WAV header in the saved bytes, else the block's
  std::vector<const char*> tags_;
  std::optional<InOrderChecks> checks_;
  std::vector<uint8_t> saved_;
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
