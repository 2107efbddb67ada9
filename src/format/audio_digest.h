// The MD5 of a stream's audio as the integrity block stores it: the coded
// samples interleaved, each signed and little-endian in two bytes, or in
// one byte for 8-bit streams (the file's byte minus 128). That is the
// digest other lossless audio tools keep of the same audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/md5.h"

namespace zevo {

class AudioDigest {
 public:
  explicit AudioDigest(bool eightBit) : eightBit_(eightBit) {}

  // Samples as a restored file holds them: 16-bit little-endian (big-endian
  // when swapped), or 8-bit unsigned.
  void AddPcm(const uint8_t* pcm, size_t n, bool swapped);
  // count samples of one channel, or of two interleaved (channel2 given).
  void AddSamples(const int16_t* channel1, const int16_t* channel2, int count);
  Md5Digest Finish() { return md5_.Finish(); }

 private:
  const bool eightBit_;
  Md5 md5_;
  std::vector<uint8_t> bytes_;  // a piece in the digest's layout
};

}  // namespace zevo
