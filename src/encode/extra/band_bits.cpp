/*
 * Counts the bits that quantised values and their band codes take, so that choices can be compared
 * without writing anything. A band's cost is its values' code lengths plus the differences between
 * its code and its neighbours' codes, the last band being followed by -1. Costs are available for
 * a whole section, for one band with its neighbours, or as the change from altering one value.
 */
#include "encode/extra/band_bits.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "encode/quantise.h"
#include "entropy/band_codes.h"
#include "format/format.h"

namespace zevo {

namespace {

uint32_t LargestFold(const int32_t* v) {
  uint32_t largest = 0;
  for (int i = 0; i < kBandSize; ++i) largest = std::max(largest, Fold(v[i]));
  return largest;
}

// Both differences that code takes part in; band 0 has none before it.
int32_t NeighbourBits(const int8_t* CB, int b, int bands, int code) {
  return (b > 0 ? DifferenceBits(CB[b - 1], code) : 0) + DifferenceBits(code, b + 1 < bands ? CB[b + 1] : -1);
}

// BandBits for values whose largest folded value is largestFold.
int32_t BandBitsOf(const int32_t* v, uint32_t largestFold, int code) {
  if (code == kZeroBand) return largestFold == 0 ? 0 : -1;
  if (code < 0) {
    if (largestFold > 2) return -1;  // beyond -1..1
    return code == kTernaryPairBand ? TernaryPairCodeLength(v, kBandSize) : TernaryCodeLength(v, kBandSize);
  }
  // A Rice code's length grows with the folded value, so checking the largest covers the band: 20
  // with parameter 2 takes 5 + 1 + 2 = 8 bits.
  if ((largestFold >> code) + 1 + static_cast<uint32_t>(code) > kLongestCode) return -1;
  return RiceCodeLength(v, kBandSize, code);
}

}  // namespace

int32_t BandBits(const int32_t* v, int code) { return BandBitsOf(v, LargestFold(v), code); }

// Each code must be able to hold its band, since a -1 from BandBits would simply be added in.
int32_t SectionBits(const int32_t* TK, const int8_t* CB, int bands) {
  int32_t bits = 0;
  for (int b = 0; b < bands; ++b) {
    bits += BandBits(TK + b * kBandSize, CB[b]) + DifferenceBits(CB[b], b + 1 < bands ? CB[b + 1] : -1);
  }
  return bits;
}

int32_t LocalBandBits(const int32_t* TK, const int8_t* CB, int b, int bands) {
  return BandBits(TK + b * kBandSize, CB[b]) + NeighbourBits(CB, b, bands, CB[b]);
}

// A negative result is a saving, so an impossible step returns kLongestCode instead. A possible
// Rice step stays below that, as the old code has at least one bit.
int32_t StepBits(const int32_t* TK, const int8_t* CB, int k, int32_t change) {
  const int code = CB[k / kBandSize];
  const int32_t from = TK[k], to = from + change;
  constexpr int32_t kCannot = static_cast<int32_t>(kLongestCode);
  if (code == kZeroBand) return kCannot;
  if (code < 0) {
    if (to < -1 || to > 1) return kCannot;
    if (code == kTernaryBand) return (to != 0) - (from != 0);
    const int32_t partner = TK[k ^ 1];  // pairs: 1 bit for (0, 0), else 4
    // Going from (0, 0) to (1, 0) adds 3 bits; a further step to (1, 1) adds none.
    return 3 * ((to != 0 || partner != 0) - (from != 0 || partner != 0));
  }
  const uint32_t bits = (Fold(to) >> code) + 1 + static_cast<uint32_t>(code);
  if (bits > kLongestCode) return kCannot;
  return static_cast<int32_t>(bits) - static_cast<int32_t>((Fold(from) >> code) + 1 + static_cast<uint32_t>(code));
}

// The code now in CB[b] plays no part. If no code fits, the result is INT32_MAX and *code is left
// unset.
int32_t BestLocalBandCode(const int32_t* TK, const int8_t* CB, int b, int bands, int8_t* code) {
  const int32_t* v = TK + b * kBandSize;
  // Beyond one more than the width of the largest index, a larger
  // parameter only adds a bit per value.
  const uint32_t largestFold = LargestFold(v);
  // A largest fold of 5 is 3 bits wide, so parameters up to 4 are tried.
  const int top = std::min(kLargestRice, static_cast<int>(std::bit_width(largestFold)) + 1);
  int32_t best = INT32_MAX;
  for (int c = kZeroBand; c <= top; ++c) {
    const int32_t bits = BandBitsOf(v, largestFold, c);
    if (bits < 0) continue;
    const int32_t total = bits + NeighbourBits(CB, b, bands, c);
    if (total < best) {
      best = total;
      *code = static_cast<int8_t>(c);
    }
  }
  return best;
}

}  // namespace zevo
