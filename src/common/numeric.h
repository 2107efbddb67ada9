// Numeric helpers that the encoder and the decoder must compute identically.
#pragma once

#include <cstdint>

namespace zevo {

// Nearest integer, an exact half going away from zero. The fraction is
// x minus x truncated, which is exact, so there is no tolerance. Values
// beyond the 32-bit range (only a damaged stream produces them) saturate.
int32_t RoundHalfAway(double x);

// 4 * sqrt(2^logm) = 2^(logm/2 + 2), formed exactly (a power of two, or
// sqrt(2) scaled by one) so that no math library can change its last bit.
double QuantisationStep(int logm);

}  // namespace zevo
