/*
 * Compares rounding results and quantisation steps with fixed values, without any tolerance.
 */
#include "format/numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zevo {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZeroSmallerFractionsTowardIt) {
  // 0.49999999999999994 is the largest double below a half: adding 0.5 and truncating would give
  // 1. Values beyond 32 bits saturate.
  const struct {
    double x;
    int32_t expected;
  } cases[] = {{0.5, 1},   {-0.5, -1}, {2.5, 3},   {-2.5, -3},  {0.49999999999999994, 0},
               {1.4, 1},   {-1.4, -1}, {1.6, 2},   {-1.6, -2},  {0.0, 0},
               {-0.0, 0},  {3e9, INT32_MAX}, {-3e9, INT32_MIN}, {NAN, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.x), c.expected) << c.x;
}

TEST(QuantisationStep, MatchesTheTabulatedDoublesExactly) {
  // The step is 4 * sqrt(2^logm), so 8 gives 4 * 16 = 64.
  EXPECT_EQ(QuantisationStep(7), 45.254833995939045);
  EXPECT_EQ(QuantisationStep(8), 64.0);
  EXPECT_EQ(QuantisationStep(9), 90.50966799187809);
  EXPECT_EQ(QuantisationStep(10), 128.0);
  EXPECT_EQ(QuantisationStep(11), 181.01933598375618);
  EXPECT_EQ(QuantisationStep(12), 256.0);
}

}  // namespace
}  // namespace zevo
