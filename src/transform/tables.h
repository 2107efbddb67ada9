// The per-length tables of the FFT and of the DCT-IV kernel: constants,
// worked out by the compiler from correctly rounded sines and cosines
// (transform/sin_cos_values.h) combined in double as written in tables.cpp,
// so they are the same on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "transform/dct.h"

namespace zevo {

// SRFFT twiddles for logm 4..12: entry k belongs to the k-th j of
// 1 .. N/4 - 1 without j = N/8, a = (j / N) * 2pi, a3 = (3j / N) * 2pi.
struct SrfftTwiddleTable {
  std::span<const double> cos1, negSum1, diff1;  // cos a, -(sin a + cos a), sin a - cos a
  std::span<const double> cos3, negSum3, diff3;  // the same for a3
};

// DCT-IV rotations for logm 2..12 with the scale s = sqrt(N) folded into
// the post-rotation (g = sqrt(2 / N) * s); for logm 1 only k0 and k1.
struct DctIvTable {
  double k0 = 0, k1 = 0;
  std::span<const double> preCos, preNegSum, preDiff;     // a_i = ((i + 0.25) / N) * pi
  std::span<const double> postCos, postNegSum, postDiff;  // b_i = (i / N) * pi, times g
  std::span<const uint16_t> fftPosition;  // where SRFFT leaves X[i]: the (logm - 1)-bit reversal of i
};

// Indexed by logm; the lengths without a table have empty ones.
extern const std::array<SrfftTwiddleTable, kMaxTransformLogm + 1> kSrfftTwiddles;
extern const std::array<DctIvTable, kMaxTransformLogm + 1> kDctIvTables;

}  // namespace zevo
