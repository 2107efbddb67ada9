// -v in the library: in every mode the stream verifies against its own
// input (what extraction must give is rebuilt from it) and not against an
// input that differs in a coded byte.
#include <gtest/gtest.h>

#include <cmath>

#include "codec_support.h"
#include "encode/verify.h"

namespace zevo::test {
namespace {

bool Verifies(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& input, const WavCoding& coding) {
  MemorySource streamSource(stream), inputSource(input);
  return VerifyStream(streamSource, inputSource, coding).identical;
}

// Four bytes in the middle: a coded byte of every channel at every width.
std::vector<uint8_t> Altered(std::vector<uint8_t> input) {
  const size_t middle = input.size() / 8 * 4;
  for (size_t i = 0; i < 4; ++i) input[middle + i] ^= 0x21;
  return input;
}

TEST(Verify, EveryModeMatchesItsInputAndNoOther) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 2 * 6000; ++i) samples.push_back(static_cast<int16_t>(std::lround(5000 * std::sin(i * 0.013))));
  const std::vector<uint8_t> input = Pcm16(samples);
  const struct {
    const char* name;
    EncoderOptions options;
  } cases[] = {
      {"mono", {}},
      {"joint stereo", {.channels = 2, .jointStereo = 1}},
      {"channel 1 of stereo", {.monoChannel = 1, .channels = 2}},
      {"channel 2 of stereo", {.monoChannel = 2, .channels = 2}},
      {"byte-swapped", {.swapBytes = 1}},
      {"saved bytes", {.channels = 2, .savedBytes = 8}},
      {"discarded bytes", {.discardBytes = 6}},
      {"8-bit stereo", {.channels = 2, .eightBit = 1}},
      {"fewer samples than the input", {.sampleCount = 9000}},
      {"more samples than the input: zeros", {.sampleCount = 15000}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> stream = Encode(input, c.options);
    EXPECT_TRUE(Verifies(stream, input, {c.options, std::nullopt})) << c.name;
    EXPECT_FALSE(Verifies(stream, Altered(input), {c.options, std::nullopt})) << c.name;
  }
}

TEST(Verify, AWavFileWithItsChunksAndADamagedStream) {
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a',
                              0xA1, 0x0F, 0, 0};
  for (int i = 0; i < 4001; ++i) wav.push_back(static_cast<uint8_t>(128 + std::lround(90 * std::sin(i * 0.02))));
  wav.insert(wav.end(), {0, 'L', 'I', 'S', 'T', 2, 0, 0, 0, 'h', 'i'});  // pad byte, a chunk after the data
  MemorySource source(wav);
  MemorySink sink;
  const WavCoding coding = EncodeWav(source, sink, {}, nullptr);
  sink.Flush();
  ASSERT_TRUE(coding.chunks);
  EXPECT_TRUE(Verifies(sink.Data(), wav, coding));
  std::vector<uint8_t> otherTag = wav;
  otherTag.back() = '!';
  EXPECT_FALSE(Verifies(sink.Data(), otherTag, coding));
  std::vector<uint8_t> damaged = sink.Data();
  damaged[60] ^= 0x10;
  EXPECT_NE(FatalText([&] { Verifies(damaged, wav, coding); }), "");
}

}  // namespace
}  // namespace zevo::test
