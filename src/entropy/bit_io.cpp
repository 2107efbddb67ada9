#include "entropy/bit_io.h"

#include <bit>

#include "common/fatal.h"

namespace zevo {

void BitWriter::PutBits(uint32_t value, int count) {
  pendingBits_ = (pendingBits_ << count) | (value & ((uint64_t{1} << count) - 1));
  pendingCount_ += count;
  while (pendingCount_ >= 8) {
    pendingCount_ -= 8;
    sink_.WriteByte(static_cast<uint8_t>(pendingBits_ >> pendingCount_));
  }
}

void BitWriter::PutOnes(uint32_t count) {
  for (; count >= 32; count -= 32) PutBits(0xFFFFFFFFu, 32);
  if (count > 0) PutBits((1u << count) - 1u, static_cast<int>(count));
}

void BitWriter::Flush() {
  if (pendingCount_ == 0) return;
  sink_.WriteByte(static_cast<uint8_t>(pendingBits_ << (8 - pendingCount_)));
  pendingBits_ = 0;
  pendingCount_ = 0;
}

inline void BitReader::FetchByte() {
  const int byte = source_.ReadByte();
  if (byte < 0) FatalExit("compressed file is truncated, program terminated");
  unreadBits_ = (unreadBits_ << 8) | static_cast<uint32_t>(byte);
  bitsLeft_ += 8;
}

int BitReader::ReadBit() { return static_cast<int>(ReadBits(1)); }

// Bytes are fetched only when a bit of them is needed, so the last field of
// a record never reads into the next record.
uint32_t BitReader::ReadBits(int count) {
  while (bitsLeft_ < count) FetchByte();
  bitsLeft_ -= count;
  return static_cast<uint32_t>((unreadBits_ >> bitsLeft_) & ((uint64_t{1} << count) - 1));
}

uint32_t BitReader::ReadUnary(uint32_t limit) {
  uint32_t ones = 0;
  for (;;) {
    if (bitsLeft_ == 0) FetchByte();
    // The unread bits moved to the top of a word; zeros follow them, so the
    // run stops at the end of the unread bits at the latest.
    const uint64_t aligned = unreadBits_ << (64 - bitsLeft_);
    const int run = std::countl_one(aligned);
    if (static_cast<uint32_t>(run) > limit - ones) {
      FatalExit("invalid band value in compressed file, program terminated");
    }
    ones += static_cast<uint32_t>(run);
    if (run < bitsLeft_) {
      bitsLeft_ -= run + 1;
      return ones;
    }
    bitsLeft_ = 0;
  }
}

}  // namespace zevo
