#include "transform/exact_trig.h"

#include <mpfr.h>

#include "transform/mpfr_scope.h"

namespace zevo {

SinCos ExactSinCos(double x) {
  // At the double's own precision MPFR rounds the true values once, to
  // nearest; a double argument fits exactly.
  const MpfrScope scope;
  mpfr_t arg, sine, cosine;
  mpfr_inits2(53, arg, sine, cosine, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(arg, x, MPFR_RNDN);
  mpfr_sin_cos(sine, cosine, arg, MPFR_RNDN);
  const SinCos result{mpfr_get_d(sine, MPFR_RNDN), mpfr_get_d(cosine, MPFR_RNDN)};
  mpfr_clears(arg, sine, cosine, static_cast<mpfr_ptr>(nullptr));
  return result;
}

}  // namespace zevo
