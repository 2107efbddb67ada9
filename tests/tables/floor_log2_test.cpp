// FloorLog2 against its definition with MPFR's correctly rounded logarithms,
// over the whole domain s >= 1: on both sides of every threshold, at every
// power of two and its neighbours, and at random.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "encode/floor_log2.h"
#include "tables/table_sources.h"

namespace zevo {
namespace {

using tables::FloorLog2OfRoundedLogarithms;

TEST(FloorLog2, MatchesTheRoundedLogarithmsAroundEveryThreshold) {
  for (int k = 1; k <= 1024; ++k) {
    const double threshold = kLog2Thresholds[k];
    const double before = std::nextafter(threshold, 0.0);
    ASSERT_EQ(FloorLog2(threshold), k) << std::hexfloat << threshold;
    ASSERT_EQ(FloorLog2OfRoundedLogarithms(threshold), k) << std::hexfloat << threshold;
    ASSERT_EQ(FloorLog2(before), k - 1) << std::hexfloat << before;
    ASSERT_EQ(FloorLog2OfRoundedLogarithms(before), k - 1) << std::hexfloat << before;
  }
}

TEST(FloorLog2, MatchesTheRoundedLogarithmsAtPowersOfTwo) {
  for (int k = 0; k <= 1023; ++k) {
    const double power = std::ldexp(1.0, k);
    for (const double s : {power, std::nextafter(power, 0.0), std::nextafter(power, INFINITY)}) {
      if (s < 1.0 || std::isinf(s)) continue;
      ASSERT_EQ(FloorLog2(s), FloorLog2OfRoundedLogarithms(s)) << std::hexfloat << s;
    }
  }
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(FloorLog2(largest), FloorLog2OfRoundedLogarithms(largest));
}

// Doubles drawn uniformly by their bits between 1 and the largest, and
// within a few thousand ulps of the powers of two, where the quotient is
// least often the binary exponent.
TEST(FloorLog2, MatchesTheRoundedLogarithmsAtRandom) {
  std::mt19937_64 random(11);
  const uint64_t one = std::bit_cast<uint64_t>(1.0), largest = std::bit_cast<uint64_t>(std::numeric_limits<double>::max());
  std::uniform_int_distribution<uint64_t> anywhere(one, largest);
  std::uniform_int_distribution<int> power(1, 1023);
  std::uniform_int_distribution<int64_t> ulps(-3000, 3000);
  for (int i = 0; i < 100000; ++i) {
    const double s = std::bit_cast<double>(anywhere(random));
    ASSERT_EQ(FloorLog2(s), FloorLog2OfRoundedLogarithms(s)) << std::hexfloat << s;
    const double near = std::bit_cast<double>(std::bit_cast<uint64_t>(std::ldexp(1.0, power(random))) + ulps(random));
    ASSERT_EQ(FloorLog2(near), FloorLog2OfRoundedLogarithms(near)) << std::hexfloat << near;
  }
}

}  // namespace
}  // namespace zevo
