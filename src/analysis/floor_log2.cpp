#include "analysis/floor_log2.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "transform/mpfr_scope.h"

namespace zevo {
namespace {

// Far wider than any error of the quotient (a few ulps), far narrower than
// the spacing of the values that real bands produce.
constexpr double kMargin = 1e-9;

double CorrectlyRoundedLog(double x) {
  const MpfrScope scope;
  mpfr_t value;
  // 53 bits is a double's precision, so both conversions are exact and only mpfr_log rounds.
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);
  mpfr_log(value, value, MPFR_RNDN);
  const double result = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

}  // namespace

// s >= 1 and finite: a normal double, so its exponent field is the binary
// exponent and, set to that of 1, gives the mantissa in [1, 2), as ilogb
// and ldexp would without their calls.
int FloorLog2(double s) {
  const uint64_t bits = std::bit_cast<uint64_t>(s);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const double mantissa = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1023} << 52);
  // Just above 1 the logarithm is positive, so only powers from 2 on are
  // ambiguous from above; from below, every power is.
  const bool nearBelow = 2.0 - mantissa < 2.0 * kMargin;
  const bool nearAbove = exponent > 0 && mantissa - 1.0 < kMargin;
  if (!nearBelow && !nearAbove) return exponent;
  return static_cast<int>(std::floor(CorrectlyRoundedLog(s) / CorrectlyRoundedLog(2.0)));
}

}  // namespace zevo
