// floor(ln(s) / ln(2)) for the Rice parameter of a band, the same on every
// machine: ln(s) and ln(2) rounded correctly to double, the division in
// double. The C library's log may differ in its last bit between builds and
// CPUs, which near a power of two moves the quotient across an integer.
#pragma once

#include <bit>
#include <cstdint>

#include "encode/log2_thresholds.h"

namespace zevo {

// s >= 1 and finite. The quotient grows with s and reaches k at
// kLog2Thresholds[k], which lies in (2^(k - 1), 2^k]: so for s in
// [2^e, 2^(e + 1)) it is e, or e + 1 from the next threshold on.
inline int FloorLog2(double s) {
  const int exponent = static_cast<int>(std::bit_cast<uint64_t>(s) >> 52) - 1023;
  return exponent + (s >= kLog2Thresholds[exponent + 1] ? 1 : 0);
}

}  // namespace zevo
