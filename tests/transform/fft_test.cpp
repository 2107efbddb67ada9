/*
 * Holds the complex transforms to the quadratic long double DFT at each power of two from 1 up to
 * 2^kMaxTransformLogm, and to exact values where the arithmetic comes out in whole numbers. The
 * transforms overwrite their input, so the reference is worked out before the call. Reverse gives
 * the bit reversal independently, both to undo the order SRFFT leaves and to check
 * BitReversePermute.
 */
#include <gtest/gtest.h>

#include <vector>

#include "reference.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// Bit b of p moves to bit bits - 1 - b, so with 3 bits p = 3 (011) gives 6 (110). With bits = 0
// the loop is skipped and the only index, 0, maps to itself.
size_t Reverse(size_t p, int bits) {
  size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((p >> b) & 1) << (bits - 1 - b);
  return r;
}

TEST(ComplexFft, MatchesReferenceDftForEveryLength) {
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> re = test::RandomVector(n, 10 + logm), im = test::RandomVector(n, 50 + logm);
    test::LongVector wantRe, wantIm;
    test::ReferenceDft(re, im, wantRe, wantIm);
    ComplexFft(re.data(), im.data(), logm);
    // The error is measured against the largest bin, so a bin that nearly cancels is not held to
    // 2e-15 of its own size.
    EXPECT_LT(test::RelativeError(re, wantRe), 2e-15) << "logm " << logm;
    EXPECT_LT(test::RelativeError(im, wantIm), 2e-15) << "logm " << logm;
  }
}

// SRFFT against the plain DFT, not against ComplexFft (which is SRFFT plus
// the permutation): X[k] is left at the bit reversal of k.
TEST(Srfft, MatchesReferenceDftInBitReversedOrder) {
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> re = test::RandomVector(n, 70 + logm), im = test::RandomVector(n, 90 + logm);
    test::LongVector wantRe, wantIm;
    test::ReferenceDft(re, im, wantRe, wantIm);
    SRFFT(re.data(), im.data(), logm);
    std::vector<double> naturalRe(n), naturalIm(n);
    for (size_t p = 0; p < n; ++p) {
      // Slot p holds the bin numbered by its reversal: for logm 3, re[1] is X[4] and goes to
      // naturalRe[4].
      naturalRe[Reverse(p, logm)] = re[p];
      naturalIm[Reverse(p, logm)] = im[p];
    }
    EXPECT_LT(test::RelativeError(naturalRe, wantRe), 2e-15) << "logm " << logm;
    EXPECT_LT(test::RelativeError(naturalIm, wantIm), 2e-15) << "logm " << logm;
  }
}

TEST(Srfft, SmallLengths) {
  double re0[] = {3.5}, im0[] = {-2.0};
  SRFFT(re0, im0, 0);
  EXPECT_EQ(re0[0], 3.5);
  EXPECT_EQ(im0[0], -2.0);

  double re1[] = {3.0, 5.0}, im1[] = {-1.0, 4.0};
  SRFFT(re1, im1, 1);
  EXPECT_EQ(std::vector<double>(re1, re1 + 2), (std::vector<double>{8.0, -2.0}));
  EXPECT_EQ(std::vector<double>(im1, im1 + 2), (std::vector<double>{3.0, -5.0}));

  // z = 1, 2, 3, 4: X = 10, -2+2i, -2, -2-2i, left as X0, X2, X1, X3.
  double re2[] = {1, 2, 3, 4}, im2[] = {0, 0, 0, 0};
  SRFFT(re2, im2, 2);
  EXPECT_EQ(std::vector<double>(re2, re2 + 4), (std::vector<double>{10, -2, -2, -2}));
  EXPECT_EQ(std::vector<double>(im2, im2 + 4), (std::vector<double>{0, 0, 2, -2}));
}

TEST(ComplexFft, ImpulseAndOnes) {
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> re(n, 0.0), im(n, 0.0);
    re[0] = 1;
    ComplexFft(re.data(), im.data(), logm);
    // An impulse at index 0 meets only the factor 1, so each bin is exactly 1. EXPECT_EQ takes
    // -0.0 as equal to 0.0, so the sign of a zero is left free.
    EXPECT_EQ(re, std::vector<double>(n, 1.0)) << "logm " << logm;
    EXPECT_EQ(im, std::vector<double>(n, 0.0)) << "logm " << logm;

    std::vector<double> ones(n, 1.0), zeros(n, 0.0), peak(n, 0.0);
    peak[0] = static_cast<double>(n);
    ComplexFft(ones.data(), zeros.data(), logm);
    EXPECT_EQ(ones, peak) << "logm " << logm;
    EXPECT_EQ(zeros, std::vector<double>(n, 0.0)) << "logm " << logm;
  }
}

TEST(BitReversePermute, SwapsEveryIndexWithItsReversal) {
  std::vector<double> eight{0, 1, 2, 3, 4, 5, 6, 7};
  BitReversePermute(eight.data(), 3);
  EXPECT_EQ(eight, (std::vector<double>{0, 4, 2, 6, 1, 5, 3, 7}));

  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> v(n);
    for (size_t p = 0; p < n; ++p) v[p] = static_cast<double>(p);
    BitReversePermute(v.data(), logm);
    // Each slot began with its own index, so the value found there names the slot it came from.
    for (size_t p = 0; p < n; ++p) ASSERT_EQ(v[p], static_cast<double>(Reverse(p, logm))) << "logm " << logm;
  }
}

}  // namespace
}  // namespace zevo
