#include "encode/extra/moved_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "transform/dct.h"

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
    if (std::abs(r) > kMaxResidual) return false;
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

// Moves kept from certain histograms (Apply) keep the residual that of an
// exact reconstruction of the moved coefficients, and the reconstruction
// held within a hair of the exact one, over many moves in a row.
TEST(MovedRounding, AppliedMovesStayExact) {
  std::mt19937 random(5);
  for (const int logm : {9, 12}) {
    const int n = 1 << logm;
    std::vector<int32_t> TK(n);
    std::uniform_int_distribution<int32_t> value(-60, 60), index(0, n - 1), step(-1, 1);
    for (int32_t& k : TK) k = value(random) / (1 + static_cast<int>(&k - TK.data()) / 16);
    std::vector<double> rebuilt(n);
    DctWorkspace dct;
    ReconstructBlock(TK.data(), logm, rebuilt.data(), dct);
    std::vector<int16_t> samples(n), residual(n), exact(n);
    for (int t = 0; t < n; ++t) samples[t] = static_cast<int16_t>(RoundHalfAway(rebuilt[t]) + step(random));
    RoundedMinus(rebuilt.data(), samples.data(), n, residual.data());
    MovedRounding rounding;
    rounding.Take(rebuilt, n);
    ResidualHistogram h = CountResiduals(residual.data(), n);
    int certain = 0;
    for (int trial = 0; trial < 200; ++trial) {
      CoefficientDelta delta(logm);
      const int j = index(random), change = trial % 2 == 0 ? 1 : -1;
      delta.Add(j, change);
      ResidualHistogram moved = h;
      if (!rounding.Histogram(delta, samples.data(), residual.data(), moved) || !rounding.Certain()) continue;
      ++certain;
      rounding.Apply(delta, residual.data());
      TK[j] += change;
      h = moved;
      std::vector<double> temp(n);
      ComputeResiduals(samples.data(), TK.data(), logm, temp.data(), dct, exact.data());
      ASSERT_EQ(residual, exact) << "logm " << logm << ", trial " << trial;
      const ResidualHistogram counted = CountResiduals(exact.data(), n);
      for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(h.counts[v], counted.counts[v]);
      ReconstructBlock(TK.data(), logm, temp.data(), dct);
      for (int t = 0; t < n; ++t) ASSERT_NEAR(rounding.Reconstruction()[t], temp[t], 1e-9);
    }
    EXPECT_GT(certain, 150) << "logm " << logm;
  }
}

// A value that the moves leave within the tolerance of a rounding boundary
// makes the histogram uncertain.
TEST(MovedRounding, AValueNearABoundaryAfterTheMovesIsUncertain) {
  constexpr int logm = 8, n = 1 << logm;
  CoefficientDelta delta(logm);
  delta.Add(3, 1);
  std::vector<uint32_t> positions(n);
  for (int t = 0; t < n; ++t) positions[t] = static_cast<uint32_t>(t);
  std::vector<double> change(n), rebuilt(n);
  delta.Sum(positions.data(), n, change.data());
  std::vector<int16_t> samples(n, 0), residual(n);
  for (const double gap : {1e-9, 1e-3}) {
    for (int t = 0; t < n; ++t) rebuilt[t] = 0.25 * (t % 2) - change[t];
    rebuilt[17] = 2.5 - gap - change[17];  // 2.5 - gap after the move
    for (int t = 0; t < n; ++t) residual[t] = static_cast<int16_t>(RoundHalfAway(rebuilt[t]));
    MovedRounding rounding;
    std::vector<double> taken = rebuilt;
    rounding.Take(taken, n);
    ResidualHistogram h = CountResiduals(residual.data(), n);
    ASSERT_TRUE(rounding.Histogram(delta, samples.data(), residual.data(), h));
    EXPECT_EQ(rounding.Certain(), gap > MovedRounding::kTolerance) << "gap " << gap;
  }
}

}  // namespace
}  // namespace zevo
