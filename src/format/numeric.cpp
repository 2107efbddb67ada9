/*
 * For logm = 7 the step is sqrt(2) * 2^5, about 45.25.
 */
#include "format/numeric.h"

#include <cmath>

namespace zevo {

double QuantisationStep(int logm) {
  const int exponent = (logm >> 1) + 2;  // floor(logm / 2) + 2
  return std::ldexp((logm & 1) ? std::sqrt(2.0) : 1.0, exponent);
}

}  // namespace zevo
