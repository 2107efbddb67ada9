#include "encode/predict.h"
#include "format/joint_stereo.h"
#include "format/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zevo {
namespace {

constexpr int kN = 128;
using Samples = std::vector<int16_t>;

Samples Noise(uint32_t seed, int amplitude) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  Samples s(kN);
  for (auto& v : s) v = static_cast<int16_t>(value(random));
  return s;
}

// x~[m], written out independently of the code under test.
int16_t Mirrored(const Samples& x, int m) {
  const int n = static_cast<int>(x.size());
  if (m < 0) return x[-1 - m];
  if (m >= n) return x[2 * n - 1 - m];
  return x[m];
}

Samples Shifted(const Samples& x, int lag) {
  Samples y(x.size());
  for (int i = 0; i < kN; ++i) y[i] = Mirrored(x, i + lag);
  return y;
}

struct Prediction {
  int lag;
  Samples d;
};

Prediction Predict(const Samples& x, const Samples& y) {
  Prediction p{0, Samples(kN, 12345)};
  p.lag = PredictChannel(kN, x.data(), y.data(), p.d.data());
  return p;
}

TEST(PredictChannel, FindsTheShiftIncludingTheMirroredEnds) {
  const Samples x = Noise(1, 20000);
  for (const int lag : {0, -3, 7, -20, 20}) {
    const Prediction p = Predict(x, Shifted(x, lag));
    EXPECT_EQ(p.lag, lag);
    EXPECT_EQ(p.d, Samples(kN, 0)) << lag;
  }
}

TEST(PredictChannel, ConstantChannelsTieToTheMostNegativeLag) {
  const Prediction p = Predict(Samples(kN, -7), Samples(kN, -7));
  EXPECT_EQ(p.lag, -kMaxLag);
  EXPECT_EQ(p.d, Samples(kN, 0));
}

TEST(PredictChannel, DeclinesWithoutTouchingTheDifference) {
  const Samples x = Noise(2, 1000);
  // A silent channel 2 (Ey = 0), and an unrelated one.
  for (const Samples& y : {Samples(kN, 0), Noise(3, 1000)}) {
    const Prediction p = Predict(x, y);
    EXPECT_EQ(p.lag, -128);
    EXPECT_EQ(p.d, Samples(kN, 12345));
  }
}

TEST(PredictChannel, ErrorOfExactlyHalfTheEnergyDeclines) {
  // y has two samples of 2 (Ey = 8); x matches one of them, so the best lag,
  // 0, leaves E = 4 = Ey / 2. Away from the ends no mirror image interferes.
  Samples x(kN, 0), y(kN, 0);
  y[60] = y[90] = 2;
  x[60] = 2;
  EXPECT_EQ(Predict(x, y).lag, -128);
  x[90] = 1;  // E = 1
  EXPECT_EQ(Predict(x, y).lag, 0);
}

TEST(PredictChannel, OnlyTheMirroredTermsOfTheSearchWrap) {
  // y is x delayed by 20, except that its mirrored start differs by 65535,
  // which wraps to -1 there: E[-20] = 20.
  Samples x = Noise(4, 20000), y(kN);
  for (int i = 0; i < 20; ++i) x[i] = INT16_MIN;
  y = Shifted(x, -20);
  for (int i = 0; i < 20; ++i) y[i] = INT16_MAX;
  const Prediction p = Predict(x, y);
  EXPECT_EQ(p.lag, -20);
  EXPECT_EQ(p.d, [] {
    Samples d(kN, 0);
    for (int i = 0; i < 20; ++i) d[i] = -1;
    return d;
  }());
  // Inside the frame the same difference counts in full, so no lag pays.
  EXPECT_EQ(Predict(Samples(kN, INT16_MIN), Samples(kN, INT16_MAX)).lag, -128);
}

TEST(RestoreChannel, UndoesWrappedDifferencesForEveryLag) {
  // y = -x at full scale: y - x leaves the 16-bit range nearly everywhere.
  Samples x = Noise(5, 32767), y(kN);
  x[3] = INT16_MIN;
  for (int i = 0; i < kN; ++i) y[i] = static_cast<int16_t>(-x[i]);
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    Samples d(kN), restored(kN);
    for (int i = 0; i < kN; ++i) d[i] = static_cast<int16_t>(y[i] - Mirrored(x, i + lag));
    RestoreChannel(lag, kN, x.data(), restored.data(), d.data());
    ASSERT_EQ(restored, y) << lag;
  }
}

}  // namespace
}  // namespace zevo
