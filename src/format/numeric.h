// Numeric helpers that the encoder and the decoder must compute identically.
#pragma once

#include <bit>
#include <cstdint>

namespace zevo {

// Nearest integer, an exact half going away from zero. The fraction is
// x minus x truncated, which is exact, so there is no tolerance. Values
// beyond the 32-bit range (only a damaged stream produces them) saturate.
// Inline: it runs once per coefficient and once per reconstructed sample.
inline int32_t RoundHalfAway(double x) {
  if (!(x > -2147483648.5)) return INT32_MIN;  // also NaN
  if (!(x < 2147483647.5)) return INT32_MAX;
  const int64_t whole = static_cast<int64_t>(x);  // truncates toward zero
  const double fraction = x - static_cast<double>(whole);
  return static_cast<int32_t>(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

// RoundHalfAway for |x| < 2^30: with w = trunc(x) and f = x - w,
// trunc(2x) = 2w + trunc(2f), and trunc(2f) is the +-1 of a fraction of at
// least one half. Unlike the saturating form it vectorises.
inline int32_t RoundInRange(double x) { return static_cast<int32_t>(x + x) - static_cast<int32_t>(x); }

// Bits 32 to 62 of a double: they order non-negative doubles as their
// values do, apart from ties.
inline uint32_t HighMagnitudeBits(double x) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32) & 0x7FFFFFFFu;
}

// Whether every |x[i]| is below bound, judged by the high words only:
// stricter than the bound, and it vectorises. NaN fails it.
inline bool MagnitudesBelow(const double* x, int n, double bound) {
  const uint32_t limit = HighMagnitudeBits(bound);
  uint32_t outside = 0;
  for (int i = 0; i < n; ++i) outside |= HighMagnitudeBits(x[i]) >= limit;
  return outside == 0;
}

// 4 * sqrt(2^logm) = 2^(logm/2 + 2), formed exactly (a power of two, or
// sqrt(2) scaled by one) so that no math library can change its last bit.
double QuantisationStep(int logm);

}  // namespace zevo
