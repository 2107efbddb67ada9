// The streaming decoder behind zevo_decoder: the codec's frame reader and
// frame reconstructor over a caller's reader, one frame in memory. Frames
// are entropy decoded as they are reached and reconstructed only when
// their samples are read, so seeking skips reconstruction.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "capi/callback_io.h"
#include "decode/frame_decoder.h"
#include "format/stream_header.h"
#include "zevo.h"

namespace zevo::capi {

class StreamingDecoder {
 public:
  // Reads the header and the saved bytes; file, when given, is what
  // reader reads from.
  explicit StreamingDecoder(const zevo_reader& reader, std::unique_ptr<FileReader> file = nullptr);

  void Info(zevo_stream_info& info) const;
  // Up to capacity samples per channel of the current frame, interleaved;
  // 0 at the end.
  size_t Read(int16_t* samples, size_t capacity);
  void Seek(uint64_t sample);
  uint64_t Tell() const { return frameStart_ + used_; }

 private:
  // Back to the first record: the saved bytes are skipped.
  void Restart();
  // Entropy decodes the next frame; false at the end of the stream.
  bool NextFrame();
  size_t SamplesPerChannel(const CodedFrame& frame) const;
  // The current frame's samples, from its coded form.
  void Reconstruct();

  std::unique_ptr<FileReader> file_;
  ReaderSource source_;
  const StreamHeader header_;
  const int channels_;
  std::vector<uint8_t> saved_;
  std::optional<FrameReader> reader_;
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
