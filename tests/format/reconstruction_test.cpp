// RoundedMinus, which both the decoder's samples and the encoder's residuals
// come from, against its plain definition, from every copy that this
// processor runs (common/cpu.h).
#include "format/reconstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace zevo {
namespace {

// The low 16 bits of the nearest integer (a half away from zero, saturating
// at the 32-bit limits, NaN to the smallest) minus other, modulo 2^16.
int16_t PlainRoundedMinus(double x, int16_t other) {
  int64_t nearest = std::numeric_limits<int32_t>::min();
  if (!std::isnan(x)) {
    const double r = std::round(x);
    nearest = r <= std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
              : r >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int64_t>(r);
  }
  return static_cast<int16_t>(static_cast<uint16_t>((nearest - other) & 0xFFFF));
}

// Reconstructions as a valid stream gives them (within the 16-bit range,
// often near a half), and with `edge` one value beyond: at or near the
// bound of the unsaturated rounding (2^30), beyond 32 bits, or not finite.
std::vector<double> RandomReconstruction(std::mt19937& random, int n, bool edge) {
  std::vector<double> x(n);
  std::uniform_real_distribution<double> sample(-40000.0, 40000.0);
  for (double& v : x) {
    v = sample(random);
    if (random() % 4 == 0) v = std::floor(v) + 0.5;
    if (random() % 8 == 0) v = std::nextafter(std::floor(v) + 0.5, random() % 2 == 0 ? 0.0 : v);
  }
  if (edge && n > 0) {
    const double edges[] = {0x1p30,
                            -0x1p30,
                            std::nextafter(0x1p30, 0.0),
                            -std::nextafter(0x1p30, 0.0),
                            2147483647.5,
                            -2147483648.5,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    x[random() % n] = edges[random() % std::size(edges)];
  }
  return x;
}

TEST(RoundedMinus, EveryCopyGivesThePlainDifferences) {
  std::mt19937 random(19);
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (int trial = 0; trial < 600; ++trial) {
    const int n = trial < 70 ? trial : 1 << (trial % 13);
    const std::vector<double> Temp = RandomReconstruction(random, n, trial % 3 == 0);
    std::vector<int16_t> other(n), plain(n);
    for (int i = 0; i < n; ++i) {
      other[i] = static_cast<int16_t>(value(random));
      plain[i] = PlainRoundedMinus(Temp[i], other[i]);
    }
    for (CpuLevel level : test::CopyLevels(RoundedMinusCopies())) {
      std::vector<int16_t> out(n, 0x5555);
      RoundedMinusCopies().At(level)(Temp.data(), other.data(), n, out.data());
      ASSERT_EQ(out, plain) << CpuLevelName(level) << " trial " << trial << " n " << n;
    }
  }
}

}  // namespace
}  // namespace zevo
