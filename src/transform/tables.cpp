#include "transform/tables.h"

#include <cstddef>
#include <numbers>

#include "transform/sin_cos_values.h"

namespace zevo {
namespace {

constexpr double kSqrtHalf = 0.7071067811865476;
// sqrt(2 / N) * sqrt(N) rounds to this one double for every N = 2^logm (one
// of the two roots is a power of two): the post-rotation's g, and the scale
// s of logm 1.
constexpr double kSqrtTwo = std::numbers::sqrt2;

struct SinCos {
  double sin;
  double cos;
};

// The angles of the tables, (j / N) 2pi, ((i + 0.25) / N) pi and (i / N) pi,
// are the doubles (m / 16384) pi: the quotients are exact, and a product
// scaled by a power of two rounds to the scaled double. m <= 8192.
constexpr SinCos Wave(size_t m) { return {kQuarterWaveSin[m], kQuarterWaveCos[m]}; }
// (3j / N) 2pi, that of j 4096 / N at the longest length, up to 3 pi / 2.
constexpr SinCos TripleAngle(size_t j) { return {kTripleAngleSin[j], kTripleAngleCos[j]}; }

// Each kind of table holds every length's entries one after another, the
// shortest first.
constexpr size_t SrfftEntries(int logm) { return logm >= 4 ? (size_t{1} << logm) / 4 - 2 : 0; }
constexpr size_t DctIvEntries(int logm) { return logm >= 2 ? size_t{1} << (logm - 1) : 0; }

template <size_t (*entries)(int)>
constexpr size_t Start(int logm) {
  size_t start = 0;
  for (int l = 0; l < logm; ++l) start += entries(l);
  return start;
}

template <typename T, size_t size>
constexpr std::span<const T> Part(const std::array<T, size>& all, size_t start, size_t count) {
  return std::span<const T>(all).subspan(start, count);
}

struct SrfftValues {
  static constexpr size_t kSize = Start<SrfftEntries>(kMaxTransformLogm + 1);
  std::array<double, kSize> cos1, negSum1, diff1, cos3, negSum3, diff3;
};

constexpr SrfftValues kSrfftValues = [] {
  SrfftValues t{};
  for (int logm = 4; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    size_t k = Start<SrfftEntries>(logm);
    for (size_t j = 1; j < n / 4; ++j) {
      if (j == n / 8) continue;  // the pi/4 rotation needs no table
      const SinCos one = Wave(j << (15 - logm)), three = TripleAngle(j << (12 - logm));
      t.cos1[k] = one.cos;
      t.negSum1[k] = -(one.sin + one.cos);
      t.diff1[k] = one.sin - one.cos;
      t.cos3[k] = three.cos;
      t.negSum3[k] = -(three.sin + three.cos);
      t.diff3[k] = three.sin - three.cos;
      ++k;
    }
  }
  return t;
}();

struct DctIvValues {
  static constexpr size_t kSize = Start<DctIvEntries>(kMaxTransformLogm + 1);
  std::array<double, kSize> preCos, preNegSum, preDiff, postCos, postNegSum, postDiff;
  std::array<uint16_t, kSize> fftPosition;
};

constexpr DctIvValues kDctIvValues = [] {
  DctIvValues t{};
  for (int logm = 2; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm, m = n / 2, start = Start<DctIvEntries>(logm);
    for (size_t i = 0; i < m; ++i) {
      const size_t k = start + i;
      size_t reversed = 0;
      for (size_t bit = 1, mirror = m / 2; bit < m; bit *= 2, mirror /= 2) {
        if (i & bit) reversed |= mirror;
      }
      t.fftPosition[k] = static_cast<uint16_t>(reversed);
      const SinCos pre = Wave((4 * i + 1) << (12 - logm));
      t.preCos[k] = pre.cos;
      t.preNegSum[k] = -(pre.sin + pre.cos);
      t.preDiff[k] = pre.sin - pre.cos;
      if (i == n / 4) {  // b = pi/4: two products, no triple
        t.postCos[k] = kSqrtHalf * kSqrtTwo;
        continue;
      }
      const SinCos post = Wave(i << (14 - logm));
      const double kappa = post.cos * kSqrtTwo;
      const double sigma = post.sin * kSqrtTwo;
      const size_t e = i < n / 4 ? k : k - 1;  // the sums and differences skip i = N/4
      t.postCos[k] = kappa;
      t.postNegSum[e] = -(sigma + kappa);
      t.postDiff[e] = sigma - kappa;
    }
  }
  return t;
}();

}  // namespace

constexpr std::array<SrfftTwiddleTable, kMaxTransformLogm + 1> kSrfftTwiddles = [] {
  std::array<SrfftTwiddleTable, kMaxTransformLogm + 1> tables{};
  const SrfftValues& v = kSrfftValues;
  for (int logm = 4; logm <= kMaxTransformLogm; ++logm) {
    const size_t at = Start<SrfftEntries>(logm), count = SrfftEntries(logm);
    tables[logm] = {Part(v.cos1, at, count), Part(v.negSum1, at, count), Part(v.diff1, at, count),
                    Part(v.cos3, at, count), Part(v.negSum3, at, count), Part(v.diff3, at, count)};
  }
  return tables;
}();

constexpr std::array<DctIvTable, kMaxTransformLogm + 1> kDctIvTables = [] {
  std::array<DctIvTable, kMaxTransformLogm + 1> tables{};
  tables[1].k0 = 0.92387953251129 * kSqrtTwo;  // cos pi/8 and sin pi/8 as fixed decimals
  tables[1].k1 = 0.38268343236509 * kSqrtTwo;
  const DctIvValues& v = kDctIvValues;
  for (int logm = 2; logm <= kMaxTransformLogm; ++logm) {
    const size_t at = Start<DctIvEntries>(logm), m = DctIvEntries(logm);
    tables[logm] = {0,
                    0,
                    Part(v.preCos, at, m),
                    Part(v.preNegSum, at, m),
                    Part(v.preDiff, at, m),
                    Part(v.postCos, at, m),
                    Part(v.postNegSum, at, m - 1),
                    Part(v.postDiff, at, m - 1),
                    Part(v.fftPosition, at, m)};
  }
  return tables;
}();

}  // namespace zevo
