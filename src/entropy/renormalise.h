// The coder's renormalisation in bulk. The loop of single steps first
// shifts out the leading bits that low and high share (they go to the
// output), then takes underflow steps while low = 01... and high = 10...
// (each owes one bit); an underflow step leaves the leading bits different,
// so no shared bit follows it. Counting both runs gives the whole loop at
// once.
#pragma once

#include <bit>
#include <cstdint>

namespace zevo {

struct Renormalisation {
  int shared;
  int underflow;
  int Steps() const { return shared + underflow; }
};

// Leading zeros of a 16-bit value; the bit below it makes the word nonzero,
// so no special case for 0.
inline int LeadingZeros16(uint32_t v) { return std::countl_zero(((v & 0xFFFF) << 16) | 0x8000); }

// For 16-bit low <= high.
inline Renormalisation Renormalise(uint32_t low, uint32_t high) {
  const int shared = LeadingZeros16(low ^ high);
  // After the first differing bit: low's 1s facing high's 0s.
  const int underflow = LeadingZeros16(~((low & ~high) << (shared + 1)));
  return {shared, underflow};
}

// Renormalise(low, high).Steps() with one count instead of two in a row,
// for the decoder, whose next symbol waits for it. With d = low ^ high and
// u = low & ~high (the underflow pattern), bit j of d ^ (u << 1) is 0 for
// each shared bit (d and u are 0 there, and so is u one bit further down,
// at the first differing bit, where low has 0), 0 at the first differing
// bit (d is 1) exactly when an underflow step follows, and 0 at each
// underflow bit (d is 1) exactly when another one follows. So its leading
// zeros count the shared bits and the underflow steps.
inline int RenormalisationSteps(uint32_t low, uint32_t high) {
  return LeadingZeros16((low ^ high) ^ ((low & ~high) << 1));
}

}  // namespace zevo
