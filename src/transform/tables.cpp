#include "transform/tables.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "transform/exact_trig.h"
#include "transform/per_length.h"

namespace zevo {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kSqrtHalf = 0.7071067811865476;

SrfftTwiddleTable BuildSrfftTwiddles(int logm) {
  const size_t n = size_t{1} << logm;
  SrfftTwiddleTable t;
  for (size_t j = 1; j < n / 4; ++j) {
    if (j == n / 8) continue;  // the pi/4 rotation needs no table
    const SinCos one = ExactSinCos((static_cast<double>(j) / n) * kTwoPi);
    const SinCos three = ExactSinCos((static_cast<double>(3 * j) / n) * kTwoPi);
    t.cos1.push_back(one.cos);
    t.negSum1.push_back(-(one.sin + one.cos));
    t.diff1.push_back(one.sin - one.cos);
    t.cos3.push_back(three.cos);
    t.negSum3.push_back(-(three.sin + three.cos));
    t.diff3.push_back(three.sin - three.cos);
  }
  return t;
}

DctIvTable BuildDctIvTables(int logm) {
  const size_t n = size_t{1} << logm;
  const double s = std::sqrt(static_cast<double>(n));
  DctIvTable t;
  if (logm == 1) {  // cos pi/8 and sin pi/8 as fixed decimals
    t.k0 = 0.92387953251129 * s;
    t.k1 = 0.38268343236509 * s;
    return t;
  }
  const size_t m = n / 2;
  const double g = std::sqrt(2.0 / n) * s;
  for (size_t i = 0; i < m; ++i) {
    size_t reversed = 0;
    for (size_t bit = 1, mirror = m / 2; bit < m; bit *= 2, mirror /= 2) {
      if (i & bit) reversed |= mirror;
    }
    t.fftPosition.push_back(static_cast<uint16_t>(reversed));
    const SinCos pre = ExactSinCos(((i + 0.25) / n) * kPi);
    t.preCos.push_back(pre.cos);
    t.preNegSum.push_back(-(pre.sin + pre.cos));
    t.preDiff.push_back(pre.sin - pre.cos);
    if (i == n / 4) {  // b = pi/4: two products, no triple
      t.postCos.push_back(kSqrtHalf * g);
      continue;
    }
    const SinCos post = ExactSinCos((static_cast<double>(i) / n) * kPi);
    const double kappa = post.cos * g;
    const double sigma = post.sin * g;
    t.postCos.push_back(kappa);
    t.postNegSum.push_back(-(sigma + kappa));
    t.postDiff.push_back(sigma - kappa);
  }
  return t;
}

}  // namespace

const SrfftTwiddleTable& SrfftTwiddles(int logm) {
  static PerLengthCache<SrfftTwiddleTable> cache(BuildSrfftTwiddles);
  return cache.Get(logm);
}

const DctIvTable& DctIvTables(int logm) {
  static PerLengthCache<DctIvTable> cache(BuildDctIvTables);
  return cache.Get(logm);
}

// The DCT of 2^logm runs DCT-IVs of 2^(logm - 1) points down to 2, each on
// an FFT of half its length, whose levels from 16 points on have twiddles.
void PrepareTransforms(int logm, int first) {
  struct Job {
    bool dctIv;
    int logm;
  };
  std::array<Job, 2 * kMaxTransformLogm> jobs{};
  int count = 0;
  for (int l = logm - 1; l >= 1; --l) {
    jobs[count++] = {true, l};
    if (l - 1 >= 4) jobs[count++] = {false, l - 1};
  }
  for (int i = 0; i < count; ++i) {
    const Job& job = jobs[(first + i) % count];
    if (job.dctIv) {
      DctIvTables(job.logm);
    } else {
      SrfftTwiddles(job.logm);
    }
  }
}

}  // namespace zevo
