// The final frame of a stereo stream (docs/format.md, "The final frame"):
// one record per channel of at least rem samples, the two of any lengths,
// except a predicted channel 2 longer than channel 1, whose restoring would
// need channel 1's samples beyond its record.
#include <gtest/gtest.h>

#include "codec_support.h"
#include "format/format.h"

namespace zevo::test {
namespace {

// Stereo, adaptive, joint, N = 512, n = 512 + 100: a frame of zeros in both
// channels, then the final frame's two records.
std::vector<uint8_t> StreamEndingWith(const std::vector<uint8_t>& channel1, const std::vector<uint8_t>& channel2) {
  std::vector<uint8_t> stream = {kFormatVersion, kStereoFlag | kAdaptiveBlocksFlag | kJointStereoFlag | 2,
                                 0, 0, 0x02, 0x64, 0x02, 0x02};
  for (const std::vector<uint8_t>* record : {&channel1, &channel2}) {
    for (uint8_t byte : *record) stream.push_back(byte);
  }
  return stream;
}

// Predicted records (lag 0) of zeros: range 80 (adaptive, M = 0), the
// one-symbol section 02, every band a zero band (e = 0 ... 0, 2).
const std::vector<uint8_t> kPredicted128 = {0xC0, 0x00, 0x80, 0x02, 0x1E};
const std::vector<uint8_t> kPredicted256 = {0xC1, 0x00, 0x80, 0x02, 0x01, 0xE0};
const std::vector<uint8_t> kZeros128 = {0x00}, kZeros256 = {0x01};
const std::vector<uint8_t> kThrees256 = {0x41, 0x00, 0x03};

// The samples of both channels: 512 zeros, then 100 of tail in channel 2.
std::vector<uint8_t> Restored(int16_t tail) {
  std::vector<uint8_t> pcm(4 * 612, 0);
  for (size_t i = 512; i < 612; ++i) pcm[4 * i + 2] = static_cast<uint8_t>(tail);
  return pcm;
}

TEST(FinalFrame, ChannelsMayDifferInLengthButAPredictedChannel2NotBeTheLonger) {
  EXPECT_EQ(Decode(StreamEndingWith(kZeros128, kThrees256)), Restored(3));
  EXPECT_EQ(Decode(StreamEndingWith(kZeros256, kPredicted128)), Restored(0));
  EXPECT_EQ(Decode(StreamEndingWith(kZeros256, kPredicted256)), Restored(0));
  EXPECT_NE(FatalText([&] { Decode(StreamEndingWith(kZeros128, kPredicted256)); })
                .find("a record of channel 2 is longer than that of channel 1"),
            std::string::npos);
}

}  // namespace
}  // namespace zevo::test
