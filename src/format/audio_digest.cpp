/*
 * Converts audio given as file bytes or as sample arrays to one byte layout and feeds it to a
 * running MD5, with bytes_ as reused scratch space.
 */
#include "format/audio_digest.h"

namespace zevo {

void AudioDigest::AddPcm(const uint8_t* pcm, size_t n, bool swapped) {
  if (!eightBit_ && !swapped) {
    md5_.Update(pcm, n);  // already the digest's layout
    return;
  }
  bytes_.resize(n);
  if (eightBit_) {
    // Flipping the top bit subtracts 128 modulo 256: 0x80 becomes 0, 0x7F becomes 0xFF (-1).
    for (size_t i = 0; i < n; ++i) bytes_[i] = static_cast<uint8_t>(pcm[i] ^ 0x80);
  } else {
    for (size_t i = 0; i + 1 < n; i += 2) {
      bytes_[i] = pcm[i + 1];
      bytes_[i + 1] = pcm[i];
    }
  }
  md5_.Update(bytes_.data(), n);
}

void AudioDigest::AddSamples(const int16_t* channel1, const int16_t* channel2, int count) {
  const size_t channels = channel2 != nullptr ? 2 : 1;
  const size_t width = eightBit_ ? 1 : 2;
  bytes_.resize(static_cast<size_t>(count) * channels * width);
  uint8_t* out = bytes_.data();
  for (int i = 0; i < count; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      const uint16_t v = static_cast<uint16_t>(c == 0 ? channel1[i] : channel2[i]);
      *out++ = static_cast<uint8_t>(v);
      // Low byte first: -2 (0xFFFE) goes out as FE, FF; 8-bit streams keep just the FE.
      if (width == 2) *out++ = static_cast<uint8_t>(v >> 8);
    }
  }
  md5_.Update(bytes_.data(), bytes_.size());
}

}  // namespace zevo
