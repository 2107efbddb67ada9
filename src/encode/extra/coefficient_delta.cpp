#include "encode/extra/coefficient_delta.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/lanes.h"
#include "format/format.h"
#include "format/numeric.h"
#include "transform/sin_cos_values.h"

namespace zevo {

namespace {

// cos(pi m / (4N)) for m = 0 .. 8N - 1 (a full period), N = 2^logm, from
// the longest length's quarter wave, correctly rounded: m / (8N) is the same
// double as (m 2^(kMaxLogm - logm)) / (8 2^kMaxLogm), so each value is the
// one for N alone.
std::vector<double> Period(int logm) {
  static_assert(std::size(kQuarterWaveCos) == 2 * (1 << kMaxLogm) + 1, "the longest length's quarter wave");
  const int n = 1 << logm, quarter = 2 * n, shift = kMaxLogm - logm;
  std::vector<double> period(8 * static_cast<size_t>(n));
  for (int m = 0; m < 8 * n; ++m) {
    // cos is even about 0 and pi and odd about pi / 2.
    int r = m >= 4 * n ? 8 * n - m : m;  // angle 0 .. pi
    period[m] = r > quarter ? -kQuarterWaveCos[(4 * n - r) << shift] : kQuarterWaveCos[r << shift];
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

CoefficientDelta::CoefficientDelta(int logm)
    : logm_(logm), period_(Periods(logm).data()), mask_(8u * (1u << logm) - 1) {}

void CoefficientDelta::Add(int j, int32_t change) {
  const int n = 1 << logm_;
  // The transform is orthonormal once the step is divided out; its DC
  // basis function is sqrt(1/2) times the others' height.
  const double height = j == 0 ? QuantisationStep(logm_) / n : QuantisationStep(logm_) * std::sqrt(2.0) / n;
  amplitude_[count_] = static_cast<double>(change) * height;
  first_[count_] = 2u * static_cast<unsigned>(j);  // (2t + 1) 2j mod 8N at t = 0
  stride_[count_] = 4u * static_cast<unsigned>(j);
  ++count_;
}

void CoefficientDelta::SumLoop(const uint32_t* positions, int count, double* delta) const {
  if (count_ == 0) {
    std::fill(delta, delta + count, 0.0);
    return;
  }
  // The first move's terms start the sums, as 0 + term would (but for the
  // sign of a zero, which no rounding sees). Four positions at a time, their
  // table entries gathered, then one by one: each lane's product and sum as
  // a lone double's.
  const double* period = period_;  // not reloaded after each store
  const unsigned mask = mask_;
  for (int k = 0; k < count_; ++k) {
    const double amplitude = amplitude_[k];
    const unsigned first = first_[k], stride = stride_[k];
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      Uint32Quad at;
      std::memcpy(&at, positions + i, sizeof at);
      at = (first + stride * at) & mask;
      const Quad terms = amplitude * Quad{period[at[0]], period[at[1]], period[at[2]], period[at[3]]};
      Quad sums = terms;
      if (k > 0) {
        std::memcpy(&sums, delta + i, sizeof sums);
        sums += terms;
      }
      std::memcpy(delta + i, &sums, sizeof sums);
    }
    for (; i < count; ++i) {
      const double term = amplitude * period[(first + stride * positions[i]) & mask];
      delta[i] = k == 0 ? term : delta[i] + term;
    }
  }
}

void CoefficientDelta::Sum(const uint32_t* positions, int count, double* delta) const {
  CopiesUpTo<CpuLevel::kAvx2, &CoefficientDelta::SumLoop>::Run(*this, positions, count, delta);
}

const CpuCopies<CoefficientDelta::SumFunction>& CoefficientDelta::SumCopies() {
  return CopiesUpTo<CpuLevel::kAvx2, &CoefficientDelta::SumLoop>::kTable;
}

double CoefficientDelta::Bound() const {
  // Every cosine is at most 1 in magnitude, and the products and sums of
  // Sum round at most kMostMoves times by 2^-53 each: 2^-30 covers them.
  double sum = 0;
  for (int k = 0; k < count_; ++k) sum += std::abs(amplitude_[k]);
  return sum * (1 + 0x1p-30);
}

}  // namespace zevo
