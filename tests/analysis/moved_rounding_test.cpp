#include "analysis/moved_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "common/numeric.h"

namespace zevo {
namespace {

// What the moves make of the residual, every value rounded anew.
bool EveryValue(const std::vector<double>& rebuilt, const CoefficientDelta& delta, const int16_t* samples,
                ResidualHistogram& h) {
  const int n = static_cast<int>(rebuilt.size());
  std::vector<uint32_t> positions(n);
  for (int t = 0; t < n; ++t) positions[t] = static_cast<uint32_t>(t);
  std::vector<double> change(n);
  delta.Sum(positions.data(), n, change.data());
  std::vector<int16_t> moved(n);
  for (int t = 0; t < n; ++t) {
    const int r = RoundHalfAway(rebuilt[t] + change[t]) - samples[t];
    if (std::abs(r) > kMaxResidualMagnitude) return false;
    moved[t] = static_cast<int16_t>(r);
  }
  h = CountResiduals(moved.data(), n);
  return true;
}

// Only the values near a rounding boundary are looked at: the histogram
// still matches the one from every value, for moves large and small
// (their bound from under one bucket to beyond all of them, some taking a
// residual beyond the limit) and values at, near and far from the
// boundaries.
TEST(MovedRounding, MatchesEveryValueRoundedAnew) {
  std::mt19937 random(11);
  for (const int logm : {7, 9, 12}) {
    const int n = 1 << logm;
    std::vector<double> rebuilt(n);
    std::vector<int16_t> samples(n), residual(n);
    std::uniform_real_distribution<double> value(-40, 40);
    for (int t = 0; t < n; ++t) {
      // Every fourth value exactly half way, or a hair from it.
      rebuilt[t] = t % 4 == 0 ? std::round(value(random)) + 0.5 - (t % 8 == 0 ? 1e-12 : 0) : value(random);
      samples[t] = static_cast<int16_t>(std::lround(rebuilt[t] / 2) + (t % 3) - 1);
      residual[t] = static_cast<int16_t>(RoundHalfAway(rebuilt[t]) - samples[t]);
    }
    MovedRounding rounding;
    std::vector<double> taken = rebuilt;
    rounding.Take(taken, n);
    const ResidualHistogram before = CountResiduals(residual.data(), n);
    for (const std::vector<std::pair<int, int32_t>>& moves :
         std::vector<std::vector<std::pair<int, int32_t>>>{
             {{n - 1, 1}}, {{0, -1}}, {{n / 2, 1}, {n / 2 + 3, -1}}, {{5, 2}, {9, -3}, {n - 7, 1}}, {{1, 40}}}) {
      CoefficientDelta delta(logm);
      for (const auto& [j, change] : moves) delta.Add(j, change);
      ResidualHistogram fast = before, full;
      const bool fits = rounding.Histogram(delta, samples.data(), residual.data(), fast);
      ASSERT_EQ(fits, EveryValue(rebuilt, delta, samples.data(), full)) << "logm " << logm;
      if (!fits) {  // the histogram stays as it was
        for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(fast.counts[v], before.counts[v]) << "logm " << logm;
        continue;
      }
      for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(fast.counts[v], full.counts[v]) << "logm " << logm;
      EXPECT_EQ(fast.largest, full.largest);
      EXPECT_EQ(fast.nonzero, full.nonzero);
    }
  }
}

}  // namespace
}  // namespace zevo
