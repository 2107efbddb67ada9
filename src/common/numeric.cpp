/*
 * Rounds a double to a saturated 32-bit integer and builds a step size from logm, both as
 * stateless functions.
 */
#include "common/numeric.h"

#include <cmath>

namespace zevo {

int32_t RoundHalfAway(double x) {
  // Negated so that NaN, which fails every comparison, returns here before the cast.
  if (!(x > -2147483648.5)) return INT32_MIN;  // also NaN
  if (!(x < 2147483647.5)) return INT32_MAX;
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  double rounded = whole;
  if (fraction >= 0.5) {
    rounded += 1.0;
  } else if (fraction <= -0.5) {
    rounded -= 1.0;
  }
  return static_cast<int32_t>(rounded);
}

double QuantisationStep(int logm) {
  const int exponent = (logm >> 1) + 2;  // floor(logm / 2) + 2
  // logm 7 gives exponent 5, so sqrt(2) * 32, about 45.25.
  return std::ldexp((logm & 1) ? std::sqrt(2.0) : 1.0, exponent);
}

}  // namespace zevo
