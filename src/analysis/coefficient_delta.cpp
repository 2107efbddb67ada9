#include "analysis/coefficient_delta.h"

#include <array>
#include <vector>
#include <cmath>
#include <numbers>

#include "common/numeric.h"
#include "transform/exact_trig.h"

namespace zevo {

namespace {

constexpr int kMinLogm = 7, kMaxLogm = 12;

// cos(pi m / (4N)) for m = 0 .. 8N - 1 (a full period), N = 2^logm, from
// correctly rounded values of the first quarter wave.
std::vector<double> Period(int logm) {
  const int n = 1 << logm, quarter = 2 * n;
  std::vector<double> firstQuarter(quarter + 1);
  for (int m = 0; m <= quarter; ++m) {
    firstQuarter[m] = ExactSinCos(static_cast<double>(m) / (8 * n) * (2 * std::numbers::pi)).cos;
  }
  std::vector<double> period(8 * static_cast<size_t>(n));
  for (int m = 0; m < 8 * n; ++m) {
    // cos is even about 0 and pi and odd about pi / 2.
    int r = m >= 4 * n ? 8 * n - m : m;  // angle 0 .. pi
    period[m] = r > quarter ? -firstQuarter[4 * n - r] : firstQuarter[r];
  }
  return period;
}

const std::vector<double>& Periods(int logm) {
  static const auto tables = [] {
    std::array<std::vector<double>, kMaxLogm - kMinLogm + 1> t;
    for (int l = kMinLogm; l <= kMaxLogm; ++l) t[l - kMinLogm] = Period(l);
    return t;
  }();
  return tables[logm - kMinLogm];
}

}  // namespace

void AddCoefficientDelta(int logm, int j, int32_t change, double* delta) {
  const double* period = Periods(logm).data();
  const int n = 1 << logm;
  const unsigned mask = 8u * n - 1;
  // The transform is orthonormal once the step is divided out; its DC
  // basis function is sqrt(1/2) times the others' height.
  const double height = j == 0 ? QuantisationStep(logm) / n : QuantisationStep(logm) * std::sqrt(2.0) / n;
  const double amplitude = static_cast<double>(change) * height;
  const unsigned stride = 4u * static_cast<unsigned>(j);
  unsigned m = 2u * static_cast<unsigned>(j);  // (2t + 1) 2j mod 8N at t = 0
  for (int t = 0; t < n; ++t) {
    delta[t] += amplitude * period[m & mask];
    m += stride;
  }
}

}  // namespace zevo
