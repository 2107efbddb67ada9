/*
 * Works out floor(ln(s) / ln(2)) through MPFR, with values held at a double's 53 bits so that
 * reading them back does not round a second time.
 */
#include "encode/floor_log2.h"

#include <mpfr.h>

#include <cmath>

#include "transform/mpfr_scope.h"

namespace zevo {
namespace {

double CorrectlyRoundedLog(double x) {
  const MpfrScope scope;
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);
  mpfr_log(value, value, MPFR_RNDN);
  const double result = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

}  // namespace

int FloorLog2OfLogarithms(double s) {
  return static_cast<int>(std::floor(CorrectlyRoundedLog(s) / CorrectlyRoundedLog(2.0)));
}

}  // namespace zevo
