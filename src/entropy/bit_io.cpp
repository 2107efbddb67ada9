/*
 * Splits runs of ones into fields PutBits accepts and zero-pads the final byte.
 */
#include "entropy/bit_io.h"


namespace zevo {

void BitWriter::PutOnes(uint32_t count) {
  for (; count >= 32; count -= 32) PutBits(0xFFFFFFFFu, 32);
  if (count > 0) PutBits((1u << count) - 1u, static_cast<int>(count));
}

void BitWriter::Flush() {
  if (pendingCount_ == 0) return;
  // The cast drops bits already written; pending 101 becomes 0xA0.
  sink_.WriteByte(static_cast<uint8_t>(pendingBits_ << (8 - pendingCount_)));
  pendingBits_ = 0;
  pendingCount_ = 0;
}

}  // namespace zevo
