// One band's bits under a given code, and its best code between neighbours
// whose codes stay as they are: what a change to one band's values costs
// in the TK and CB sections, without searching the whole block again.
#pragma once

#include <cstdint>

#include "entropy/band_codes.h"
#include "format/format.h"

namespace zevo {

// The largest Rice parameter the search tries.
constexpr int kLargestRice = 30;        // 2^(k-1) must fit 32 bits
constexpr uint32_t kLongestCode = 128;  // bits of one value

// Bits of one CB difference (Rice code with parameter 0) between the codes
// of two neighbouring bands. Inline: the band search's dynamic programming
// prices every pair of codes it tries with it.
inline int32_t DifferenceBits(int from, int to) { return static_cast<int32_t>(Fold(to - from)) + 1; }

// Bits of the 32 values of a band in code (-3 .. 30); -1 when the code
// cannot carry them.
int32_t BandBits(const int32_t* values, int code);

// Bits of a block's CB and TK sections.
int32_t SectionBits(const int32_t* TK, const int8_t* CB, int bands);

// Bits of band b that depend on its code: its values' and its two CB
// differences (to the band before, and to the band after or -1).
int32_t LocalBandBits(const int32_t* TK, const int8_t* CB, int b, int bands);

// How many bits the band of TK[k] gains when TK[k] grows by change and its
// code stays; kLongestCode when the code cannot carry the new value.
int32_t StepBits(const int32_t* TK, const int8_t* CB, int k, int32_t change);

// The code of band b with the fewest such bits for its values in TK, the
// other bands' codes in CB as they are; returns those bits.
int32_t BestLocalBandCode(const int32_t* TK, const int8_t* CB, int b, int bands, int8_t* code);

}  // namespace zevo
