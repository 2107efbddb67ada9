// Bit writer and reader for the bit-packed sections of a transform record.
// Bits are packed most significant first. Each record's bit section ends
// with a flush (writer) or a reset (reader), so it starts on a byte boundary.
// Codes of any length can be written and read.
#pragma once

#include <cstdint>

#include "common/byte_io.h"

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

}  // namespace zevo
