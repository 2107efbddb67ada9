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

class BitReader {
 public:
  explicit BitReader(ByteSource& source) : source_(source) {}
  int ReadBit();
  // A field of count bits (count <= 32), the first read the most significant.
  uint32_t ReadBits(int count);
  // Counts one-bits up to and including the terminating zero-bit and
  // returns the number of one-bits. A run longer than limit is a damaged
  // stream and ends the run with a message.
  uint32_t ReadUnary(uint32_t limit);
  // Drops the unread rest of the current byte.
  void Reset() { bitsLeft_ = 0; }

 private:
  // Reads one more byte into the low end of unreadBits_.
  void FetchByte();

  ByteSource& source_;
  uint64_t unreadBits_ = 0;  // the low bitsLeft_ bits are unread, oldest first
  int bitsLeft_ = 0;
};

// Inline: the band reader calls these once or twice per coefficient.

inline void BitReader::FetchByte() {
  const int byte = source_.ReadByte();
  if (byte < 0) FatalExit("compressed file is truncated, program terminated");
  unreadBits_ = (unreadBits_ << 8) | static_cast<uint32_t>(byte);
  bitsLeft_ += 8;
}

inline int BitReader::ReadBit() { return static_cast<int>(ReadBits(1)); }

// Bytes are fetched only when a bit of them is needed, so the last field of
// a record never reads into the next record.
inline uint32_t BitReader::ReadBits(int count) {
  while (bitsLeft_ < count) FetchByte();
  bitsLeft_ -= count;
  return static_cast<uint32_t>((unreadBits_ >> bitsLeft_) & ((uint64_t{1} << count) - 1));
}

inline uint32_t BitReader::ReadUnary(uint32_t limit) {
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
