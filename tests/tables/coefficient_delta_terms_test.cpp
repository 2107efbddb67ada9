// -e's summed basis functions against cosines worked out to 200 bits and
// rounded once.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "encode/extra/coefficient_delta.h"
#include "format/numeric.h"
#include "precise_trig.h"

namespace zevo {
namespace {

// One move's terms are its amplitude times correctly rounded cosines of
// its own length's angles, bit for bit (the tables of the shorter lengths
// are read from the longest one's): those of coefficient 1 in the first
// quarter wave, cos(pi (4t + 2) / (4N)) for t < N / 2.
TEST(CoefficientDelta, TermsAreCorrectlyRoundedCosines) {
  for (int logm = 7; logm <= 12; ++logm) {
    const int n = 1 << logm;
    CoefficientDelta delta(logm);
    delta.Add(1, 1);
    std::vector<uint32_t> positions(n / 2);
    for (int t = 0; t < n / 2; ++t) positions[t] = static_cast<uint32_t>(t);
    std::vector<double> change(n / 2);
    delta.Sum(positions.data(), n / 2, change.data());
    const double amplitude = QuantisationStep(logm) * std::sqrt(2.0) / n;
    for (int t = 0; t < n / 2; ++t) {
      const double angle = static_cast<double>(4 * t + 2) / (8 * n) * (2 * std::numbers::pi);
      ASSERT_EQ(change[t], amplitude * test::PreciseSinCos(angle).cos) << "logm " << logm << " t " << t;
    }
  }
}

}  // namespace
}  // namespace zevo
