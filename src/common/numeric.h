// Numeric helpers that the encoder and the decoder must compute identically.
#pragma once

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

// 4 * sqrt(2^logm) = 2^(logm/2 + 2), formed exactly (a power of two, or
// sqrt(2) scaled by one) so that no math library can change its last bit.
double QuantisationStep(int logm);

}  // namespace zevo
