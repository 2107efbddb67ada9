// Inputs found by the fuzz targets (tests/fuzz/), kept as fixtures: each
// must now round-trip exactly or be refused with a FatalError, never crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

std::string FixturePath(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/fixtures/" + name;
}

struct RoundTripCase {
  const char* fixture;
  EncoderOptions options;
};

EncoderOptions Options(int channels, int joint, int depth, int blockLength, int eightBit) {
  EncoderOptions o;
  o.channels = channels;
  o.jointStereo = joint;
  o.adaptationDepth = depth;
  o.blockLength = blockLength;
  o.eightBit = eightBit;
  return o;
}

// PCM that came back different before its fix.
const RoundTripCase kRoundTrips[] = {
    // The final frame (39 of 128 samples) of a predicted channel 2 with a
    // positive lag: the decoder mirrored channel 1 at 39 instead of 128.
    {"joint-8bit-final-frame.raw", Options(2, 1, 3, 512, 1)},
    {"joint-8bit-final-frame.raw", Options(2, 1, 1, 512, 1)},
    {"joint-8bit-final-frame.raw", Options(2, 1, 3, 1024, 1)},
};

TEST(FuzzRegression, FoundInputsRoundTripExactly) {
  for (const RoundTripCase& c : kRoundTrips) {
    const std::vector<uint8_t> input = ReadFileBytes(FixturePath(c.fixture));
    ASSERT_FALSE(input.empty()) << c.fixture;
    EXPECT_EQ(Decode(Encode(input, c.options)), input) << c.fixture << " -b " << c.options.blockLength;
  }
}

// A lone click in a quiet block quantises to nothing, which leaves its whole
// height as residual, more than a record can hold (found by the round-trip
// target from few-sample inputs). The encoder then moves coefficients until
// the residual fits.
TEST(FuzzRegression, ClicksTooSmallForTheQuantiserStillRoundTrip) {
  const struct {
    std::vector<std::pair<int, int16_t>> clicks;  // (position, height) in silence
    int depth, blockLength, eightBit;
  } cases[] = {
      {{{1000, 32}}, 1, 512, 0},
      {{{1000, -32}}, 1, 512, 0},
      {{{1000, -50}}, 1, 1024, 0},
      {{{1000, 200}}, 1, 2048, 0},
      {{{1000, 100}}, 1, 4096, 0},
      {{{0, 90}, {4095, -90}}, 1, 4096, 0},
      {{{700, 60}, {701, -60}, {2000, 45}, {3333, 127}}, 3, 2048, 0},
      {{{5, 40}, {300, -40}, {301, -40}}, 3, 512, 1},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> samples(4096);
    for (const auto& [at, height] : c.clicks) samples[at] = height;
    std::vector<uint8_t> input = Pcm16(samples);
    if (c.eightBit) {
      input.clear();
      for (int16_t s : samples) input.push_back(static_cast<uint8_t>(s + 128));
    }
    const EncoderOptions o = Options(0, 0, c.depth, c.blockLength, c.eightBit);
    EXPECT_EQ(Decode(Encode(input, o)), input) << "-b " << c.blockLength << ", first click " << c.clicks[0].second;
  }
}

TEST(FuzzRegression, SparseRandomClicksRoundTripAtEveryBlockLength) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> height(-120, 120), position(0, 8191);
  for (int N = 128; N <= 4096; N *= 2) {
    std::vector<int16_t> samples(8192);
    for (int i = 0; i < 12; ++i) samples[position(random)] = static_cast<int16_t>(height(random));
    const std::vector<uint8_t> input = Pcm16(samples);
    EXPECT_EQ(Decode(Encode(input, Options(0, 0, 1, N, 0))), input) << "-b " << N;
  }
}

}  // namespace
}  // namespace zevo::test
