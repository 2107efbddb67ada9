// Table entries against sines and cosines worked out to 200 bits and
// rounded once, so they cannot depend on this machine's math library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "transform/dct.h"
#include "transform/precise_trig.h"
#include "transform/tables.h"

namespace zevo {
namespace {

using test::PreciseSinCos;

// About 40 entries of each length; all of them for the short ones.
size_t Stride(size_t entries) { return entries / 40 + 1; }

// The sums and differences are formed from sines and cosines already rounded to double, then
// rounded again, so the expected values must be built in the same way to match exactly.
TEST(Tables, SrfftTwiddlesAreCorrectlyRounded) {
  int checked = 0;
  for (int logm = 4; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    const SrfftTwiddleTable& t = SrfftTwiddles(logm);
    ASSERT_EQ(t.cos1.size(), n / 4 - 2);
    for (size_t k = 0; k < t.cos1.size(); k += Stride(t.cos1.size())) {
      // The table has no entry for j = 0 or j = n/8. For n = 32, k = 0, 1, 2 stand for j = 1, 2,
      // 3, and k = 3, 4, 5 for j = 5, 6, 7.
      const size_t j = k + 1 < n / 8 ? k + 1 : k + 2;
      // Dividing by a power of two is exact, so only the product with 2 pi rounds; another order
      // of operations could give a different argument.
      const SinCos one = PreciseSinCos((static_cast<double>(j) / n) * 6.283185307179586);
      const SinCos three = PreciseSinCos((static_cast<double>(3 * j) / n) * 6.283185307179586);
      EXPECT_EQ(t.cos1[k], one.cos) << "logm " << logm << " j " << j;
      EXPECT_EQ(t.negSum1[k], -(one.sin + one.cos)) << "logm " << logm << " j " << j;
      EXPECT_EQ(t.diff1[k], one.sin - one.cos) << "logm " << logm << " j " << j;
      EXPECT_EQ(t.cos3[k], three.cos) << "logm " << logm << " j " << j;
      EXPECT_EQ(t.negSum3[k], -(three.sin + three.cos)) << "logm " << logm << " j " << j;
      EXPECT_EQ(t.diff3[k], three.sin - three.cos) << "logm " << logm << " j " << j;
      ++checked;
    }
  }
  // Keeps the test from passing on an almost empty loop.
  EXPECT_GT(checked, 200);
}

TEST(Tables, DctIvRotationsAreCorrectlyRoundedAndScaled) {
  int checked = 0;
  for (int logm = 2; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm, m = n / 2;
    // One factor is always an exact power of two, so g is sqrt(2) rounded once: n = 8 gives 0.5 *
    // sqrt(8).
    const double g = std::sqrt(2.0 / n) * std::sqrt(static_cast<double>(n));
    const DctIvTable& t = DctIvTables(logm);
    ASSERT_EQ(t.postCos.size(), m);
    EXPECT_EQ(t.postCos[n / 4], 0.7071067811865476 * g);
    for (size_t i = 0; i < m; i += Stride(m)) {
      const SinCos pre = PreciseSinCos(((i + 0.25) / n) * 3.141592653589793);
      EXPECT_EQ(t.preCos[i], pre.cos) << "logm " << logm << " i " << i;
      EXPECT_EQ(t.preNegSum[i], -(pre.sin + pre.cos)) << "logm " << logm << " i " << i;
      EXPECT_EQ(t.preDiff[i], pre.sin - pre.cos) << "logm " << logm << " i " << i;
      // At i = n/4 the angle is pi/4; postCos has an entry there, checked before the loop, but
      // postNegSum and postDiff do not.
      if (i == n / 4) continue;
      const SinCos post = PreciseSinCos((static_cast<double>(i) / n) * 3.141592653589793);
      const double kappa = post.cos * g, sigma = post.sin * g;
      // Closes the gap left by n/4: for n = 16, i = 3 stays at 3 and i = 5 moves to 4.
      const size_t e = i < n / 4 ? i : i - 1;
      EXPECT_EQ(t.postCos[i], kappa) << "logm " << logm << " i " << i;
      EXPECT_EQ(t.postNegSum[e], -(sigma + kappa)) << "logm " << logm << " i " << i;
      EXPECT_EQ(t.postDiff[e], sigma - kappa) << "logm " << logm << " i " << i;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

TEST(Tables, ShortDctIvTables) {
  const DctIvTable& two = DctIvTables(1);
  // The 14-digit constants are part of what is compared: cos(pi/8) and sin(pi/8) in full double
  // precision would fail here.
  EXPECT_EQ(two.k0, 0.92387953251129 * std::sqrt(2.0));
  EXPECT_EQ(two.k1, 0.38268343236509 * std::sqrt(2.0));

  const DctIvTable& four = DctIvTables(2);
  const double g = std::sqrt(2.0 / 4) * 2.0;
  EXPECT_EQ(four.postCos[1], 0.7071067811865476 * g);
  ASSERT_EQ(four.postNegSum.size(), 1u);
  // Leaving out i = 1 leaves only i = 0, where the sine is 0 and the cosine 1, so both entries are
  // -g.
  EXPECT_EQ(four.postNegSum[0], -g);
  EXPECT_EQ(four.postDiff[0], -g);
}

}  // namespace
}  // namespace zevo
