// The coded size of a record's residual section in closed form. The
// adaptive model starts every count at 1 and never halves within a record
// (2M + 1 + 4096 stays below the coder's limit), so its code length is
// log2 of (K + n - 1)! / (K - 1)! / prod c_s! for K symbols with counts c_s,
// whatever their order; the fixed model's is the sum of -log2 p_s. The
// arithmetic coder comes within a few bits of both. All in integers, so
// the encoder's decisions are the same on every machine.
#pragma once

#include <cstdint>

#include "common/cpu.h"
#include "format/format.h"

namespace zevo {

// The histogram of a record's residuals: counts[v + kMaxResidual] for
// v = -31..31.
constexpr int kHistogramSize = 2 * kMaxResidual + 1;

struct ResidualHistogram {
  int32_t counts[kHistogramSize] = {};
  int largest = 0;  // magnitude; above 31 when some residual was
  int nonzero = 0;
};

// Counts the residuals; magnitudes beyond 31 only raise largest.
ResidualHistogram CountResiduals(const int16_t* residuals, int n);
// Its copies for each processor level (common/cpu.h), which CountResiduals
// chooses among; tests run each.
using CountResidualsFunction = decltype(&CountResiduals);
const CpuCopies<CountResidualsFunction>& CountResidualsCopies();

// Code length in 1/65536 bits.
int64_t AdaptiveCodeLength(const ResidualHistogram& histogram);
int64_t FixedCodeLength(const ResidualHistogram& histogram);  // largest >= 3
// The smaller of the two (the fixed one only where largest >= 3).
int64_t CheapestCodeLength(const ResidualHistogram& histogram);

struct ResidualSection {
  bool adaptive = true;
  int32_t bytes = 0;  // the range byte and the arithmetic-coded section
};

// The smaller of the two models (the fixed one needs largest >= 3).
ResidualSection CheapestResidualSection(const ResidualHistogram& histogram);

// log2(v) in 1/65536 bits for 1 <= v <= 2^20, from integer arithmetic.
int64_t FixedLog2(uint32_t v);

}  // namespace zevo
