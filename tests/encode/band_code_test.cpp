#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encode/floor_log2.h"
#include "encode/quantise.h"
#include "format/format.h"

namespace zevo {
namespace {

std::vector<int32_t> Band(std::initializer_list<std::pair<int, int32_t>> nonzero) {
  std::vector<int32_t> band(kBandSize, 0);
  for (const auto& [index, value] : nonzero) band[index] = value;
  return band;
}

struct Choice {
  int8_t code;
  int32_t length;
};

Choice Choose(const std::vector<int32_t>& band) {
  Choice choice{};
  choice.length = ChooseBandCode(band.data(), static_cast<int>(band.size()), &choice.code);
  return choice;
}

TEST(ChooseBandCode, TernaryBandsTakeThePairCodeOnlyWhenItSavesFourBits) {
  const struct {
    const char* name;
    std::vector<int32_t> band;
    int8_t code;
    int32_t length;
  } cases[] = {
      {"zeros", Band({}), -3, 0},
      {"one 1", Band({{31, 1}}), -2, 19},
      {"four 1s in separate pairs", Band({{0, 1}, {2, -1}, {4, 1}, {6, 1}}), -2, 28},
      {"16 values over 16 pairs", [] {
         std::vector<int32_t> b(kBandSize, 0);
         for (int i = 0; i < kBandSize; i += 2) b[i] = i % 4 ? 1 : -1;
         return b;
       }(), -1, 48},
      // Four full pairs and four single values: a = 44, p = 40 = a - 4.
      {"pair code saving exactly 4 bits",
       Band({{0, 1}, {1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, -1}, {6, 1}, {7, 1}, {8, 1}, {11, -1}, {12, 1}, {15, 1}}),
       -2, 40},
      // Five full pairs and four single values: a = 46, p = 43 = a - 3.
      {"pair code saving 3 bits",
       Band({{0, 1}, {1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, -1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {11, -1}, {12, 1},
             {15, 1}, {17, 1}}),
       -1, 46},
  };
  for (const auto& c : cases) {
    const Choice choice = Choose(c.band);
    EXPECT_EQ(choice.code, c.code) << c.name;
    EXPECT_EQ(choice.length, c.length) << c.name;
  }
}

TEST(ChooseBandCode, SmallDeviationUsesRiceZero) {
  // s is about 0.35, raised to 1: r0 = 5 + 31 = 36, r1 = 4 + 31 * 2 = 66.
  const Choice choice = Choose(Band({{7, 2}}));
  EXPECT_EQ(choice.code, 0);
  EXPECT_EQ(choice.length, 36);
}

TEST(ChooseBandCode, RiceTieGoesToTheLargerParameter) {
  // 16 twos and 16 zeros: variance 1, k0 = 0; k = 0 costs 5 and 1 bits per
  // value, k = 1 costs 4 and 2, so r0 = r1 = 96.
  std::vector<int32_t> band(kBandSize, 0);
  for (int i = 0; i < kBandSize; i += 2) band[i] = 2;
  const Choice choice = Choose(band);
  EXPECT_EQ(choice.code, 1);
  EXPECT_EQ(choice.length, 96);
}

TEST(ChooseBandCode, RiceParameterFollowsTheDeviation) {
  // Values +-1000: s = 1000, k0 = 9 (13 bits a value), k0 + 1 = 10 (12 bits).
  std::vector<int32_t> band(kBandSize);
  for (int i = 0; i < kBandSize; ++i) band[i] = i % 2 ? 1000 : -1000;
  const Choice choice = Choose(band);
  EXPECT_EQ(choice.code, 10);
  EXPECT_EQ(choice.length, 32 * 12);
}

TEST(CodeLengths, CountTheBitsOfEachCode) {
  const std::vector<int32_t> values = {0, -1, 1, -2, 2, 5, -6};
  // fold: 0 1 2 3 4 10 11.
  EXPECT_EQ(RiceCodeLength(values.data(), 7, 0), 1 + 2 + 3 + 4 + 5 + 11 + 12);
  EXPECT_EQ(RiceCodeLength(values.data(), 7, 3), 7 * 4 + 1 + 1);
  // fold(-v): 0 2 1 4 3 9 12.
  EXPECT_EQ(NegatedRiceCodeLength(values.data(), 7, 0), 1 + 3 + 2 + 5 + 4 + 10 + 13);
  EXPECT_EQ(TernaryCodeLength(values.data(), 3), 5);
  EXPECT_EQ(TernaryPairCodeLength(values.data(), 6), 12);
}

// The exact sum of doubles as hi + lo, hi the nearest double (TwoSum).
struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
  void Add(double x) {
    const double sum = hi + x;
    const double virtualX = sum - hi;
    const double error = (hi - (sum - virtualX)) + (x - virtualX);
    hi = sum;
    lo += error;
    const double renormalised = hi + lo;
    lo -= renormalised - hi;
    hi = renormalised;
  }
};

// ln 2 = 0.69314718055994530941723212145817656807550013436..., as the
// nearest double and the nearest double to the rest.
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kLn2Rest = 0x1.abc9e3b39803fp-56;

// floor(a / b), a and b the correctly rounded doubles of ln(2^k (1 + x)) and
// ln 2, for |x| <= 2^-52, computed apart from MPFR: ln(2^k (1 + x)) =
// k ln 2 + x - x^2 / 2 + ..., summed to about 106 bits, then rounded once
// (the sum must not lie within its error of a halfway point).
int FloorLog2NearPower(int k, double x) {
  DoubleDouble sum;
  for (int i = 0; i < k; ++i) sum.Add(kLn2);
  for (int i = 0; i < k; ++i) sum.Add(kLn2Rest);
  sum.Add(x);
  sum.Add(-x * x / 2);
  const double a = sum.hi;
  if (a != 0.0) {
    const double halfUlp = (std::nextafter(a, 2 * a) - a) / 2;
    EXPECT_GT(std::fabs(std::fabs(sum.lo) - halfUlp), 0x1p-100) << "the rounding of ln is too close to call";
  }
  return static_cast<int>(std::floor(a / kLn2));
}

TEST(FloorLog2, PowersOfTwoAndTheirNeighboursMatchCorrectlyRoundedLogarithms) {
  EXPECT_EQ(FloorLog2(1.0), 0);
  EXPECT_EQ(FloorLog2(std::nextafter(1.0, 2.0)), 0);
  int notTheExponent = 0;
  for (int k = 1; k <= 31; ++k) {
    const double power = std::ldexp(1.0, k);
    const struct {
      double s;
      double x;
    } cases[] = {{std::nextafter(power, 0.0), -0x1p-53}, {power, 0.0}, {std::nextafter(power, 2 * power), 0x1p-52}};
    for (const auto& c : cases) {
      EXPECT_EQ(FloorLog2(c.s), FloorLog2NearPower(k, c.x)) << c.s;
      notTheExponent += FloorLog2NearPower(k, c.x) != std::ilogb(c.s);
    }
  }
  // Just below most powers the rounded logarithms give k, not the exponent
  // k - 1: the reason for taking the logarithms there.
  EXPECT_GT(notTheExponent, 0);
}

TEST(FloorLog2, FollowsTheExponentNearPowers) {
  // Near 2^k (1 + d) the quotient is k + 1.44 d to within about 1e-14, so
  // its floor is k for d > 0 and k - 1 for d < 0, from far off down to a few
  // hundred ulps (the thresholds lie closer to the powers still).
  for (int k = 1; k <= 31; ++k) {
    for (const double d : {1e-13, 1e-11, 5e-10, 1e-9, 2e-9, 3e-9, 1e-8, 1e-6}) {
      const double power = std::ldexp(1.0, k);
      EXPECT_EQ(FloorLog2(power * (1 + d)), k) << "2^" << k << " (1 + " << d << ")";
      EXPECT_EQ(FloorLog2(power * (1 - d)), k - 1) << "2^" << k << " (1 - " << d << ")";
    }
  }
}

TEST(FloorLog2, EqualsTheExponentAwayFromPowers) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> exponent(0.0, 21.0);
  for (int i = 0; i < 20000; ++i) {
    const double s = std::exp2(exponent(random));
    const int e = std::ilogb(s);
    const double mantissa = std::ldexp(s, -e);
    if (mantissa - 1.0 < 1e-6 || 2.0 - mantissa < 1e-6) continue;  // the tests above
    ASSERT_EQ(FloorLog2(s), e) << s;
  }
}

}  // namespace
}  // namespace zevo
