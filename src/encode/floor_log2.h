// floor(ln(s) / ln(2)) for the Rice parameter of a band, the same on every
// machine: the C library's log may differ in its last bit between builds
// and CPUs, which near a power of two moves the quotient across an integer.
#pragma once

#include <bit>
#include <cstdint>

namespace zevo {

// Near a power of two: floor(a / b) with a and b the correctly rounded
// doubles of ln(s) and ln(2) and the division in double.
int FloorLog2OfLogarithms(double s);

// s >= 1 and finite. Equals FloorLog2OfLogarithms(s). Away from the powers
// of two that is the binary exponent; inline, as it runs once per band.
inline int FloorLog2(double s) {
  // Far wider than any error of the quotient (a few ulps), far narrower
  // than the spacing of the values that real bands produce.
  constexpr double kMargin = 1e-9;
  // A normal double: its exponent field is the binary exponent and, set to
  // that of 1, gives the mantissa in [1, 2).
  const uint64_t bits = std::bit_cast<uint64_t>(s);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const double mantissa = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1023} << 52);
  // Just above 1 the logarithm is positive, so only powers from 2 on are
  // ambiguous from above; from below, every power is.
  const bool nearBelow = 2.0 - mantissa < 2.0 * kMargin;
  const bool nearAbove = exponent > 0 && mantissa - 1.0 < kMargin;
  if (!nearBelow && !nearAbove) return exponent;
  return FloorLog2OfLogarithms(s);
}

}  // namespace zevo
