// ExactSinCos against sines and cosines worked out to 200 bits and rounded
// once: every argument the transform tables use, and arguments at random.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transform/dct.h"
#include "transform/exact_trig.h"
#include "transform/precise_trig.h"

namespace zevo {
namespace {

using test::PreciseSinCos;

void ExpectCorrectlyRounded(const std::vector<double>& arguments) {
  for (const double x : arguments) {
    const SinCos exact = ExactSinCos(x);
    const SinCos precise = PreciseSinCos(x);
    ASSERT_EQ(exact.sin, precise.sin) << std::hexfloat << "sin " << x;
    ASSERT_EQ(exact.cos, precise.cos) << std::hexfloat << "cos " << x;
  }
}

TEST(ExactSinCos, EveryTableArgument) {
  std::vector<double> arguments;
  for (int logm = 1; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    for (size_t j = 0; j < n; ++j) {
      arguments.push_back((static_cast<double>(j) / n) * 6.283185307179586);
      arguments.push_back((static_cast<double>(3 * j) / n) * 6.283185307179586);
      arguments.push_back(((j + 0.25) / n) * 3.141592653589793);
    }
  }
  ExpectCorrectlyRounded(arguments);
}

// Doubles spread over [0, 8), near the multiples of pi/4 and pi/2 (where the
// reduction cancels and the quadrants meet), and outside the fast range.
TEST(ExactSinCos, ArgumentsAtRandomAndAtTheEdges) {
  std::vector<double> arguments = {0.0, -0.0, 0x1p-1074, 0x1p-30, 0x1p-14, -1.0, -7.5, 8.0, 100.0, 1e300};
  uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    arguments.push_back(static_cast<double>(state >> 11) * 0x1p-50);
  }
  for (int quarter = 1; quarter <= 10; ++quarter) {
    const double centre = quarter * 0.7853981633974483;
    for (const double offset : {0.0, 0x1p-40, -0x1p-40, 0x1p-15, -0x1p-15, 0x1p-13, -0x1p-13, 1e-6, -1e-6}) {
      arguments.push_back(centre + offset);
    }
  }
  ExpectCorrectlyRounded(arguments);
}

}  // namespace
}  // namespace zevo
