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
  // One stream: the whole report.
  const RunResult one = RunZevo({"-i", plain});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find(kMd5Line + "\nintegrity         : not stored"), std::string::npos) << one.out;
  EXPECT_TRUE(one.out.ends_with("\nresult            : intact\n")) << one.out;
  // Several: a line each, every one tried.
  const RunResult intact = RunZevo({"-i", s.good, plain});
  EXPECT_EQ(intact.status, 0) << intact.out;
  EXPECT_EQ(intact.out, s.good + ": intact\n" + plain + ": intact (no integrity block: decoded without a check)\n");
  const std::string missing = TempPath("missing.zev");
  const RunResult mixed = RunZevo({"-i", s.damaged, s.good, missing});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, s.good + ": intact\n");
  EXPECT_EQ(mixed.err, s.damaged + ": damaged compressed file: samples 32768 to 65535 are damaged\n" +
                           missing + ": cannot open the input file " + missing + " (No such file or directory)\n");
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
