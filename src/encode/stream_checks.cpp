/*
 * Gathers two separate checks: samples go to the digest, stream bytes to the current segment. A
 * frame's bytes must be added before its EndFrame, which may close the segment, and Finish comes
 * last.
 */
#include "encode/stream_checks.h"

#include "common/crc32.h"
#include "format/format.h"

namespace zevo {

StreamChecks::StreamChecks(const Settings& s) : mode_(s.mode), digest_(s.bytesPerSample == 1) {
  checks_.framesPerSegment = FramesPerSegment(s.N);
}

void StreamChecks::AddSamples(const FrameSamples& frame) {
  const int16_t* channel1 = frame.channel1.data();
  const int16_t* channel2 = frame.channel2.data();
  // The second channel takes the first argument's place, as the digest sees a single channel.
  if (mode_ == ChannelMode::SecondChannelOnly) {
    digest_.AddSamples(channel2, nullptr, frame.count);
  } else {
    digest_.AddSamples(channel1, CodesChannel2(mode_) ? channel2 : nullptr, frame.count);
  }
}

void StreamChecks::AddBytes(const uint8_t* bytes, size_t n) {
  // Continuing from the previous CRC makes the result independent of how the bytes are split into
  // calls.
  segment_.crc = Crc32(bytes, n, segment_.crc);
  segment_.bytes += static_cast<uint32_t>(n);
}

void StreamChecks::EndFrame() {
  if (++framesInSegment_ < checks_.framesPerSegment) return;
  checks_.segments.push_back(segment_);
  segment_ = {};
  framesInSegment_ = 0;
}

IntegrityBlock StreamChecks::Finish() {
  // The last segment, shorter, or the only one of a stream without frames.
  if (framesInSegment_ > 0 || checks_.segments.empty()) checks_.segments.push_back(segment_);
  checks_.audioMd5 = digest_.Finish();
  return checks_;
}

}  // namespace zevo
