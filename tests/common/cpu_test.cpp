#include "common/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zevo {
namespace {

TEST(CpuLevel, NamesAreTheEnvironmentVariablesWords) {
  for (CpuLevel level : kCpuLevels) EXPECT_EQ(CpuLevelNamed(CpuLevelName(level)), level);
  EXPECT_EQ(CpuLevelName(CpuLevel::kPortable), std::string_view("portable"));
  EXPECT_EQ(CpuLevelName(CpuLevel::kAvx512), std::string_view("avx512"));
  for (const char* unknown : {"", "AVX2", "avx", "avx2 ", "native"}) EXPECT_EQ(CpuLevelNamed(unknown), std::nullopt);
}

// ctest runs this also with ZEVO_CPU set (tests/CMakeLists.txt): it lowers
// the level, never raises it, and an unknown name leaves the detected one.
TEST(CpuLevel, InUseFollowsTheEnvironment) {
  const char* name = std::getenv("ZEVO_CPU");
  const std::optional<CpuLevel> named = name != nullptr ? CpuLevelNamed(name) : std::nullopt;
  const CpuLevel expected = named ? std::min(*named, DetectedCpuLevel()) : DetectedCpuLevel();
  EXPECT_EQ(CpuLevelInUse(), expected) << (name != nullptr ? name : "ZEVO_CPU unset");
  EXPECT_TRUE(CpuRuns(CpuLevelInUse()));
  EXPECT_TRUE(CpuRuns(CpuLevel::kPortable));
}

int Portable() { return 0; }
int Avx512() { return 2; }

// A level without a copy of its own runs the one below it, and no level
// runs a copy that this processor lacks.
TEST(CpuCopies, LevelsFallBackToTheCopyBelow) {
  constexpr CpuCopies<int (*)()> copies(Portable, nullptr, Avx512);
  EXPECT_TRUE(copies.HasOwn(CpuLevel::kPortable) && !copies.HasOwn(CpuLevel::kAvx2) &&
              copies.HasOwn(CpuLevel::kAvx512));
  EXPECT_EQ(copies.At(CpuLevel::kPortable)(), 0);
  EXPECT_EQ(copies.At(CpuLevel::kAvx2)(), 0);
  EXPECT_EQ(copies.At(CpuLevel::kAvx512)(), CpuRuns(CpuLevel::kAvx512) ? 2 : 0);
}

[[gnu::always_inline]] inline int SumOfSquares(const int* v, int n) {
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return sum;
}
[[gnu::always_inline]] inline int SumOfSquaresPlusOne(const int* v, int n) { return SumOfSquares(v, n) + 1; }

struct Offset {
  int by;
  [[gnu::always_inline]] int Added(const int* v, int n) const { return SumOfSquares(v, n) + by; }
};

// Bodies compiled for the levels they are given: the same body for each,
// one body per level, and a member function (the object comes first).
TEST(CpuCopies, CompiledCopiesRunTheirBodies) {
  const int v[37] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                     20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
  const int expected = 37 * 38 * 75 / 6;
  using Same = CopiesUpTo<CpuLevel::kAvx512, SumOfSquares>;
  using PerLevel = CopiesOf<SumOfSquares, SumOfSquaresPlusOne>;
  using Member = CopiesOf<&Offset::Added, &Offset::Added>;
  EXPECT_EQ(Same::kTable.HasOwn(CpuLevel::kAvx512), PerLevel::kTable.HasOwn(CpuLevel::kAvx2));  // where the levels exist
  EXPECT_FALSE(PerLevel::kTable.HasOwn(CpuLevel::kAvx512));
  const Offset offset{5};
  for (CpuLevel level : kCpuLevels) {
    if (!CpuRuns(level)) continue;
    const bool avx2Copy = level >= CpuLevel::kAvx2 && PerLevel::kTable.HasOwn(CpuLevel::kAvx2);
    EXPECT_EQ(Same::kTable.At(level)(v, 37), expected) << CpuLevelName(level);
    EXPECT_EQ(PerLevel::kTable.At(level)(v, 37), expected + (avx2Copy ? 1 : 0)) << CpuLevelName(level);
    EXPECT_EQ(Member::kTable.At(level)(offset, v, 37), expected + 5) << CpuLevelName(level);
  }
  EXPECT_EQ(Same::Run(v, 37), expected);
  EXPECT_EQ(Member::Run(offset, v, 37), expected + 5);
}

}  // namespace
}  // namespace zevo
