// Faults around the program: a full disk, inputs that cannot be read, the
// output on the input, and damaged streams (truncated at every offset,
// every single-bit flip of the first bytes). Every run ends with status 0
// or 1, never a signal, and the input is never modified. The exhaustive
// loops run in-process; the program itself gets a handful of the cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/codec_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

std::vector<uint8_t> DataExcerpt(const std::string& path, size_t offset, size_t bytes) {
  const std::vector<uint8_t> all = ReadFileBytes(DataPath(path));
  return {all.begin() + offset, all.begin() + offset + bytes};
}

struct SmallStream {
  std::string name;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> restored;  // what extraction of the whole stream gives
};

EncoderOptions Stereo(int joint, int depth, int blockLength, int eightBit = 0) {
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = joint;
  o.adaptationDepth = depth;
  o.blockLength = blockLength;
  o.eightBit = eightBit;
  return o;
}

// Small real streams of every kind of record: a vector (zero, constant and
// transform records, mono), joint stereo at depths 3 and 1, 8-bit stereo,
// mono with saved bytes.
const std::vector<SmallStream>& SmallStreams() {
  static const std::vector<SmallStream> streams = [] {
    std::vector<SmallStream> s;
    const std::vector<uint8_t> click = ReadFileBytes(DataPath("vectors/click-b512.zev"));
    s.push_back({"click-b512", click, Decode(click)});
    const std::vector<uint8_t> drums = DataExcerpt("excerpts/drums-44k-stereo.raw", 400000, 6000);
    const std::vector<uint8_t> orchestra = DataExcerpt("excerpts/orchestra-44k-stereo.raw", 300000, 4000);
    EncoderOptions saved;
    saved.savedBytes = 17;
    saved.blockLength = 512;
    const std::vector<uint8_t> moh = DataExcerpt("excerpts/moh-8k-mono.raw", 40000, 3017);
    const struct {
      const char* name;
      const std::vector<uint8_t>& input;
      EncoderOptions options;
    } made[] = {
        {"drums-c2j-b512", drums, Stereo(1, 3, 512)},
        {"orchestra-c2j-a1-b128", orchestra, Stereo(1, 1, 128)},
        {"orchestra-8bit-c2", orchestra, Stereo(0, 2, 512, 1)},
        {"moh-u17-b512", moh, saved},
    };
    // Plain streams (-p): these tests are of the reader's own checks, which
    // the integrity block's would otherwise come before.
    for (const auto& m : made) {
      EncoderOptions plain = m.options;
      plain.plain = 1;
      const std::vector<uint8_t> stream = Encode(m.input, plain);
      s.push_back({m.name, stream, Decode(stream)});
    }
    return s;
  }();
  return streams;
}

bool IsPrefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The texts of a damaged stream (damaged_stream_test.cpp shows each one).
bool IsDamageMessage(const std::string& text) {
  if (text == "ac.cpp:77: error: arithmetic decoder bad input file\n") return true;
  if (!text.starts_with("\n") || !text.ends_with(", program terminated\n")) return false;
  for (const char* start : {"damaged compressed file: ", "compressed file is truncated", "not a compressed file",
                            "not a ZEVO stream",
                            "Old file version", "invalid residual range in compressed file",
                            "invalid band code in compressed file", "invalid band value in compressed file"}) {
    if (text.compare(1, std::string(start).size(), start) == 0) return true;
  }
  return false;
}

// Extraction in memory: true when it completed, false on a FatalError (with
// a message of damage). The output is whatever was written either way.
bool TryDecode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& output) {
  MemorySource source(stream);
  MemorySink sink;
  bool completed = true;
  try {
    DecodeStream(source, sink, {false}, nullptr);
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Status(), 1);
    EXPECT_TRUE(IsDamageMessage(e.Text())) << e.Text();
    completed = false;
  }
  sink.Flush();
  output = sink.Data();
  return completed;
}

TEST(DamagedStreamsInProcess, EveryTruncationEndsWithAMessageOrTheWholeOutput) {
  for (const SmallStream& s : SmallStreams()) {
    int refused = 0;
    for (size_t length = 0; length < s.stream.size(); ++length) {
      const std::vector<uint8_t> cut(s.stream.begin(), s.stream.begin() + length);
      std::vector<uint8_t> output;
      if (TryDecode(cut, output)) {
        // Only the unread padding of the last record may be missing.
        ASSERT_EQ(output, s.restored) << s.name << " cut at " << length;
      } else {
        ++refused;
        // What was written before the damage is correct audio.
        ASSERT_TRUE(IsPrefix(output, s.restored)) << s.name << " cut at " << length;
      }
    }
    EXPECT_GT(refused, static_cast<int>(s.stream.size()) - 8) << s.name;
  }
}

// A flip changes nothing before its byte: the output starts with what the
// stream cut there gives (a prefix of the audio, see above). Many flips are
// found out; the others (there are no check bytes) still end cleanly, and
// almost all of them change the output.
TEST(DamagedStreamsInProcess, EveryBitFlipOfTheFirstBytesEndsCleanly) {
  constexpr size_t kBytes = 300;
  for (const SmallStream& s : SmallStreams()) {
    int flips = 0;
    int found = 0;
    int unchanged = 0;
    for (size_t i = 0; i < std::min(kBytes, s.stream.size()); ++i) {
      std::vector<uint8_t> before;
      TryDecode(std::vector<uint8_t>(s.stream.begin(), s.stream.begin() + i), before);
      for (int bit = 0; bit < 8; ++bit) {
        std::vector<uint8_t> damaged = s.stream;
        damaged[i] ^= static_cast<uint8_t>(1 << bit);
        std::vector<uint8_t> output;
        const bool completed = TryDecode(damaged, output);
        ASSERT_TRUE(IsPrefix(before, output)) << s.name << " byte " << i << " bit " << bit;
        // The count bytes of the header bound the output.
        ASSERT_LE(output.size(), size_t{1} << 26) << s.name << " byte " << i << " bit " << bit;
        ++flips;
        found += !completed;
        unchanged += completed && output == s.restored;
      }
    }
    // Found out: 29% (orchestra-c2j-a1-b128) to 78% (click-b512). Unseen and
    // without effect (bits a reader ignores, padding): 0.6% to 3%.
    EXPECT_GT(found, flips / 5) << s.name;
    EXPECT_LT(unchanged, flips / 20) << s.name;
  }
}

std::vector<uint8_t> SineBytes(int n) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(6000 * ((i * 37) % 200 - 100) / 100));
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  return bytes;
}

// Compression with -a 1, or extraction.
std::vector<std::string> Args(const std::string& mode, const std::string& input, const std::string& output) {
  if (mode == "-x") return {mode, input, output};
  return {mode, "1", input, output};
}

void ExpectMessageAndStatusOne(const RunResult& run, const std::string& what) {
  EXPECT_EQ(run.status, 1) << what << ": " << run.out << run.err;
  EXPECT_NE(run.out.find("program terminated"), std::string::npos) << what << ": " << run.out;
  EXPECT_EQ(run.out.find("ready"), std::string::npos) << what << ": " << run.out;
}

// The stream and the audio are larger than the program's output buffer
// (64 KiB), so a write fails mid-stream, not only the final flush.
TEST(Faults, OutputOnAFullDeviceEndsWithAMessage) {
  const std::string input = TempPath("full.raw"), stream = TempPath("full.zev");
  const std::vector<uint8_t> audio = ReadFileBytes(DataPath("excerpts/orchestra-44k-stereo.raw"));
  WriteFileBytes(input, audio);
  ASSERT_EQ(RunZevo({"-c", "2", input, stream}).status, 0);
  const std::vector<uint8_t> compressed = ReadFileBytes(stream);
  ASSERT_GT(compressed.size(), size_t{2} << 16);
  const RunResult encoding = RunZevo({"-c", "2", input, "/dev/full"});
  ExpectMessageAndStatusOne(encoding, "compress to /dev/full");
  EXPECT_NE(encoding.out.find("error writing the output file"), std::string::npos) << encoding.out;
  // Noise fills the output buffer inside a band section.
  const std::string noise = TempPath("noise.raw");
  std::vector<uint8_t> random(800000);
  uint32_t state = 1;
  for (uint8_t& byte : random) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  WriteFileBytes(noise, random);
  ExpectMessageAndStatusOne(RunZevo({noise, "/dev/full"}), "compress noise to /dev/full");
  const RunResult extraction = RunZevo({"-x", stream, "/dev/full"});
  ExpectMessageAndStatusOne(extraction, "extract to /dev/full");
  EXPECT_NE(extraction.out.find("error writing the output file"), std::string::npos) << extraction.out;
  EXPECT_EQ(ReadFileBytes(input), audio);
  EXPECT_EQ(ReadFileBytes(stream), compressed);
}

TEST(Faults, ADirectoryAsTheInputEndsWithStatusOne) {
  const std::string folder = TempPath("a-folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (const char* mode : {"-a", "-x"}) {
    const RunResult run = RunZevo(Args(mode, folder, TempPath("from-folder.out")));
    ExpectMessageAndStatusOne(run, std::string("a folder with ") + mode);
  }
}

TEST(Faults, AnUnreadableInputEndsSilentlyWithStatusOne) {
  const std::string input = TempPath("locked.raw");
  WriteFileBytes(input, SineBytes(1000));
  ASSERT_EQ(chmod(input.c_str(), 0), 0);
  if (access(input.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files of mode 000";
  for (const char* mode : {"-a", "-x"}) {
    const RunResult run = RunZevo(Args(mode, input, TempPath("locked.out")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Faults, TheOutputIsNeverTheInputUnderAnotherName) {
  const std::string input = TempPath("alias.raw"), hard = TempPath("alias-hard.raw");
  const std::vector<uint8_t> audio = SineBytes(3000);
  WriteFileBytes(input, audio);
  ASSERT_EQ(link(input.c_str(), hard.c_str()), 0);
  const std::string dotted = TempPath("../" + input.substr(input.rfind('/', input.rfind('/') - 1) + 1));
  for (const std::string& output : {hard, dotted}) {
    for (const char* mode : {"-a", "-x"}) {
      const RunResult run = RunZevo(Args(mode, input, output));
      EXPECT_EQ(run.status, 1) << output;
      EXPECT_NE(run.out.find("same file"), std::string::npos) << output << ": " << run.out;
      EXPECT_EQ(ReadFileBytes(input), audio) << output;
    }
  }
}

// A few of the in-process cases through the program: status 0 or 1, a
// message with 1, the stream file untouched.
TEST(Faults, TheProgramOnTruncatedAndFlippedStreams) {
  const SmallStream& s = SmallStreams()[1];
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t length : {size_t{0}, size_t{3}, size_t{6}, size_t{7}, s.stream.size() / 2, s.stream.size() - 1}) {
    damaged.emplace_back(s.stream.begin(), s.stream.begin() + length);
  }
  for (size_t byte : {size_t{1}, size_t{5}, size_t{6}, size_t{9}, size_t{40}}) {
    damaged.push_back(s.stream);
    damaged.back()[byte] ^= 0x10;
  }
  const std::string path = TempPath("damaged.zev");
  for (size_t i = 0; i < damaged.size(); ++i) {
    WriteFileBytes(path, damaged[i]);
    const RunResult run = RunZevo({"-x", path, TempPath("damaged.out")});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "case " << i << ": status " << run.status;
    if (run.status == 1) {
      EXPECT_NE(run.out + run.err, "") << "case " << i;
    }
    EXPECT_EQ(ReadFileBytes(path), damaged[i]) << "case " << i;
  }
}

}  // namespace
}  // namespace zevo::test
