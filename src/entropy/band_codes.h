// The five band codes of the coefficient section: -3 zero band, -2 ternary
// pair, -1 ternary, 0 Rice with k = 0, k >= 1 Rice with an inverted sign bit.
#pragma once

#include <cstdint>

#include "common/cpu.h"
#include "entropy/bit_io.h"

namespace zevo {

// fold(v): 0, -1, 1, -2, 2 -> 0, 1, 2, 3, 4.
// Without branches: 2v, or its bits inverted (2(-v - 1) + 1) for v < 0.
inline uint32_t Fold(int32_t v) {
  return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

void WriteBandValues(BitWriter& writer, const int32_t* values, int k, int count);
// Parameters that the encoder never writes (below -3, above 31) and values
// that do not fit 32 bits end the run with a message.
void ReadBandValues(BitReader& reader, int32_t* values, int k, int count);

// Their copies for each processor level (common/cpu.h), which the calls
// above choose among; tests run each.
using WriteBandValuesFunction = decltype(&WriteBandValues);
using ReadBandValuesFunction = decltype(&ReadBandValues);
const CpuCopies<WriteBandValuesFunction>& WriteBandValuesCopies();
const CpuCopies<ReadBandValuesFunction>& ReadBandValuesCopies();

}  // namespace zevo
