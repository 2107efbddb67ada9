// The decoder's reconstruction of a transform record, which the encoder
// repeats to form the residual: both sides call these, so they get the same
// doubles and the same integers (docs/format.md, "Reconstruction").
#pragma once

#include <cstdint>

#include "common/cpu.h"
#include "transform/dct.h"

namespace zevo {

// Temp = the inverse transform of TK * step, before rounding (2^logm
// doubles).
void ReconstructBlock(const int32_t* TK, int logm, double* Temp, DctWorkspace& workspace);

// out[i] = the low 16 bits of RoundHalfAway(Temp[i]) minus other[i], modulo
// 2^16, for n values: the encoder's residual (other: the samples) and the
// decoder's samples (other: the residuals).
void RoundedMinus(const double* Temp, const int16_t* other, int n, int16_t* out);
// Its copies for each processor level (common/cpu.h), which RoundedMinus
// chooses among; tests run each.
using RoundedMinusFunction = decltype(&RoundedMinus);
const CpuCopies<RoundedMinusFunction>& RoundedMinusCopies();

}  // namespace zevo
