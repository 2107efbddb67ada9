#include "encode/extra/coefficient_delta.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "test_support.h"
#include "transform/dct.h"
#include "transform/sin_cos_values.h"

namespace zevo {
namespace {

// The summed basis functions match the decoder's reconstruction of the
// moved coefficients (to rounding), for the lowest, a middle and the highest
// coefficient of every block length.
TEST(CoefficientDelta, MatchesTheInverseTransform) {
  DctWorkspace workspace;
  for (int logm = 7; logm <= 12; ++logm) {
    const int n = 1 << logm;
    std::vector<int32_t> TK(n, 0);
    TK[0] = 3;
    TK[n / 2 + 5] = -2;
    TK[n - 1] = 1;
    std::vector<double> rebuilt(n);
    ReconstructBlock(TK.data(), logm, rebuilt.data(), workspace);
    CoefficientDelta delta(logm);
    delta.Add(0, 3);
    delta.Add(n / 2 + 5, -2);
    delta.Add(n - 1, 1);
    std::vector<uint32_t> positions(n);
    for (int t = 0; t < n; ++t) positions[t] = static_cast<uint32_t>(t);
    std::vector<double> change(n);
    delta.Sum(positions.data(), n, change.data());
    for (int t = 0; t < n; ++t) {
      ASSERT_NEAR(change[t], rebuilt[t], 1e-9) << "logm " << logm << " t " << t;
      ASSERT_LE(std::abs(change[t]), delta.Bound());
    }
  }
}

struct Move {
  int j;
  int32_t change;
};

// cos(pi m / (4N)), N = 2^logm, from the longest length's correctly rounded
// quarter wave: the angle in its units, brought into 0 .. pi / 2 by the
// cosine's symmetries.
double PlainCosine(uint64_t m, int logm) {
  constexpr uint64_t kQuarter = 2 << kMaxLogm, kHalf = 2 * kQuarter, kPeriod = 2 * kHalf;
  uint64_t angle = (m << (kMaxLogm - logm)) % kPeriod;
  if (angle > kHalf) angle = kPeriod - angle;
  return angle > kQuarter ? -kQuarterWaveCos[kHalf - angle] : kQuarterWaveCos[angle];
}

// Each position's change summed move after move, one term at a time.
std::vector<double> PlainSum(const std::vector<Move>& moves, int logm, const std::vector<uint32_t>& positions) {
  const int n = 1 << logm;
  std::vector<double> delta(positions.size(), 0.0);
  for (size_t k = 0; k < moves.size(); ++k) {
    const Move& move = moves[k];
    const double height = move.j == 0 ? QuantisationStep(logm) / n : QuantisationStep(logm) * std::sqrt(2.0) / n;
    const double amplitude = static_cast<double>(move.change) * height;
    for (size_t i = 0; i < positions.size(); ++i) {
      const double term = amplitude * PlainCosine((2 * uint64_t{positions[i]} + 1) * 2 * move.j, logm);
      delta[i] = k == 0 ? term : delta[i] + term;
    }
  }
  return delta;
}

// Every copy against the plain sums: no moves to the most, coefficients at
// both ends and between, large changes, every count up to a few vectors
// (each copy's tail) and whole blocks, positions in and out of order.
TEST(CoefficientDelta, EveryCopySumsAsThePlainLoop) {
  const struct {
    const char* what;
    int moves;
    int32_t largestChange;
    bool ends;  // the first and the last coefficient among them
  } cases[] = {{"no moves", 0, 1, false},   {"one", 1, 1, false},     {"the ends", 2, 1, true},
               {"a few", 3, 2, false},      {"large changes", 4, 60, true}, {"the most", CoefficientDelta::kMostMoves, 3, true}};
  std::mt19937 random(29);
  for (const auto& c : cases) {
    for (int logm = kMinLogm; logm <= kMaxLogm; ++logm) {
      const int n = 1 << logm;
      for (int trial = 0; trial < 16; ++trial) {
        std::vector<Move> moves;
        std::uniform_int_distribution<int32_t> change(-c.largestChange, c.largestChange);
        for (int k = 0; k < c.moves; ++k) {
          const int j = c.ends && k < 2 ? (k == 0 ? 0 : n - 1) : static_cast<int>(random() % n);
          const int32_t by = change(random);
          moves.push_back({j, by == 0 ? 1 : by});
        }
        CoefficientDelta delta(logm);
        for (const Move& move : moves) delta.Add(move.j, move.change);
        const int count = trial < 12 ? trial : trial == 12 ? n : static_cast<int>(random() % n);
        std::vector<uint32_t> positions(count);
        for (int i = 0; i < count; ++i) {
          positions[i] = trial == 12 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(random() % n);
        }
        if (count > 1) positions[count / 2] = static_cast<uint32_t>(n - 1);
        const std::vector<double> plain = PlainSum(moves, logm, positions);
        for (CpuLevel level : test::CopyLevels(CoefficientDelta::SumCopies())) {
          std::vector<double> sums(count, 12345.0);
          CoefficientDelta::SumCopies().At(level)(delta, positions.data(), count, sums.data());
          for (int i = 0; i < count; ++i) {
            ASSERT_EQ(std::bit_cast<uint64_t>(sums[i]), std::bit_cast<uint64_t>(plain[i]))
                << CpuLevelName(level) << " " << c.what << " logm " << logm << " count " << count << " t "
                << positions[i] << ": " << sums[i] << " against " << plain[i];
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zevo
