// Plain O(N^2) transforms in long double, the yardstick for the fast ones.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace zevo::test {

using LongVector = std::vector<long double>;

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// cos(pi m / (2 nn)) for m = 0 .. 4 nn - 1: every angle below is such a
// multiple, so the quadratic loops need no trigonometry of their own.
inline LongVector CosTable(size_t nn) {
  LongVector table(4 * nn);
  for (size_t m = 0; m < table.size(); ++m) table[m] = std::cos(kPiL * m / (2 * nn));
  return table;
}

// X[k] = sum z[n] e^(-2 pi i n k / N), as (re, im).
inline void ReferenceDft(const std::vector<double>& re, const std::vector<double>& im, LongVector& outRe,
                         LongVector& outIm) {
  const size_t n = re.size();
  const LongVector c = CosTable(n);  // cos(2 pi m / N) = c[4m], sin = cos(2 pi m / N - pi/2)
  outRe.assign(n, 0);
  outIm.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) {
      const size_t m = j * k % n;
      const long double cosine = c[4 * m], sine = c[(4 * m + 3 * n) % (4 * n)];
      outRe[k] += re[j] * cosine + im[j] * sine;
      outIm[k] += im[j] * cosine - re[j] * sine;
    }
  }
}

// sqrt(2) sum x[n] cos(pi/N (n + 1/2)(k + 1/2)).
inline LongVector ReferenceDctIv(const std::vector<double>& x) {
  const size_t n = x.size();
  const LongVector c = CosTable(4 * n);  // cos(pi m / (8N))
  LongVector out(n, 0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) out[k] += x[j] * c[(2 * j + 1) * (2 * k + 1) * 2 % (16 * n)];
    out[k] *= std::sqrt(2.0L);
  }
  return out;
}

// The codec's DCT-II: X[0] = sum x, X[k] = sqrt(2) sum x[n] cos(pi k (n + 1/2) / N).
inline LongVector ReferenceDct(const std::vector<double>& x) {
  const size_t n = x.size();
  const LongVector c = CosTable(n);  // cos(pi m / (2N))
  LongVector out(n, 0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) out[k] += x[j] * c[k * (2 * j + 1) % (4 * n)];
    if (k > 0) out[k] *= std::sqrt(2.0L);
  }
  return out;
}

// Its inverse: x[n] = (X[0] + sqrt(2) sum X[k] cos(pi k (n + 1/2) / N)) / N.
inline LongVector ReferenceIdct(const std::vector<double>& coefficients) {
  const size_t n = coefficients.size();
  const LongVector c = CosTable(n);
  LongVector out(n, 0);
  for (size_t j = 0; j < n; ++j) {
    long double sum = 0;
    for (size_t k = 1; k < n; ++k) sum += coefficients[k] * c[k * (2 * j + 1) % (4 * n)];
    out[j] = (coefficients[0] + std::sqrt(2.0L) * sum) / n;
  }
  return out;
}

// Largest deviation relative to the largest reference value.
inline double RelativeError(const std::vector<double>& got, const LongVector& want) {
  long double worst = 0, scale = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    worst = std::max(worst, std::fabs(got[i] - want[i]));
    scale = std::max(scale, std::fabs(want[i]));
  }
  return static_cast<double>(scale > 0 ? worst / scale : worst);
}

inline std::vector<double> RandomVector(size_t n, unsigned seed, double low = -32768, double high = 32767) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> v(n);
  for (double& x : v) x = value(random);
  return v;
}

}  // namespace zevo::test
