// The arithmetic coder in its plain textbook form: a division per bound,
// a bit at a time, a linear model update. The library's coder must give
// the same bytes, symbols and bit counts; the tests compare the two.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zevo::reference {

struct Model {
  int n = 0;
  bool adaptive = false;
  std::vector<int32_t> frequency;
  std::vector<int32_t> cum;  // cum[0] the total, cum[n] = 0

  // Every count 1 when initial is empty.
  Model(int symbols, std::span<const int16_t> initial, bool adaptiveModel);
  void Update(int s);
};

class Encoder {
 public:
  void Encode(Model& model, int s);
  void Done();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int32_t BitCount() const { return bitCount_; }

 private:
  void Bit(int bit);
  void BitPlusFollow(int bit);

  int32_t low_ = 0, high_ = 0xFFFF, follow_ = 0, bitCount_ = 0;
  int filled_ = 0;
  uint8_t byte_ = 0;
  std::vector<uint8_t> bytes_;
};

// Past the end of the bytes every bit is 1; the 15th such byte is an error.
class Decoder {
 public:
  struct BadInput {};

  explicit Decoder(std::span<const uint8_t> bytes);
  int Decode(Model& model);  // throws BadInput
  int32_t BitCount() const { return bitCount_; }
  int GarbageBytes() const { return garbage_; }

 private:
  int Bit();

  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
  int32_t low_ = 0, high_ = 0xFFFF, value_ = 0, bitCount_ = 0;
  int garbage_ = 0, bitsLeft_ = 0, byte_ = 0;
};

}  // namespace zevo::reference
