/*
 * Checks FDCTIV2 against a long double reference, against the closed form at length 2, and against
 * its own inverse property, with scratch arrays of half the longest length serving every shorter
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// Length 2 rests on cos pi/8 and sin pi/8 to 14 digits, hence its looser bound.
TEST(Fdctiv2, MatchesReferenceForEveryLength) {
  std::vector<double> re(size_t{1} << (kMaxTransformLogm - 1)), im(re.size());
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    std::vector<double> v = test::RandomVector(size_t{1} << logm, 100 + logm);
    const test::LongVector want = test::ReferenceDctIv(v);
    FDCTIV2(v.data(), logm, re.data(), im.data());
    EXPECT_LT(test::RelativeError(v, want), logm == 1 ? 1e-14 : 2e-15) << "logm " << logm;
  }
}

TEST(Fdctiv2, LengthTwoUsesTheFixedDecimals) {
  std::vector<double> re(1), im(1);
  const double a = 3.0, b = -7.0;
  double v[] = {a, b};
  FDCTIV2(v, 1, re.data(), im.data());
  const double k0 = 0.92387953251129 * std::sqrt(2.0), k1 = 0.38268343236509 * std::sqrt(2.0);
  // Compared bit for bit, so the products and their order matter: with a = 3 and b = -7 the two
  // terms nearly cancel, to about 0.13.
  EXPECT_EQ(v[0], k1 * b + k0 * a);
  EXPECT_EQ(v[1], k1 * a - b * k0);
}

// The transform is its own inverse up to a factor N. At length 2 its matrix is (k0, k1; k1, -k0),
// whose square is k0² + k1² = 2 times the identity, to the digits of the constants.
TEST(Fdctiv2, AppliedTwiceMultipliesByN) {
  std::vector<double> re(size_t{1} << (kMaxTransformLogm - 1)), im(re.size());
  for (int logm = 1; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    const std::vector<double> x = test::RandomVector(n, 200 + logm);
    std::vector<double> v = x;
    FDCTIV2(v.data(), logm, re.data(), im.data());
    FDCTIV2(v.data(), logm, re.data(), im.data());
    test::LongVector want(x.begin(), x.end());
    for (long double& value : want) value *= n;
    EXPECT_LT(test::RelativeError(v, want), logm == 1 ? 1e-14 : 2e-15) << "logm " << logm;
  }
}

}  // namespace
}  // namespace zevo
