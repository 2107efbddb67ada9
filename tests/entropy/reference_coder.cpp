/*
 * Codes symbols by narrowing a 16-bit interval in proportion to the model's cumulative counts,
 * which run downwards from the total at cum[0]. Encoder and decoder apply the same bounds, the
 * same doublings and the same model update after each symbol, so they stay in step only when both
 * start from equal models. Bits fill each byte from the lowest upwards.
 */
#include "reference_coder.h"

namespace zevo::reference {

namespace {

constexpr int32_t kHalf = 0x8000, kFirstQuarter = 0x4000, kThirdQuarter = 0xC000;

}  // namespace

Model::Model(int symbols, std::span<const int16_t> initial, bool adaptiveModel)
    : n(symbols), adaptive(adaptiveModel), frequency(symbols, 1), cum(symbols + 1, 0) {
  if (!initial.empty()) frequency.assign(initial.begin(), initial.end());
  for (int i = n - 1; i >= 0; --i) cum[i] = cum[i + 1] + frequency[i];
}

void Model::Update(int s) {
  // Halving rounds up, so 5 becomes 3 and 1 stays 1: no symbol loses its interval. The cap also
  // keeps range * total, at most 65536 * 16383, within int32_t.
  if (cum[0] == 16383) {
    for (int i = n - 1; i >= 0; --i) {
      frequency[i] = (frequency[i] + 1) / 2;
      cum[i] = cum[i + 1] + frequency[i];
    }
  }
  ++frequency[s];
  for (int i = 0; i <= s; ++i) ++cum[i];
}

void Encoder::Bit(int bit) {
  byte_ = static_cast<uint8_t>(byte_ | bit << filled_);
  ++bitCount_;
  if (++filled_ == 8) {
    bytes_.push_back(byte_);
    byte_ = 0;
    filled_ = 0;
  }
}

void Encoder::BitPlusFollow(int bit) {
  Bit(bit);
  // Owed bits are the opposite of the one that settles them: bit 1 with follow_ 2 writes 100.
  for (; follow_ > 0; --follow_) Bit(1 - bit);
}

void Encoder::Encode(Model& model, int s) {
  const int32_t range = high_ - low_ + 1, total = model.cum[0];
  // high_ goes first because both bounds need the old low_.
  high_ = low_ + range * model.cum[s] / total - 1;
  low_ = low_ + range * model.cum[s + 1] / total;
  for (;;) {
    if (high_ < kHalf) {
      BitPlusFollow(0);
    } else if (low_ >= kHalf) {
      BitPlusFollow(1);
      low_ -= kHalf;
      high_ -= kHalf;
    } else if (low_ >= kFirstQuarter && high_ < kThirdQuarter) {
      ++follow_;
      low_ -= kFirstQuarter;
      high_ -= kFirstQuarter;
    } else {
      break;
    }
    low_ = 2 * low_;
    high_ = 2 * high_ + 1;
  }
  if (model.adaptive) model.Update(s);
}

void Encoder::Done() {
  // Guarantees two differing final bits, 01 or 10, which pick a quarter inside the interval.
  ++follow_;
  BitPlusFollow(low_ >= kFirstQuarter ? 1 : 0);
  bytes_.push_back(byte_);  // a whole 0x00 byte when nothing is pending
  if (filled_ == 0) bitCount_ += 8;
}

Decoder::Decoder(std::span<const uint8_t> bytes) : bytes_(bytes) {
  for (int i = 0; i < 16; ++i) value_ = 2 * value_ + Bit();
}

int Decoder::Bit() {
  if (bitsLeft_ == 0) {
    if (next_ < bytes_.size()) {
      byte_ = bytes_[next_++];
    } else {
      byte_ = 0xFF;
      if (++garbage_ > 14) throw BadInput{};
    }
    bitsLeft_ = 8;
  }
  const int bit = byte_ & 1;
  byte_ >>= 1;
  --bitsLeft_;
  ++bitCount_;
  return bit;
}

int Decoder::Decode(Model& model) {
  const int32_t range = high_ - low_ + 1, total = model.cum[0];
  // Inverts the bound computation; the symbol found satisfies cum[s + 1] <= target < cum[s].
  const int32_t target = ((value_ - low_ + 1) * total - 1) / range;
  int s = 0;
  while (model.cum[s + 1] > target) ++s;
  high_ = low_ + range * model.cum[s] / total - 1;
  low_ = low_ + range * model.cum[s + 1] / total;
  for (;;) {
    int32_t offset;
    if (high_ < kHalf) {
      offset = 0;
    } else if (low_ >= kHalf) {
      offset = kHalf;
    } else if (low_ >= kFirstQuarter && high_ < kThirdQuarter) {
      offset = kFirstQuarter;
    } else {
      break;
    }
    low_ = 2 * (low_ - offset);
    high_ = 2 * (high_ - offset) + 1;
    value_ = 2 * (value_ - offset) + Bit();
  }
  if (model.adaptive) model.Update(s);
  return s;
}

}  // namespace zevo::reference
