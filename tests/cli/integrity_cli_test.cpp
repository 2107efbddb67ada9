// The program's side of the integrity block: the extraction report's MD5
// line, -i testing streams without writing, -F going on past damage, -p
// writing the stream of earlier versions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace zevo::test {
namespace {

const std::string kMd5Line = "\naudio MD5         : f7263bbf08be7485f5d727772d8e46d8";

// The drums excerpt compressed (a joint stereo stream of four segments),
// and a copy with a flipped bit in its second segment.
struct Streams {
  std::string input, good, damaged;
};

const Streams& TestStreams() {
  static const Streams streams = [] {
    Streams s{DataPath("excerpts/drums-44k-stereo.raw"), TempPath("good.zev"), TempPath("damaged.zev")};
    const RunResult run = RunZevo({"-c", "2", "-j", s.input, s.good});
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<uint8_t> bytes = ReadFileBytes(s.good);
    bytes[bytes.size() * 2 / 5] ^= 0x20;
    WriteFileBytes(s.damaged, bytes);
    return s;
  }();
  return streams;
}

TEST(IntegrityCli, ExtractionReportsTheAudiosMd5AndTheChecks) {
  const Streams& s = TestStreams();
  const std::string restored = TempPath("restored.raw");
  const RunResult run = RunZevo({"-x", s.good, restored});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(kMd5Line + "\nintegrity         : every segment and the audio MD5 match the stored ones"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(restored), ReadFileBytes(s.input));
  const RunResult damaged = RunZevo({"-x", s.damaged, restored});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("\ndamaged compressed file: samples "), std::string::npos) << damaged.out;
  EXPECT_EQ(ReadFileBytes(restored), ReadFileBytes(s.input)) << "the earlier output stays as it was";
}

TEST(IntegrityCli, TestingWritesNothingAndFailsWhenAnyStreamIsDamaged) {
  const Streams& s = TestStreams();
  const std::string plain = TempPath("plain.zev");
  ASSERT_EQ(RunZevo({"-p", "-c", "2", "-j", s.input, plain}).status, 0);
  const RunResult intact = RunZevo({"-i", s.good, plain});
  EXPECT_EQ(intact.status, 0) << intact.out;
  EXPECT_NE(intact.out.find(kMd5Line), std::string::npos);
  EXPECT_NE(intact.out.find("\nintegrity         : not stored"), std::string::npos) << intact.out;
  size_t intactLines = 0;
  for (size_t at = 0; (at = intact.out.find("\nresult            : intact\n", at)) != std::string::npos; ++at) {
    ++intactLines;
  }
  EXPECT_EQ(intactLines, 2u) << intact.out;
  const RunResult mixed = RunZevo({"-i", s.damaged, s.good, TempPath("missing.zev")});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.out.find(s.damaged + ":"), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("damaged compressed file: samples"), std::string::npos);
  EXPECT_NE(mixed.out.find(s.good + ":"), std::string::npos);
  EXPECT_NE(mixed.err.find("cannot open the input file"), std::string::npos) << mixed.err;
  EXPECT_EQ(RunZevo({"-i", s.good}).status, 0);
}

TEST(IntegrityCli, GoingOnPastDamageKeepsTheOutputAndStillFails) {
  const Streams& s = TestStreams();
  const std::string recovered = TempPath("recovered.raw");
  const RunResult run = RunZevo({"-x", "-F", s.damaged, recovered});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\ndamaged           : samples 32768 to 65535, written as silence"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("1 damaged segment written as silence, program terminated"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(recovered), std::filesystem::file_size(s.input));
}

}  // namespace
}  // namespace zevo::test
