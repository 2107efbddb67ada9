#include "encode/extra/moved_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "test_support.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// What the moves make of the record, every value rounded anew: its
// residual and their histogram, or that a residual leaves the limit; the
// reconstruction moved; and whether the histogram is certain: every value
// that the moves bring as close to a rounding boundary as its margin
// (0.5 less its distance from its own, less the tolerance) lies more than
// the tolerance from one after them.
struct Moved {
  bool fits = true;
  ResidualHistogram h;
  bool certain = true;
  std::vector<double> rebuilt;
  std::vector<int16_t> residual;
};

Moved EveryValue(const std::vector<double>& rebuilt, const CoefficientDelta& delta, const int16_t* samples) {
  const int n = static_cast<int>(rebuilt.size());
  std::vector<uint32_t> positions(n);
  for (int t = 0; t < n; ++t) positions[t] = static_cast<uint32_t>(t);
  std::vector<double> change(n);
  delta.Sum(positions.data(), n, change.data());
  Moved moved;
  moved.rebuilt.resize(n);
  moved.residual.resize(n);
  for (int t = 0; t < n; ++t) {
    const double before = rebuilt[t], after = before + change[t];
    const double margin = 0.5 - std::abs(before - RoundHalfAway(before)) - MovedRounding::kTolerance;
    if (std::abs(change[t]) >= margin && !(std::abs(after - RoundHalfAway(after)) < 0.5 - MovedRounding::kTolerance)) {
      moved.certain = false;
    }
    const int r = RoundHalfAway(after) - samples[t];
    moved.fits = moved.fits && std::abs(r) <= kMaxResidual;
    moved.rebuilt[t] = after;
    moved.residual[t] = static_cast<int16_t>(r);
  }
  if (moved.fits) moved.h = CountResiduals(moved.residual.data(), n);
  return moved;
}

// Only the values near a rounding boundary are looked at: every copy's
// histogram and certainty still match those from every value, for moves
// large and small (their bound from under one bucket to beyond all of
// them, some taking a residual beyond the limit, one beyond 2^28) and
// values at, near and far from the boundaries and the limit; and the moves
// of a certain histogram, applied, give every value's residual and the
// moved reconstruction bit for bit, from which the next moves start.
TEST(MovedRounding, EveryCopyMatchesEveryValueRoundedAnew) {
  const std::vector<std::vector<std::pair<int, int32_t>>> trials = {
      {{-1, 1}},         {{0, -1}}, {{-2, 1}, {-2 + 3, -1}}, {{5, 2}, {9, -3}, {-7, 1}}, {{1, 40}}, {{3, 1}, {4, 1}},
      {{2, INT32_MAX}}, {{-1, -1}}, {{6, 1}, {7, 1}, {8, -1}, {9, 1}, {10, -1}, {11, 1}, {12, -1}, {13, 1}}};
  for (const int logm : {7, 9, 12}) {
    const int n = 1 << logm;
    std::mt19937 random(11);
    std::vector<double> rebuilt(n);
    std::vector<int16_t> samples(n), residual(n);
    std::uniform_real_distribution<double> value(-40, 40);
    for (int t = 0; t < n; ++t) {
      // Every fourth value exactly half way, or a hair from it; two at the
      // limit.
      rebuilt[t] = t % 4 == 0 ? std::round(value(random)) + 0.5 - (t % 8 == 0 ? 1e-12 : 0) : value(random);
      samples[t] = static_cast<int16_t>(std::lround(rebuilt[t] / 2) + (t % 3) - 1);
      if (t == 1 || t == n / 2 + 1) samples[t] = static_cast<int16_t>(RoundHalfAway(rebuilt[t]) - (t == 1 ? 31 : -31));
      residual[t] = static_cast<int16_t>(RoundHalfAway(rebuilt[t]) - samples[t]);
    }
    for (CpuLevel level : test::CopyLevels(MovedRounding::HistogramCopies())) {
      const MovedRounding::HistogramFunction histogram = MovedRounding::HistogramCopies().At(level);
      const MovedRounding::ApplyFunction apply = MovedRounding::ApplyCopies().At(level);
      MovedRounding rounding;
      std::vector<double> held = rebuilt, taken = rebuilt;
      std::vector<int16_t> current = residual;
      rounding.Take(taken, n);
      ResidualHistogram before = CountResiduals(current.data(), n);
      for (size_t trial = 0; trial < trials.size(); ++trial) {
        const std::string where = std::string(CpuLevelName(level)) + " logm " + std::to_string(logm) + " trial " +
                                  std::to_string(trial);
        CoefficientDelta delta(logm);
        for (const auto& [j, change] : trials[trial]) delta.Add(j < 0 ? n + j : j, change);
        const Moved plain = EveryValue(held, delta, samples.data());
        ResidualHistogram fast = before;
        ASSERT_EQ(histogram(rounding, delta, samples.data(), current.data(), fast), plain.fits) << where;
        const ResidualHistogram& expected = plain.fits ? plain.h : before;  // else it stays as it was
        for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(fast.counts[v], expected.counts[v]) << where;
        ASSERT_EQ(fast.largest, expected.largest) << where;
        ASSERT_EQ(fast.nonzero, expected.nonzero) << where;
        if (!plain.fits) continue;
        ASSERT_EQ(rounding.Certain(), plain.certain) << where;
        if (!plain.certain) continue;
        apply(rounding, delta, current.data());
        ASSERT_EQ(current, plain.residual) << where;
        for (int t = 0; t < n; ++t) {
          ASSERT_EQ(std::bit_cast<uint64_t>(rounding.Reconstruction()[t]), std::bit_cast<uint64_t>(plain.rebuilt[t]))
              << where << " t " << t;
        }
        held = plain.rebuilt;
        before = fast;
      }
    }
  }
}

// Moves kept from certain histograms (Apply) keep the residual that of an
// exact reconstruction of the moved coefficients, and the reconstruction
// held within a hair of the exact one, over many moves in a row, through
// each copy.
TEST(MovedRounding, AppliedMovesStayExact) {
  for (CpuLevel level : test::CopyLevels(MovedRounding::HistogramCopies())) {
    const MovedRounding::HistogramFunction histogram = MovedRounding::HistogramCopies().At(level);
    const MovedRounding::ApplyFunction apply = MovedRounding::ApplyCopies().At(level);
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
        const std::string where = std::string(CpuLevelName(level)) + " logm " + std::to_string(logm) + ", trial " +
                                  std::to_string(trial);
        CoefficientDelta delta(logm);
        const int j = index(random), change = trial % 2 == 0 ? 1 : -1;
        delta.Add(j, change);
        ResidualHistogram moved = h;
        if (!histogram(rounding, delta, samples.data(), residual.data(), moved) || !rounding.Certain()) continue;
        ++certain;
        apply(rounding, delta, residual.data());
        TK[j] += change;
        h = moved;
        std::vector<double> temp(n);
        ComputeResiduals(samples.data(), TK.data(), logm, temp.data(), dct, exact.data());
        ASSERT_EQ(residual, exact) << where;
        const ResidualHistogram counted = CountResiduals(exact.data(), n);
        for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(h.counts[v], counted.counts[v]) << where;
        ReconstructBlock(TK.data(), logm, temp.data(), dct);
        for (int t = 0; t < n; ++t) ASSERT_NEAR(rounding.Reconstruction()[t], temp[t], 1e-9) << where;
      }
      EXPECT_GT(certain, 150) << CpuLevelName(level) << " logm " << logm;
    }
  }
}

// A value that the moves leave within the tolerance of a rounding boundary
// makes the histogram uncertain, in each copy.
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
    for (CpuLevel level : test::CopyLevels(MovedRounding::HistogramCopies())) {
      MovedRounding rounding;
      std::vector<double> taken = rebuilt;
      rounding.Take(taken, n);
      ResidualHistogram h = CountResiduals(residual.data(), n);
      ASSERT_TRUE(MovedRounding::HistogramCopies().At(level)(rounding, delta, samples.data(), residual.data(), h));
      EXPECT_EQ(rounding.Certain(), gap > MovedRounding::kTolerance) << CpuLevelName(level) << " gap " << gap;
    }
  }
}

}  // namespace
}  // namespace zevo
