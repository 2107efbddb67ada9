// MD5 (RFC 1321), the audio digest that lossless audio tools store: a
// collection moved between them can be checked without decoding both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
 public:
  void Update(const uint8_t* data, size_t n);
  // The digest of everything given; the object then starts afresh.
  Md5Digest Finish();

 private:
  void Compress(const uint8_t* block);

  uint32_t state_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  uint64_t length_ = 0;  // bytes given so far
  uint8_t pending_[64] = {};
  size_t pendingCount_ = 0;
};

// 32 lowercase hexadecimal digits.
std::string Hex(const Md5Digest& digest);

}  // namespace zevo
