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

}  // namespace
}  // namespace zevo::test
