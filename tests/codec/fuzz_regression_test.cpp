// Inputs found by the fuzz targets (tests/fuzz/), kept as fixtures: each
// must now round-trip exactly or be refused with a FatalError, never crash.
#include <gtest/gtest.h>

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

// Known limitation, left for a decision: a residual beyond +-31 has no code,
// and a lone click in a quiet block quantises to nothing, so its whole
// height is residual. The encoder refuses such input with a message (found
// by the round-trip target from one- and few-sample inputs). If the encoder
// learns to code them, these cases must round-trip instead.
TEST(FuzzRegression, AClickTheResidualCannotHoldIsRefusedWithAMessage) {
  const struct {
    int16_t click;
    int blockLength;
  } cases[] = {{32, 512}, {-32, 512}, {-50, 1024}, {200, 2048}, {100, 4096}};
  for (const auto& c : cases) {
    std::vector<int16_t> samples(4096);
    samples[1000] = c.click;
    const EncoderOptions o = Options(0, 0, 1, c.blockLength, 0);
    EXPECT_EQ(FatalText([&] { Encode(Pcm16(samples), o); }), "\ncoding error, program terminated\n")
        << c.click << " at -b " << c.blockLength;
  }
}

}  // namespace
}  // namespace zevo::test
