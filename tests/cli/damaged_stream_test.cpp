// Every message by which extraction refuses a damaged stream, each from the
// smallest stream that shows it: exit status 1, the exact text on the
// promised output stream, nothing else after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entropy/entropy_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// Version 1.6, the flags byte, the sample count per channel (big-endian),
// then the records.
std::vector<uint8_t> Stream(uint8_t flags, uint32_t count, const std::vector<uint8_t>& records) {
  std::vector<uint8_t> s = {16, flags, static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  for (const uint8_t byte : records) s.push_back(byte);
  return s;
}

// A transform record of 128 samples (type 0x80) with silent residuals
// (range byte 0x80, the one-byte section 0x02), then the bits of its band
// sections: four CB differences (Rice, k = 0) and the bands' values.
std::vector<uint8_t> SilentTransformRecord(const std::string& bits) {
  std::vector<uint8_t> record = {0x80, 0x80, 0x02};
  const std::vector<uint8_t> packed = PackBits(bits);
  record.insert(record.end(), packed.begin(), packed.end());
  return record;
}

constexpr uint8_t kMono128 = 0x00;            // mono, N = 128, depth 1
constexpr uint8_t kStereo256 = 0x81;          // stereo, N = 256, depth 1
constexpr uint8_t kStereo256Adaptive = 0xC1;  // stereo, N = 256, depth 2 or 3
constexpr uint8_t kJoint128 = 0x88;           // stereo, joint, N = 128, depth 1

TEST(DamagedStreams, EveryMessageOfExtraction) {
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
    std::string message;  // on standard output, or the coder's on standard error
    bool coderMessage = false;
  } cases[] = {
      {"three bytes", {16, 0, 0}, "not a compressed file (shorter than its header)"},
      {"version 1.4", {14, 0, 0, 0, 0, 128}, "Old file version"},
      {"frame length code 6", Stream(0x06, 128, {}), "damaged compressed file: the frame length is unknown"},
      {"no record", Stream(kMono128, 128, {}), "compressed file is truncated"},
      {"a constant record without its value", Stream(kMono128, 128, {0x40, 0x12}), "compressed file is truncated"},
      {"a 256-sample record in a 128-sample frame", Stream(kMono128, 128, {0x01}),
       "damaged compressed file: a record is longer than the frame"},
      // 128 + 256 samples in a frame of 256.
      {"records past the frame's end", Stream(kStereo256Adaptive, 512, {0x00, 0x01}),
       "damaged compressed file: a record overruns its frame"},
      // Two frames of 256 announced; the first holds 128 samples per channel,
      // leaving 128 that no frame can hold.
      {"records short of the count", Stream(kStereo256, 256, {0x00, 0x00}),
       "damaged compressed file: the records do not add up to the sample count"},
      {"final frame of 200 in a record of 128", Stream(kStereo256, 200, {0x00}),
       "damaged compressed file: the final frame's record is too short"},
      {"channel 2's record longer than channel 1's", Stream(kStereo256, 256, {0x00, 0x01}),
       "damaged compressed file: a record of channel 2 is longer than that of channel 1"},
      // 256 and 128 samples: the frame would write 128 of channel 1's 256.
      {"channel 2's record shorter than channel 1's", Stream(kStereo256, 256, {0x01, 0x00}),
       "damaged compressed file: a record of channel 2 is shorter than that of channel 1"},
      {"lag 21", Stream(kJoint128, 128, {0x00, 0xC0, 21}),
       "damaged compressed file: an inter-channel lag is out of range"},
      {"fixed residual model with M = 0", Stream(kMono128, 128, {0x80, 0x00}),
       "invalid residual range in compressed file"},
      // The last difference 3 makes the bands' code -4.
      {"band code -4", Stream(kMono128, 128, SilentTransformRecord("000" "1111110")),
       "invalid band code in compressed file"},
      // Differences -34, 0, 0, 2: band 0 has k = 31, and its first value a
      // run of eight 1-bits, beyond 32 bits.
      {"band value beyond 32 bits",
       Stream(kMono128, 128, SilentTransformRecord(std::string(67, '1') + "0" "0" "0" "11110" "11111111")),
       "invalid band value in compressed file"},
      // Fixed model, M = 31, and no section: every bit past the end is 1.
      {"residual section missing", Stream(kMono128, 128, {0x80, 0x1F}),
       "ac.cpp:77: error: arithmetic decoder bad input file\n", true},
  };
  const std::string path = TempPath("damaged-message.zev"), out = TempPath("damaged-message.out");
  for (const auto& c : cases) {
    WriteFileBytes(path, c.stream);
    const RunResult run = RunZevo({"-x", path, out});
    EXPECT_EQ(run.status, 1) << c.name;
    if (c.coderMessage) {
      EXPECT_EQ(run.err, c.message) << c.name;
    } else {
      const std::string line = "\n" + c.message + ", program terminated\n";
      EXPECT_TRUE(run.out.size() >= line.size() && run.out.ends_with(line)) << c.name << ": " << run.out;
      EXPECT_EQ(run.err, "") << c.name;
    }
  }
}

// What is plainly no stream is refused before a version or a count is
// reported; a real stream cut short before its records is still truncated.
TEST(DamagedStreams, WhatIsNoStreamIsRefusedBeforeAnyReport) {
  const std::string text = "This is a text file, not audio at all.\n";
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0x24, 0x10, 0x05, 0x00, 'W', 'A', 'V', 'E'};
  wav.resize(4000, 0);
  std::vector<uint8_t> flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
  flac.resize(4000, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string out;
  } cases[] = {
      {"a WAV file", wav, "\nnot a ZEVO stream (it begins like a WAV file), program terminated\n"},
      {"a FLAC file", flac, "\nnot a ZEVO stream (it begins like a FLAC file), program terminated\n"},
      {"text", std::vector<uint8_t>(text.begin(), text.end()),
       "\nnot a ZEVO stream (its header announces 1769152617 samples, more than a file of 39 bytes holds), program "
       "terminated\n"},
      {"a header and its saved bytes alone", Stream(0x10, 100000, {3, 'a', 'b', 'c'}),
       "\nZEVO file version : 1.6 DOS\naudio data type   : 100000 samples (16 bit)\ndecoding progress :   0.0 "
       "%\ncompressed file is truncated, "
       "program terminated\n"},
  };
  const std::string path = TempPath("no-stream.zev"), out = TempPath("no-stream.out");
  for (const auto& c : cases) {
    WriteFileBytes(path, c.bytes);
    const RunResult run = RunZevo({"-x", path, out});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
}

}  // namespace
}  // namespace zevo::test
