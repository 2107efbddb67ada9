// Sines and cosines worked out to 200 bits and rounded once: a yardstick for
// the tables apart from the generator's own rounding at 53 bits, and from
// this machine's math library.
#pragma once

#include <mpfr.h>

namespace zevo::test {

struct SinCos {
  double sin;
  double cos;
};

inline SinCos PreciseSinCos(double x) {
  mpfr_t arg, value;
  mpfr_init2(arg, 200);
  mpfr_init2(value, 200);
  mpfr_set_d(arg, x, MPFR_RNDN);
  mpfr_sin(value, arg, MPFR_RNDN);
  const double sine = mpfr_get_d(value, MPFR_RNDN);
  mpfr_cos(value, arg, MPFR_RNDN);
  const double cosine = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(arg);
  mpfr_clear(value);
  return {sine, cosine};
}

}  // namespace zevo::test
