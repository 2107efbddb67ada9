// Inputs at and past their limits, through the program: saved bytes that the
// input does not hold, a discard and a sample count that reach past its end,
// WAV headers cut short or with more channels than a stream can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace zevo::test {
namespace {

void ExpectRefusal(const RunResult& run, const std::string& message, const std::string& what) {
  EXPECT_EQ(run.status, 1) << what;
  const std::string line = "\n" + message + ", program terminated\n";
  EXPECT_TRUE(run.out.ends_with(line)) << what << ": " << run.out;
  EXPECT_EQ(run.out.find("ready"), std::string::npos) << what << ": " << run.out;
}

std::vector<uint8_t> Moh(size_t bytes) {
  std::vector<uint8_t> audio = ReadFileBytes(DataPath("excerpts/moh-8k-mono.raw"));
  audio.resize(bytes);
  return audio;
}

TEST(InputLimits, SavedBytesLongerThanTheInput) {
  const std::string input = TempPath("short-saved.raw");
  WriteFileBytes(input, Moh(100));
  // From the file's size, and (with -n) when the bytes run out while read.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-u", "200"}, {"-u", "200", "-n", "10"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {input, TempPath("short-saved.zev")});
    ExpectRefusal(RunZevo(args), "the input file holds only 100 of the 200 bytes to be saved", options.back());
  }
}

// Samples past the end of the input are coded as zeros, and the program
// says how many the input held.
TEST(InputLimits, DiscardAndSampleCountPastTheEnd) {
  const std::vector<uint8_t> audio = Moh(20000);
  const std::string input = TempPath("past-end.raw"), stream = TempPath("past-end.zev"), out = TempPath("past-end.out");
  WriteFileBytes(input, audio);
  const struct {
    size_t discard;
    size_t heldSamples;
  } cases[] = {{6, 9997}, {30000, 0}};
  for (const auto& c : cases) {
    const std::string discard = std::to_string(c.discard);
    const RunResult run = RunZevo({"-d", discard, "-n", "20000", input, stream});
    ASSERT_EQ(run.status, 0) << discard << ": " << run.out;
    EXPECT_NE(run.out.find("the input held only " + std::to_string(c.heldSamples) +
                           " of the 20000 samples per channel; the missing samples were coded as zeros"),
              std::string::npos)
        << run.out;
    ASSERT_EQ(RunZevo({"-x", stream, out}).status, 0);
    std::vector<uint8_t> expected(audio.begin() + static_cast<long>(std::min(c.discard, audio.size())), audio.end());
    expected.resize(40000, 0);
    EXPECT_EQ(ReadFileBytes(out), expected) << discard;
  }
}

TEST(InputLimits, AWavHeaderCutShort) {
  const std::vector<uint8_t> wav = ReadFileBytes(DataPath("vectors/wave.wav"));
  const std::string input = TempPath("cut.wav");
  // Inside the RIFF header, inside the format chunk, inside the data chunk's head.
  for (const size_t cut : {12, 24, 40}) {
    WriteFileBytes(input, std::vector<uint8_t>(wav.begin(), wav.begin() + cut));
    ExpectRefusal(RunZevo({"-w", input, TempPath("cut.zev")}), "the wave header is incomplete",
                  std::to_string(cut) + " bytes");
  }
}

// A stream holds one or two channels. The WAV vector's 60000 bytes of
// samples make whole frames of 3 and of 6 channels.
TEST(InputLimits, MoreThanTwoChannels) {
  std::vector<uint8_t> wav = ReadFileBytes(DataPath("vectors/wave.wav"));
  ASSERT_EQ(wav[22], 2);
  const std::string input = TempPath("channels.wav");
  for (const int channels : {3, 6}) {
    const uint32_t blockAlign = 2 * channels, byteRate = 44100 * blockAlign;
    wav[22] = static_cast<uint8_t>(channels);
    for (int i = 0; i < 4; ++i) wav[28 + i] = static_cast<uint8_t>(byteRate >> (8 * i));
    wav[32] = static_cast<uint8_t>(blockAlign);
    WriteFileBytes(input, wav);
    const RunResult run = RunZevo({"-w", input, TempPath("channels.zev")});
    EXPECT_EQ(run.status, 1) << channels;
    EXPECT_NE(run.out.find("channels"), std::string::npos) << channels << ": " << run.out;
    EXPECT_NE(run.out.find("program terminated"), std::string::npos) << channels << ": " << run.out;
    EXPECT_EQ(run.out.find("ready"), std::string::npos) << channels << ": " << run.out;
  }
  WriteFileBytes(input, Moh(6000));
  ExpectRefusal(RunZevo({"-c", "3", input, TempPath("channels.zev")}), "invalid number of channels", "-c 3");
}

}  // namespace
}  // namespace zevo::test
