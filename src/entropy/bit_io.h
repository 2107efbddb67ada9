// Bit writer and reader for the bit-packed sections of a transform record.
// Bits are packed most significant first. Each record's bit section ends
// with a flush (writer) or a reset (reader), so it starts on a byte boundary.
// Codes of any length can be written and read.
#pragma once

#include <bit>
#include <cstdint>

#include "common/byte_io.h"
#include "common/fatal.h"

namespace zevo {

class BitWriter {
 public:
  explicit BitWriter(ByteSink& sink) : sink_(sink) {}
  // Appends the low count bits of value, most significant first (count <= 32).
  void PutBits(uint32_t value, int count);
  // Appends count one-bits (any count).
  void PutOnes(uint32_t count);
  // Writes a partly filled byte, padded with zero bits; nothing when empty.
  void Flush();

 private:
  ByteSink& sink_;
  uint64_t pendingBits_ = 0;  // the low pendingCount_ bits are not yet written
  int pendingCount_ = 0;      // 0 to 7 between calls
};

// Reads up to eight bytes ahead of the bits it returns, never past the end
// of the input; Reset hands the bytes read ahead back to the source.
class BitReader {
 public:
  explicit BitReader(ByteSource& source) : source_(&source) {}
  int ReadBit() { return static_cast<int>(ReadBits(1)); }
  // A field of count bits (count <= 32), the first read the most significant.
  uint32_t ReadBits(int count);
  // Counts one-bits up to and including the terminating zero-bit and
  // returns the number of one-bits. A run longer than limit is a damaged
  // stream and ends the run with a message.
  uint32_t ReadUnary(uint32_t limit);
  // Drops the unread rest of the current byte; the source then stands at
  // the byte after it.
  void Reset();

  // For loops over many codes: the next bits from the top (at least 32 of
  // them unless the input ends sooner), zeros after the available ones.
  uint64_t Peek() {
    if (available_ < 32) Refill();
    return bits_;
  }
  int Available() const { return available_; }
  // count <= Available().
  void Skip(int count) {
    bits_ <<= count;  // count < 64
    available_ -= count;
  }

 private:
  // 56 to 63 available bits, or fewer at the end of the input (never 64, so
  // that every skip is a single shift).
  void Refill();
  [[noreturn]] static void Truncated() { FatalExit("compressed file is truncated, program terminated"); }

  ByteSource* source_;
  uint64_t bits_ = 0;  // the unread bits from the top, zeros after them
  int available_ = 0;  // below 64
  bool metTheEnd_ = false;
};

// Inline: the band writer calls this every 32 bits.
inline void BitWriter::PutBits(uint32_t value, int count) {
  pendingBits_ = (pendingBits_ << count) | (value & ((uint64_t{1} << count) - 1));
  const int pending = pendingCount_ + count;  // below 40
  pendingCount_ = pending & 7;
  if (pending >= 8) sink_.WriteLeadingBytes(pendingBits_ << (64 - pending), pending >> 3);
}

// Inline: the band reader calls these once or twice per coefficient.

inline void BitReader::Refill() {
  const int whole = (63 - available_) / 8;  // the bytes that fit
  uint64_t word;
  if (!metTheEnd_ && source_->ReadLeadingBytes(whole, word)) {
    const int filled = available_ + 8 * whole;
    bits_ |= (word >> available_) & (~uint64_t{0} << (64 - filled));
    available_ = filled;
    return;
  }
  while (available_ <= 55 && !metTheEnd_) {
    const int byte = source_->ReadByte();
    if (byte < 0) {
      metTheEnd_ = true;
      return;
    }
    bits_ |= static_cast<uint64_t>(byte) << (56 - available_);
    available_ += 8;
  }
}

inline uint32_t BitReader::ReadBits(int count) {
  if (available_ < count) {
    Refill();
    if (available_ < count) Truncated();
  }
  const auto field = static_cast<uint32_t>((bits_ >> 1) >> (63 - count));
  Skip(count);
  return field;
}

inline uint32_t BitReader::ReadUnary(uint32_t limit) {
  uint32_t ones = 0;
  for (;;) {
    if (available_ == 0) {
      Refill();
      if (available_ == 0) Truncated();
    }
    // Zeros follow the available bits, so the run stops there at the latest.
    const int run = std::countl_one(bits_);
    if (static_cast<uint32_t>(run) > limit - ones) {
      FatalExit("invalid band value in compressed file, program terminated");
    }
    ones += static_cast<uint32_t>(run);
    if (run < available_) {
      Skip(run + 1);
      return ones;
    }
    Skip(available_);
  }
}

inline void BitReader::Reset() {
  source_->Unread(static_cast<size_t>(available_ / 8));
  bits_ = 0;
  available_ = 0;
  metTheEnd_ = false;
}

}  // namespace zevo
