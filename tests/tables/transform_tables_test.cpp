// Every entry of the transform's tables against sines and cosines worked out
// to 200 bits and rounded once, at the angles as the tables define them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "precise_trig.h"
#include "transform/dct.h"
#include "transform/tables.h"

namespace zevo {
namespace {

using test::PreciseSinCos;
using test::SinCos;

// Entries follow j = 1 to n/4 - 1 without j = n/8, hence n/4 - 2 values a list. The sizes are
// asserted before the loop indexes by them.
TEST(Tables, SrfftTwiddlesAreCorrectlyRounded) {
  for (int logm = 4; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    const SrfftTwiddleTable& t = kSrfftTwiddles[logm];
    ASSERT_EQ(t.cos1.size(), n / 4 - 2);
    for (const auto* part : {&t.negSum1, &t.diff1, &t.cos3, &t.negSum3, &t.diff3}) ASSERT_EQ(part->size(), n / 4 - 2);
    for (size_t k = 0; k < t.cos1.size(); ++k) {
      // Steps over the gap at n/8: for n = 16, k = 0 gives j = 1 and k = 1 gives j = 3.
      const size_t j = k + 1 < n / 8 ? k + 1 : k + 2;
      // Dividing by a power of two is exact, so the angle is rounded once, in the product with 2
      // pi. Another order of operations could change its last bit.
      const SinCos one = PreciseSinCos((static_cast<double>(j) / n) * 6.283185307179586);
      const SinCos three = PreciseSinCos((static_cast<double>(3 * j) / n) * 6.283185307179586);
      ASSERT_EQ(t.cos1[k], one.cos) << "logm " << logm << " j " << j;
      // The sum is taken of the already rounded sine and cosine, so it carries a second rounding
      // that the table must share.
      ASSERT_EQ(t.negSum1[k], -(one.sin + one.cos)) << "logm " << logm << " j " << j;
      ASSERT_EQ(t.diff1[k], one.sin - one.cos) << "logm " << logm << " j " << j;
      ASSERT_EQ(t.cos3[k], three.cos) << "logm " << logm << " j " << j;
      ASSERT_EQ(t.negSum3[k], -(three.sin + three.cos)) << "logm " << logm << " j " << j;
      ASSERT_EQ(t.diff3[k], three.sin - three.cos) << "logm " << logm << " j " << j;
    }
  }
  for (int logm = 0; logm < 4; ++logm) EXPECT_TRUE(kSrfftTwiddles[logm].cos1.empty()) << logm;
}

TEST(Tables, DctIvRotationsAreCorrectlyRoundedAndScaled) {
  for (int logm = 2; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm, m = n / 2;
    // Close to sqrt(2), but as a product of rounded roots it may miss it by a last bit, which the
    // exact comparisons below would show.
    const double g = std::sqrt(2.0 / n) * std::sqrt(static_cast<double>(n));
    const DctIvTable& t = kDctIvTables[logm];
    ASSERT_EQ(t.preCos.size(), m);
    ASSERT_EQ(t.preNegSum.size(), m);
    ASSERT_EQ(t.preDiff.size(), m);
    ASSERT_EQ(t.postCos.size(), m);
    ASSERT_EQ(t.postNegSum.size(), m - 1);
    ASSERT_EQ(t.postDiff.size(), m - 1);
    ASSERT_EQ(t.fftPosition.size(), m);
    EXPECT_EQ(t.postCos[n / 4], 0.7071067811865476 * g);
    for (size_t i = 0; i < m; ++i) {
      const SinCos pre = PreciseSinCos(((i + 0.25) / n) * 3.141592653589793);
      ASSERT_EQ(t.preCos[i], pre.cos) << "logm " << logm << " i " << i;
      ASSERT_EQ(t.preNegSum[i], -(pre.sin + pre.cos)) << "logm " << logm << " i " << i;
      ASSERT_EQ(t.preDiff[i], pre.sin - pre.cos) << "logm " << logm << " i " << i;
      if (i == n / 4) continue;
      const SinCos post = PreciseSinCos((static_cast<double>(i) / n) * 3.141592653589793);
      // Scaling comes before adding: the entries below are sums of these rounded products, not
      // scaled sums.
      const double kappa = post.cos * g, sigma = post.sin * g;
      // The sum and difference lists have no entry for i = n/4, so later ones move down by one:
      // for n = 16, i = 3 reads entry 3 and i = 5 reads entry 4.
      const size_t e = i < n / 4 ? i : i - 1;
      ASSERT_EQ(t.postCos[i], kappa) << "logm " << logm << " i " << i;
      ASSERT_EQ(t.postNegSum[e], -(sigma + kappa)) << "logm " << logm << " i " << i;
      ASSERT_EQ(t.postDiff[e], sigma - kappa) << "logm " << logm << " i " << i;
    }
  }
}

TEST(Tables, ShortDctIvTables) {
  const DctIvTable& two = kDctIvTables[1];
  EXPECT_EQ(two.k0, 0.92387953251129 * std::sqrt(2.0));
  EXPECT_EQ(two.k1, 0.38268343236509 * std::sqrt(2.0));
  EXPECT_TRUE(two.preCos.empty());

  const DctIvTable& four = kDctIvTables[2];
  const double g = std::sqrt(2.0 / 4) * 2.0;
  EXPECT_EQ(four.postCos[1], 0.7071067811865476 * g);
  ASSERT_EQ(four.postNegSum.size(), 1u);
  // At i = 0 the sine is 0 and the cosine 1, so -(sigma + kappa) and sigma - kappa both come to
  // -g.
  EXPECT_EQ(four.postNegSum[0], -g);
  EXPECT_EQ(four.postDiff[0], -g);
}

}  // namespace
}  // namespace zevo
