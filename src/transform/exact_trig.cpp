#include "transform/exact_trig.h"

#include <mpfr.h>

#include <array>
#include <cmath>

#include "transform/mpfr_scope.h"

namespace zevo {
namespace {

// A double-double: the unevaluated sum hi + lo, |lo| at most half an ulp
// of hi. Each operation below is exact up to a few units of 2^-104
// relative (Dekker's and Knuth's error-free products and sums; they need
// doubles rounded to nearest and no fused multiply-add, as everywhere here).
struct Dd {
  double hi;
  double lo;
};

constexpr Dd TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

constexpr Dd QuickTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

constexpr Dd Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

constexpr Dd TwoProduct(double a, double b) {
  const double p = a * b;
  const Dd x = Split(a), y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr Dd Add(Dd a, Dd b) {
  Dd s = TwoSum(a.hi, b.hi);
  const Dd t = TwoSum(a.lo, b.lo);
  s = QuickTwoSum(s.hi, s.lo + t.hi);
  return QuickTwoSum(s.hi, s.lo + t.lo);
}

constexpr Dd Multiply(Dd a, Dd b) {
  const Dd p = TwoProduct(a.hi, b.hi);
  return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Dd DivideByInteger(Dd a, double d) {  // d a small integer
  const double q = a.hi / d;
  const Dd p = TwoProduct(q, d);
  return QuickTwoSum(q, (((a.hi - p.hi) - p.lo) + a.lo) / d);
}

constexpr Dd Negated(Dd a) { return {-a.hi, -a.lo}; }

// pi/2 to about 160 bits.
constexpr double kHalfPi[3] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110};

// 1 / k! for the Taylor series, worked out in double-double at compile
// time (the compiler's arithmetic on doubles rounds as at run time).
constexpr int kTerms = 25;
constexpr auto kInverseFactorials = [] {
  std::array<Dd, kTerms> c{};
  c[0] = {1.0, 0.0};
  for (int k = 1; k < kTerms; ++k) c[k] = DivideByInteger(c[k - 1], k);
  return c;
}();

// The sums of (-r2)^i / (2i)! and of (-r2)^i / (2i + 1)! for terms below
// kTerms, by Horner's rule from the highest: the first term left out is
// below 2^-85 for |r| <= pi/4 + 2^-20. Both in one loop, whose two chains
// of dependent operations the processor then overlaps.
struct Series {
  Dd even, odd;
};
static_assert(kTerms % 2 == 1, "the even series has the highest term");

Series EvenAndOddSeries(Dd r2) {
  Series s{kInverseFactorials[kTerms - 1], kInverseFactorials[kTerms - 2]};
  for (int k = kTerms - 3; k >= 0; k -= 2) {
    s.even = Add(kInverseFactorials[k], Negated(Multiply(r2, s.even)));
    if (k > 0) s.odd = Add(kInverseFactorials[k - 1], Negated(Multiply(r2, s.odd)));
  }
  return s;
}

// The double nearest to v when every value within bound of v.hi + v.lo
// rounds to the same double; false when one might not (v near a midpoint).
bool RoundUnambiguously(Dd v, double bound, double& result) {
  const double a = std::fabs(v.hi);
  const double l = v.hi < 0 ? -v.lo : v.lo;
  const double up = std::nextafter(a, INFINITY) - a, down = a - std::nextafter(a, 0.0);
  if (!(l + bound < 0.5 * up && l - bound > -0.5 * down)) return false;
  result = v.hi;
  return true;
}

// sin x and cos x of 0 <= x < 8 from r = x - k pi/2 in double-double and
// Taylor series. The error of either value is below 2^-84 of it
// (reduction at most about 2^-100 absolute against |r| >= 2^-14; series and
// operations about 2^-85); the bound used, 2^-64, leaves a wide margin.
// False (nothing decided) near a multiple of pi/2 and near a midpoint.
bool FastSinCos(double x, SinCos& result) {
  if (!(x >= 0.0 && x < 8.0)) return false;
  const double k = std::nearbyint(x / kHalfPi[0]);
  const Dd p = TwoProduct(k, kHalfPi[0]);
  const Dd q = TwoProduct(k, kHalfPi[1]);
  Dd r = Add(TwoSum(x, -p.hi), Negated({p.lo, 0.0}));
  r = Add(r, Negated(q));
  r = Add(r, {-k * kHalfPi[2], 0.0});
  if (!(std::fabs(r.hi) >= 0x1p-14 && std::fabs(r.hi) <= 0.7853981633974483 + 0x1p-20)) return false;
  const Series series = EvenAndOddSeries(Multiply(r, r));
  const Dd sine = Multiply(r, series.odd);
  const Dd cosine = series.even;
  const int quadrant = static_cast<int>(k) & 3;
  const Dd s = quadrant == 0 ? sine : quadrant == 1 ? cosine : quadrant == 2 ? Negated(sine) : Negated(cosine);
  const Dd c = quadrant == 0 ? cosine : quadrant == 1 ? Negated(sine) : quadrant == 2 ? Negated(cosine) : sine;
  constexpr double kRelativeBound = 0x1p-64;
  return RoundUnambiguously(s, kRelativeBound * std::fabs(s.hi), result.sin) &&
         RoundUnambiguously(c, kRelativeBound * std::fabs(c.hi), result.cos);
}

SinCos MpfrSinCos(double x) {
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

}  // namespace

// The tables' thousands of entries cost milliseconds through MPFR at every
// start; the double-double path decides nearly all of them, MPFR the rest.
SinCos ExactSinCos(double x) {
  SinCos result;
  if (FastSinCos(x, result)) return result;
  return MpfrSinCos(x);
}

}  // namespace zevo
