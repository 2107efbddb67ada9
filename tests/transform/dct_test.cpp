/*
 * Checks the forward and inverse DCT for accuracy, for exact return of integer samples, and for
 * independence from whatever ran before. The transforms work in place, so each test keeps the
 * input or computes the reference before calling them. One workspace is passed from length to
 * length on purpose, and a separate test fills one with NaN to show that stale scratch values do
 * not reach the results. The last test covers lengths outside the supported range, including those
 * of the inner routines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.h"
#include "format/numeric.h"
#include "reference.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// The bound allows for the 14-digit constants of the length-2 DCT-IV.
TEST(Dct, ForwardAndInverseMatchReferenceForEveryLength) {
  DctWorkspace workspace;
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> v = test::RandomVector(n, 300 + logm);
    const test::LongVector forward = test::ReferenceDct(v);
    FDCT(v.data(), logm, workspace);
    EXPECT_LT(test::RelativeError(v, forward), 1e-14) << "FDCT logm " << logm;

    v = test::RandomVector(n, 400 + logm, -1e6, 1e6);
    const test::LongVector inverse = test::ReferenceIdct(v);
    FIDCT(v.data(), logm, workspace);
    EXPECT_LT(test::RelativeError(v, inverse), 1e-14) << "FIDCT logm " << logm;
  }
}

// Integer samples come back exactly once the reconstruction is rounded,
// which is what keeps an unquantised block lossless.
TEST(Dct, RoundTripReturnsEvery16BitBlock) {
  using Pattern = std::function<double(size_t, size_t)>;
  // The fixed seed makes runs repeatable. The generator advances through the patterns and lengths,
  // so reordering them changes the random blocks.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  const std::vector<std::pair<std::string, Pattern>> patterns = {
      {"random", [&](size_t, size_t) { return double(sample(random)); }},
      {"random full scale", [&](size_t, size_t) { return sample(random) < 0 ? -32768.0 : 32767.0; }},
      {"alternating", [](size_t i, size_t) { return i % 2 ? -32768.0 : 32767.0; }},
      {"constant minimum", [](size_t, size_t) { return -32768.0; }},
      {"half and half", [](size_t i, size_t n) { return i < n / 2 ? 32767.0 : -32768.0; }},
  };
  DctWorkspace workspace;
  for (int logm = 7; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    for (const auto& [name, pattern] : patterns) {
      std::vector<double> x(n);
      for (size_t i = 0; i < n; ++i) x[i] = pattern(i, n);
      std::vector<double> v = x;
      FDCT(v.data(), logm, workspace);
      FIDCT(v.data(), logm, workspace);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(RoundHalfAway(v[i]), x[i]) << name << " logm " << logm << " i " << i;
        // Rounding alone would hide any error below one half; this bound shows a loss of accuracy
        // long before it changes a sample.
        ASSERT_LT(std::fabs(v[i] - x[i]), 1e-6) << name << " logm " << logm << " i " << i;
      }
    }
  }
}

TEST(Dct, ShortLengths) {
  DctWorkspace workspace;
  double one[] = {-5.25};
  FDCT(one, 0, workspace);
  EXPECT_EQ(one[0], -5.25);
  FIDCT(one, 0, workspace);
  EXPECT_EQ(one[0], -5.25);

  // At length 2 the forward transform is the sum and the difference, 3 + 8 and 3 - 8. The inverse
  // halves both: 11 / 2 = 5.5 and -5 / 2 = -2.5.
  double two[] = {3.0, 8.0};
  FDCT(two, 1, workspace);
  EXPECT_EQ(two[0], 11.0);
  EXPECT_EQ(two[1], -5.0);
  double coefficients[] = {3.0, 8.0};
  FIDCT(coefficients, 1, workspace);
  EXPECT_EQ(coefficients[0], 5.5);
  EXPECT_EQ(coefficients[1], -2.5);
}

// Coefficient 0 is the plain sum of the samples, -4936 for four of -1234, and the rest vanish
// within rounding. The way back is held to exact equality, since n * u is itself exact.
TEST(Dct, ConstantBlock) {
  DctWorkspace workspace;
  for (int logm = 2; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    const double u = -1234.0;
    std::vector<double> v(n, u);
    FDCT(v.data(), logm, workspace);
    EXPECT_NEAR(v[0], n * u, 1e-9 * n) << "logm " << logm;
    for (size_t k = 1; k < n; ++k) ASSERT_NEAR(v[k], 0.0, 1e-9 * n) << "logm " << logm << " k " << k;

    std::vector<double> dc(n, 0.0);
    dc[0] = n * u;
    FIDCT(dc.data(), logm, workspace);
    EXPECT_EQ(dc, std::vector<double>(n, u)) << "logm " << logm;
  }
}

// The squares of such a cosine sum to n / 2, and coefficients above 0 carry a factor sqrt(2),
// which gives n / sqrt(2): about 5.66 for n = 8. Coefficient 0 lacks that factor, so k0 must lie
// between 1 and n - 1.
TEST(Dct, OneCosineGivesOneCoefficient) {
  const std::vector<std::pair<int, size_t>> cases = {{2, 1}, {3, 7}, {7, 1}, {7, 64}, {10, 333}, {12, 4095}};
  DctWorkspace workspace;
  for (const auto& [logm, k0] : cases) {
    const size_t n = size_t{1} << logm;
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = std::cos(test::kPiL * k0 * (i + 0.5L) / n);
    FDCT(v.data(), logm, workspace);
    for (size_t k = 0; k < n; ++k) {
      const double want = k == k0 ? n / std::sqrt(2.0) : 0.0;
      ASSERT_NEAR(v[k], want, 1e-12 * n) << "logm " << logm << " k " << k;
    }
  }
}

// Every length in both directions, in the order given, with one workspace.
std::vector<std::vector<double>> RunAll(const std::vector<int>& order, DctWorkspace& workspace) {
  // A step names both length and direction: step 7 is logm 3, inverse. Input seed and result slot
  // depend on the step and not on its place in the order, so runs in different orders can be
  // compared slot by slot.
  std::vector<std::vector<double>> results(2 * (kMaxTransformLogm + 1));
  for (int step : order) {
    const int logm = step / 2;
    std::vector<double> v = test::RandomVector(size_t{1} << logm, 500 + step);
    (step % 2 ? FIDCT : FDCT)(v.data(), logm, workspace);
    results[step] = v;
  }
  return results;
}

// Compares bytes rather than values, so 0.0 and -0.0 count as different and equal NaN patterns as
// the same. b must hold at least as many lists as a.
bool SameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    if (std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
  }
  return true;
}

TEST(Dct, ResultsDoNotDependOnHistoryWorkspaceOrThread) {
  std::vector<int> ascending, descending;
  for (int step = 0; step < 2 * (kMaxTransformLogm + 1); ++step) ascending.push_back(step);
  descending.assign(ascending.rbegin(), ascending.rend());

  DctWorkspace first;
  const auto reference = RunAll(ascending, first);
  DctWorkspace poisoned;
  // NaN carries through arithmetic, so a result that used a scratch value before writing it would
  // no longer match the reference.
  std::fill_n(poisoned.Work(), size_t{1} << kMaxTransformLogm, std::numeric_limits<double>::quiet_NaN());
  std::fill_n(poisoned.Real(), size_t{1} << (kMaxTransformLogm - 1), std::numeric_limits<double>::quiet_NaN());
  std::fill_n(poisoned.Imag(), size_t{1} << (kMaxTransformLogm - 1), std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(SameBits(RunAll(descending, poisoned), reference));
  // The first workspace now holds leftovers of the longest length, and the shortest runs next.
  EXPECT_TRUE(SameBits(RunAll(ascending, first), reference));

  // Sized before the threads start, so that each one's reference to its own element stays valid.
  // The results are read only after every join.
  std::vector<std::vector<std::vector<double>>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& out : perThread) {
    threads.emplace_back([&out, &descending] {
      DctWorkspace own;
      out = RunAll(descending, own);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& out : perThread) EXPECT_TRUE(SameBits(out, reference));
}

TEST(Transforms, LengthOutOfBounds) {
  using Call = std::function<void(double*, int)>;
  DctWorkspace workspace;
  // FDCTIV2 takes the two halves as its separate scratch arrays; SRFFT takes the whole as its
  // second array.
  std::vector<double> scratch(size_t{1} << kMaxTransformLogm);
  const std::vector<std::pair<std::string, Call>> routines = {
      {"FDCT", [&](double* v, int logm) { FDCT(v, logm, workspace); }},
      {"FIDCT", [&](double* v, int logm) { FIDCT(v, logm, workspace); }},
      {"FDCTIV2", [&](double* v, int logm) { FDCTIV2(v, logm, scratch.data(), scratch.data() + scratch.size() / 2); }},
      {"SRFFT", [&](double* v, int logm) { SRFFT(v, scratch.data(), logm); }},
  };
  for (const auto& [name, call] : routines) {
    // One step outside either end, and one far below.
    for (int logm : {-1, 13, -32768}) {
      // Far shorter than a block of logm 13, so the length must be rejected before the data is
      // touched; the comparison after the catch confirms that these values are unchanged.
      std::vector<double> v(4, 1.5);
      try {
        call(v.data(), logm);
        ADD_FAILURE() << name << " accepted logm " << logm;
      } catch (const FatalError& error) {
        // The name from the list is part of the expected text, so it must match what the routine
        // calls itself.
        const std::string want = "Error: " + name + ": logm = " + std::to_string(logm) + " is out of bounds [0, 12]\n";
        EXPECT_EQ(error.Text(), want);
        EXPECT_EQ(error.Stream(), MessageStream::Stdout);
        EXPECT_EQ(error.Status(), 1);
      }
      EXPECT_EQ(v, std::vector<double>(4, 1.5)) << name;
    }
  }
}

}  // namespace
}  // namespace zevo
