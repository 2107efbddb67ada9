/*
 * Rebuilds samples from integer coefficients with an inverse DCT whose trig source, rotation form
 * and rounding are chosen by rules_. Unrounded scales the coefficients and runs InverseCore, which
 * hands the odd-indexed half of each level to DctIv; that in turn runs Srfft between two passes of
 * rotations. Looked-up angles share one memo per object. The order of floating-point operations
 * matters throughout, since a change of one ulp can flip a rounded sample.
 */
#include "boundary/plain_reconstruction.h"

#include <cmath>
#include <cstddef>

#include "tables/precise_trig.h"

namespace zevo::test {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kSqrtTwo = 1.4142135623730951;

// Equals 4 * sqrt(2^logm): 64 for logm 8, and 32 * sqrt(2) for logm 7, where the integer division
// drops the odd half power.
double Step(int logm) {
  const double power = std::ldexp(1.0, logm / 2 + 2);
  return logm % 2 == 1 ? power * kSqrtTwo : power;
}

// Reverses the low K bits: with K = 3, 1 becomes 4 and 6 becomes 3.
size_t BitReversed(size_t j, int K) {
  size_t r = 0;
  for (int b = 0; b < K; ++b) r |= ((j >> b) & 1) << (K - 1 - b);
  return r;
}

}  // namespace

SineCosine CorrectlyRoundedSinCos(double angle) {
  const auto value = PreciseSinCos(angle);
  return {value.sin, value.cos};
}

SineCosine LibrarySinCos(double angle) { return {std::sin(angle), std::cos(angle)}; }

SineCosine PlainReconstruction::Trig(double angle) {
  const auto found = memo_.find(angle);
  if (found != memo_.end()) return found->second;
  return memo_[angle] = rules_.trig(angle);
}

// Both forms turn (r, i) into (r cos + i sin, i cos - r sin) in exact arithmetic but round
// differently. In the second, newI must be taken before r is overwritten.
void PlainReconstruction::Rotate(double& r, double& i, double cos, double sin) const {
  if (rules_.fourMultiplyRotation) {
    const double newR = r * cos + i * sin;
    i = i * cos - r * sin;
    r = newR;
    return;
  }
  const double negSum = -(sin + cos), diff = sin - cos;
  const double t = (i + r) * cos;
  const double newI = negSum * r + t;
  r = diff * i + t;
  i = newI;
}

// In-place split-radix FFT of 2^K points that leaves its output in bit-reversed order: the first
// half holds the even outputs, the last two quarters outputs 4k+1 and 4k+3.
void PlainReconstruction::Srfft(double* re, double* im, int K) {
  const size_t n = size_t{1} << K;
  if (K == 0) return;
  if (K == 1) {
    const double r0 = re[0], i0 = im[0];
    re[0] = r0 + re[1];
    re[1] = r0 - re[1];
    im[0] = i0 + im[1];
    im[1] = i0 - im[1];
    return;
  }
  const size_t n2 = n / 2, n4 = n / 4, n8 = n / 8;
  for (size_t i = 0; i < n2; ++i) {
    const double r = re[i], u = im[i];
    re[i] = r + re[i + n2];
    re[i + n2] = r - re[i + n2];
    im[i] = u + im[i + n2];
    im[i + n2] = u - im[i + n2];
  }
  for (size_t j = 0; j < n4; ++j) {
    const size_t p = n2 + j, q = n2 + n4 + j;
    const double rp = re[p], ip = im[p], rq = re[q], iq = im[q];
    re[p] = rp + iq;
    im[p] = ip - rq;
    re[q] = rp - iq;
    im[q] = ip + rq;
  }
  for (size_t j = 1; j < n4; ++j) {
    const size_t p = n2 + j, q = n2 + n4 + j;
    // Here the angles are pi/4 and 3pi/4, whose sine and cosine have equal magnitude, so one
    // multiplication per output replaces Rotate.
    if (K >= 3 && j == n8) {
      const double rp = re[p], ip = im[p], rq = re[q], iq = im[q];
      re[p] = (ip + rp) * kSqrtHalf;
      im[p] = (ip - rp) * kSqrtHalf;
      re[q] = (iq - rq) * kSqrtHalf;
      im[q] = (iq + rq) * (-kSqrtHalf);
      continue;
    }
    // Dividing by the power of two first is exact, so only the product rounds. Another order could
    // give a different double, which the exact angle comparison in WithLibraryErrors would miss.
    const SineCosine one = Trig((static_cast<double>(j) / n) * kTwoPi);
    const SineCosine three = Trig((static_cast<double>(3 * j) / n) * kTwoPi);
    Rotate(re[p], im[p], one.cos, one.sin);
    Rotate(re[q], im[q], three.cos, three.sin);
  }
  Srfft(re, im, K - 1);
  Srfft(re + n2, im + n2, K - 2);
  Srfft(re + n2 + n4, im + n2 + n4, K - 2);
}

PlainReconstruction::Vector PlainReconstruction::DctIv(const Vector& x) {
  const size_t n = x.size();
  Vector X(n);
  if (n == 2) {
    const double k0 = 0.92387953251129 * std::sqrt(2.0), k1 = 0.38268343236509 * std::sqrt(2.0);
    X[0] = k1 * x[1] + k0 * x[0];
    X[1] = k1 * x[0] - x[1] * k0;
    return X;
  }
  const size_t M = n / 2, Q = n / 4;
  int K = 0;
  while ((size_t{1} << K) < M) ++K;
  const double g = std::sqrt(2.0 / static_cast<double>(n)) * std::sqrt(static_cast<double>(n));
  Vector re(M), im(M);
  for (size_t k = 0; k < M; ++k) {
    // Pairs inputs from both ends into M complex values: for n = 8, (x0, x7), (x2, x5), (x4, x3),
    // (x6, x1).
    re[k] = x[2 * k];
    im[k] = x[n - 1 - 2 * k];
    const SineCosine a = Trig(((k + 0.25) / static_cast<double>(n)) * kPi);
    Rotate(re[k], im[k], a.cos, a.sin);
  }
  Srfft(re.data(), im.data(), K);
  for (size_t i = 0; i < M; ++i) {
    const size_t at = BitReversed(i, K);
    double r = re[at], u = im[at];
    // At i = Q the angle is pi/4, so the constant stands in for a lookup.
    if (i == Q) {
      const double h = kSqrtHalf * g;
      const double newR = (u + r) * h;
      u = (u - r) * h;
      r = newR;
    } else {
      const SineCosine b = Trig((static_cast<double>(i) / static_cast<double>(n)) * kPi);
      Rotate(r, u, b.cos * g, b.sin * g);
    }
    X[2 * i] = r;
    X[n - 1 - 2 * i] = -u;
  }
  return X;
}

// Needs a power-of-two length of at least 2. Each level halves the even part until two values
// remain, then mirrors: s + d fills the front, s - d the back.
PlainReconstruction::Vector PlainReconstruction::InverseCore(const Vector& C) {
  const size_t n = C.size();
  if (n == 2) return {C[0] + C[1], C[0] - C[1]};
  Vector even(n / 2), odd(n / 2);
  for (size_t i = 0; i < n / 2; ++i) {
    even[i] = C[2 * i];
    odd[i] = C[2 * i + 1];
  }
  const Vector d = DctIv(odd);
  const Vector s = InverseCore(even);
  Vector y(n);
  for (size_t i = 0; i < n / 2; ++i) {
    y[i] = s[i] + d[i];
    y[n - 1 - i] = s[i] - d[i];
  }
  return y;
}

// A lone TK[0] of 10 at logm 8 becomes 10 * 64 / 256 = 2.5 in every sample, an exact tie.
std::vector<double> PlainReconstruction::Unrounded(const std::vector<int32_t>& TK, int logm) {
  const double step = Step(logm);
  Vector X(TK.size());
  for (size_t i = 0; i < TK.size(); ++i) X[i] = static_cast<double>(TK[i]) * step;
  Vector y = InverseCore(X);
  const double scale = 1.0 / std::ldexp(1.0, logm);
  for (double& v : y) v = v * scale;
  return y;
}

int32_t PlainReconstruction::Round(double x) const {
  // The negated comparison also catches NaN. Past both checks, the truncated value and its
  // neighbour chosen below fit in int32_t.
  if (!(x > -2147483648.5)) return INT32_MIN;
  if (!(x < 2147483647.5)) return INT32_MAX;
  if (rules_.rounding == Rounding::kHalfUp) return static_cast<int32_t>(std::floor(x + 0.5));
  const double w = std::trunc(x);
  const double f = x - w;
  const auto whole = static_cast<int32_t>(w);
  // On ties, 2.5 gives 3 away from zero and 2 to even; -2.5 gives -3 and -2. Testing against 0
  // matters because whole % 2 is -1 for negative odd values.
  const bool awayOnATie = rules_.rounding == Rounding::kHalfAway || whole % 2 != 0;
  if (f > 0.5 || (f == 0.5 && awayOnATie)) return whole + 1;
  if (f < -0.5 || (f == -0.5 && awayOnATie)) return whole - 1;
  return whole;
}

std::vector<int16_t> PlainReconstruction::Samples(const std::vector<int32_t>& TK, const std::vector<int16_t>& residuals,
                                                   int logm) {
  const std::vector<double> x = Unrounded(TK, logm);
  std::vector<int16_t> samples(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // Subtraction wraps modulo 2^16: a rounded 32768 with residual 1 gives 32767. residuals must
    // hold at least as many entries as TK.
    const auto rec = static_cast<uint16_t>(static_cast<uint32_t>(Round(x[i])));
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(rec - static_cast<uint16_t>(residuals[i])));
  }
  return samples;
}

}  // namespace zevo::test
