/*
 * Pins the code that ChooseBandCode picks for a band and its length in bits, then checks the
 * length functions and FloorLog2 by themselves. Band builds sparse input and Choose gathers both
 * results, so the expected codes and lengths can be worked out by hand. FloorLog2 is instead
 * compared with a reference built on MPFR logarithms, around powers of two and at random values.
 */
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/floor_log2.h"
#include "analysis/quantise.h"

namespace zevo {
namespace {

std::vector<int32_t> Band(std::initializer_list<std::pair<int, int32_t>> nonzero) {
  std::vector<int32_t> band(kBandSize, 0);
  for (const auto& [index, value] : nonzero) band[index] = value;
  return band;
}

// code is -3 for a band of zeros, -2 for the ternary pair code, -1 for the plain ternary code, and
// from 0 up the Rice parameter.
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
         // Each pair gets one nonzero value, where pairing loses most: p = 16 * 4 = 64 against a =
         // 16 * 1 + 16 * 2 = 48.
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
  // 1000 folds to 2000 and -1000 to 1999, so k = 10 takes 1 + 1 + 10 bits. k = 11 would take 12 as
  // well and win the tie, so expecting 10 also pins that the search ends at k0 + 1.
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
  // Three pairs, each with a nonzero value, at 4 bits a pair.
  EXPECT_EQ(TernaryPairCodeLength(values.data(), 6), 12);
}

// The reference: floor of the quotient of correctly rounded logarithms.
int ReferenceFloorLog2(double s) {
  mpfr_t a, b;
  mpfr_inits2(53, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, s, MPFR_RNDN);
  mpfr_log(a, a, MPFR_RNDN);
  mpfr_set_ui(b, 2, MPFR_RNDN);
  mpfr_log(b, b, MPFR_RNDN);
  // At 53 bits the conversions to double are exact, so only the division rounds again. Just below
  // a power of two the logarithm can round to that of the power itself, giving k rather than k -
  // 1, and FloorLog2 must match that.
  const double quotient = mpfr_get_d(a, MPFR_RNDN) / mpfr_get_d(b, MPFR_RNDN);
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
  return static_cast<int>(std::floor(quotient));
}

TEST(FloorLog2, PowersOfTwoAndTheirNeighboursMatchCorrectlyRoundedLogarithms) {
  EXPECT_EQ(FloorLog2(1.0), 0);
  for (int k = 1; k <= 15; ++k) {
    const double power = std::ldexp(1.0, k);
    for (const double s : {std::nextafter(power, 0.0), power, std::nextafter(power, 2 * power)}) {
      EXPECT_EQ(FloorLog2(s), ReferenceFloorLog2(s)) << s;
    }
  }
}

TEST(FloorLog2, AgreesWithCorrectlyRoundedLogarithmsElsewhere) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> exponent(0.0, 21.0);
  for (int i = 0; i < 20000; ++i) {
    // Uniform exponents spread the values evenly over the octaves from 1 to 2^21; uniform values
    // would mostly land in the top ones.
    const double s = std::exp2(exponent(random));
    ASSERT_EQ(FloorLog2(s), ReferenceFloorLog2(s)) << s;
  }
}

}  // namespace
}  // namespace zevo
