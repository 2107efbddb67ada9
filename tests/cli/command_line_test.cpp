// The program as users run it: arguments, usage text, files, WAV headers,
// timing and exit statuses.
#include "programs/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "common/fatal.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// Runs the built program through RunZevo with an argument list and judges it from outside: exit
// status, standard output, standard error and the files it leaves. Most inputs come from two
// generators, a 16-bit sine and a WAV header to which a test appends samples itself. Files live
// under TempPath, and tests that compress twice compare the streams byte for byte, so an option
// proves its effect, or its lack of one, without decoding. The option lookup functions are the
// exception: they are called directly. The text below is compared whole, so a changed usage line
// has to change here as well.
const char* const kUsage =
    "\nZEVO - Zevaphon, Version 1.61 DOS"
    "\nlossless audio compression by transform coding, from the ZEVO developers"
    "\nUsage:"
    "\n  ZEVO {options} [input file] [output file]"
    "\nOptions:"
    "\n  -a : adaptation depth: 1 = fixed block length, default = 3"
    "\n  -b : block length: 128...4096 (power of 2), default = 2048"
    "\n  -c : number of channels: 2 = stereo, 1 = mono input file (default)"
    "\n  -d : number of bytes to be discarded before compression"
    "\n  -h : help (this message)"
    "\n  -j : joint stereo coding (removes redundancy between channels)"
    "\n  -m : mono coding of either channel 1 or 2 (stereo input file)"
    "\n  -n : number of samples to be coded (per channel)"
    "\n  -q : quantization: 0 = 16 bit (signed), 1 = 8 bit (unsigned)"
    "\n  -s : swap data bytes of the audio signal"
    "\n  -u : number of bytes to be copied unchanged before compression"
    "\n  -w : wave file evaluation (replaces -c, -q and -u)"
    "\n  -x : extract (all other options except -s are ignored)\n"
    "\nFiles:\n"
    "  zevo -w -j *.wav     compresses each file to NAME.zev\n"
    "  zevo -x music.zev    restores music.wav (or music.raw)\n"
    "  zevo -i *.zev        tests each stream, writes nothing\n"
    "  An existing file is replaced only with -f. Two names are an input and its\n"
    "  output; - is standard input or output.\n"
    "More options:\n"
    "  -e, --extra          extra compression (same format, smaller, slower)\n"
    "  -T, --threads N      worker threads (0 = all cores, the default)\n"
    "  -v, --verify         decodes the written stream and compares it\n"
    "  -f, --force          replaces existing files, compresses a stream again\n"
    "  -Q, --quiet          prints errors only\n"
    "  -F, --recover        with -x: goes on past damage (silence in its place)\n"
    "  -p, --plain          writes the stream without the integrity block\n"
    "  --delete-input       removes each input once its output is written and checked\n"
    "  --rate N             the sample rate of raw audio, kept in the stream\n"
    "  --tag NAME=VALUE     a tag kept in the stream (repeatable)\n"
    "  --help, --version\n";

// Gives n samples as 2n bytes, low byte first. The peak of 8000 fits int16_t with room to spare.
// Sample 1 is 8000 * sin(0.07), rounded to 560 = 0x0230, stored as 0x30, 0x02.
std::vector<uint8_t> SineBytes(int n) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    const int16_t s = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.07)));
    bytes.push_back(static_cast<uint8_t>(s));
    // The sign is dropped before the shift, so a negative sample gives its plain upper byte and no
    // sign bits are shifted in.
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return bytes;
}

// A WAV file: RIFF/WAVE, the given chunks in order, then the samples.
std::vector<uint8_t> Wav(int channels, int bits, const std::vector<std::pair<std::string, size_t>>& chunksBeforeData,
                         size_t formatSize = 16) {
  // The four zeros are the RIFF size, which is never filled in. Without further chunks and with a
  // 16-byte format the result is 12 + 24 + 8 = 44 bytes.
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // Returns the payload's position as an index, since a later insertion may move the vector's
  // storage and would leave a pointer or iterator dangling.
  auto chunk = [&](const std::string& id, size_t size) {
    w.insert(w.end(), id.begin(), id.end());
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(size >> (8 * i)));
    const size_t start = w.size();
    // The payload is all zeros. An odd size gets one padding byte, as RIFF requires, while the
    // size field keeps the unpadded length.
    w.resize(start + size + (size & 1));
    return start;
  };
  const size_t fmt = chunk("fmt ", formatSize);
  w[fmt] = 1;  // PCM
  // Fields are little-endian, so the low byte alone is enough for values below 256. The sample
  // rate, byte rate and block alignment stay 0.
  w[fmt + 2] = static_cast<uint8_t>(channels);
  w[fmt + 14] = static_cast<uint8_t>(bits);
  for (const auto& [id, size] : chunksBeforeData) chunk(id, size);
  // The data size stays 0 even though callers append samples afterwards, so these headers never
  // state the real length of the audio.
  chunk("data", 0);
  return w;
}

TEST(CommandLine, UsageTextWithoutArgumentsOrWithHAnywhere) {
  // Only the first entry spells out its type: a nested braced list deduces nothing, so that entry
  // fixes the element type for the others.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"-a", "1", "in", "-h"},
                                               {"-h", "no-such-input", "out"}, {"--help"}, {"-x", "--help", "in"}}) {
    const RunResult run = RunZevo(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kUsage);
  }
  EXPECT_NE(access(TempPath("out").c_str(), F_OK), 0) << "-h opened a file";
}

TEST(CommandLine, AFileThatCannotBeOpenedIsNamed) {
  const std::string input = TempPath("silent.raw"), missing = TempPath("musci.wav");
  WriteFileBytes(input, SineBytes(100));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-w", missing, TempPath("x.zev")}, "cannot open the input file " + missing + " (No such file or directory)\n"},
      {{input, TempPath("no/such/folder/x.zev")},
       "cannot create the output file " + TempPath("no/such/folder/x.zev") + " (No such file or directory)\n"},
      // Before any work (the statistics would show it).
      {{input, ""}, "cannot create the output file  (No such file or directory)\n"},
  };
  // These errors are matched in full on standard error with standard output empty, whereas the
  // refusals ending in "program terminated" are looked for on standard output.
  for (const auto& c : cases) {
    const RunResult run = RunZevo(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(CommandLine, UnknownOptionsAreNamedAndIgnored) {
  const std::string input = TempPath("typo.raw"), plain = TempPath("typo-plain.zev"), typo = TempPath("typo.zev");
  WriteFileBytes(input, SineBytes(3000));
  ASSERT_EQ(RunZevo({"-b", "1024", input, plain}).status, 0);
  // -B must neither act as -b nor swallow the argument after it, and --frce is not taken for
  // --force. -j is known, but the input is mono by default, so it must leave the stream the same
  // as one made without it.
  const RunResult run = RunZevo({"-B", "-b", "1024", "--frce", "-j", input, typo});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ignoring unknown option -B\nignoring unknown option --frce\n");
  EXPECT_EQ(ReadFileBytes(typo), ReadFileBytes(plain));
}

TEST(CommandLine, AWavInputWithoutWGetsAHint) {
  std::vector<uint8_t> wav = Wav(1, 16, {});
  const std::vector<uint8_t> samples = SineBytes(1000);
  wav.insert(wav.end(), samples.begin(), samples.end());
  const std::string input = TempPath("hint.wav");
  WriteFileBytes(input, wav);
  const RunResult raw = RunZevo({input, TempPath("hint.zev")});
  // The hint is no error: the header is compressed as if it were samples and the status stays 0.
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.err, "the input starts with a WAV header: -w would take its channels and sample width and keep it\n");
  EXPECT_EQ(RunZevo({"-w", input, TempPath("hint-w.zev")}).err, "");
}

TEST(CommandLine, CompressesAndExtractsWithReadyAndTiming) {
  const std::string input = TempPath("timing.raw"), stream = TempPath("timing.zev"), out = TempPath("timing.out");
  WriteFileBytes(input, SineBytes(30000));
  RunResult run = RunZevo({"-t", input, stream});
  ASSERT_EQ(run.status, 0) << run.out;
  const size_t stats = run.out.find("\naverage bit rate  : ");
  const size_t timing = run.out.find("\nexecution time    : ");
  // Both searches must succeed before the positions are compared: npos is the largest value, so a
  // missing timing line would pass the EXPECT_LT below.
  ASSERT_NE(stats, std::string::npos);
  ASSERT_NE(timing, std::string::npos);
  EXPECT_LT(stats, timing);
  // The last 7 characters are the two line breaks and the five letters. The texts found above
  // guarantee that the output is long enough for this subtraction.
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "\nready\n");
  // Compression options are ignored when extracting.
  run = RunZevo({"-x", "-c", "2", "-a", "7", stream, out});
  ASSERT_EQ(run.status, 0) << run.out;
  // rfind with position 0 can match only at the very start. The count is still 30000, not 15000,
  // so -c 2 had no say in it.
  EXPECT_EQ(run.out.rfind("\nZEVO file version : 1.6 DOS\naudio data type   : 30000 samples (16 bit)", 0), 0u);
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(input));
}

TEST(CommandLine, TheOutputNeverOverwritesTheInput) {
  // The symbolic link has a different name but leads to the same file, so comparing the two names
  // as text would not catch it.
  const std::string input = TempPath("same.raw"), link = TempPath("same-link.raw");
  const std::vector<uint8_t> audio = SineBytes(5000);
  WriteFileBytes(input, audio);
  ASSERT_EQ(symlink(input.c_str(), link.c_str()), 0);
  for (const std::string& output : {input, link}) {
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-a", "1"}, {"-x"}}) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), {input, output});
      const RunResult run = RunZevo(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.out.find("same file"), std::string::npos) << run.out;
      // Checked after each run, because merely opening the output for writing would already have
      // emptied the input.
      EXPECT_EQ(ReadFileBytes(input), audio);
    }
  }
}

// The header holds the sample count in 32 bits. The file has 2^33 + 2 bytes, which is 2^32 + 1
// samples of 16 bits in mono; cut to 32 bits that count would read as 1.
TEST(CommandLine, AnInputTooLongForTheHeaderCountIsRefused) {
  const std::string huge = TempPath("huge.raw");
  {
    // truncate needs an existing file, so an empty one is created first.
    std::FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Sparse: 2^32 + 1 samples without writing them.
  ASSERT_EQ(truncate(huge.c_str(), (int64_t{1} << 33) + 2), 0);
  const RunResult run = RunZevo({huge, TempPath("huge.zev")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("more than a stream can announce"), std::string::npos) << run.out;
  std::remove(huge.c_str());
}

// -d and -T refuse what is no number or out of range, before any work;
// valid values, and a known option in the value's place, mean what they did.
TEST(CommandLine, CountsThatAreNoNumbersAreRefused) {
  const std::string input = TempPath("count.raw"), output = TempPath("count.zev");
  WriteFileBytes(input, SineBytes(4000));
  const struct {
    std::vector<std::string> options;
    std::string message;
  } refused[] = {
      {{"-d", "4000000000"}, "invalid number of discarded bytes (-d 4000000000)"},
      {{"-d", "12abc"}, "invalid number of discarded bytes (-d 12abc)"},
      {{"-d", ""}, "invalid number of discarded bytes (-d )"},
      {{"-d", "-3000000000"}, "invalid number of discarded bytes (-d -3000000000)"},
      {{"-T", "abc"}, "invalid number of threads (-T abc)"},
      {{"-x", "-T", "99999999999"}, "invalid number of threads (-T 99999999999)"},
      {{"-d", "-1"}, "invalid number of discarded bytes"},  // as before: a number, but negative
      {{"-T", "-1"}, "invalid number of threads"},
  };
  // This loop has to come before the successful runs below: it expects the output not to exist,
  // and they create it.
  for (const auto& c : refused) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {input, output});
    const RunResult run = RunZevo(args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "\n" + c.message + ", program terminated\n");
    EXPECT_NE(access(output.c_str(), F_OK), 0) << c.message;
  }
  ASSERT_EQ(RunZevo({"-d", "6", input, output}).status, 0);
  const std::vector<uint8_t> discarded = ReadFileBytes(output);
  // Leading white space and a plus sign are accepted, and the number of threads must not change a
  // single byte of the stream.
  for (const std::vector<std::string>& same : {std::vector<std::string>{"-d", " +6"}, {"-d", "6", "-T", "1000"}}) {
    std::vector<std::string> args = same;
    args.insert(args.end(), {input, output});
    ASSERT_EQ(RunZevo(args).status, 0) << same[1];
    EXPECT_EQ(ReadFileBytes(output), discarded) << same[1];
  }
  ASSERT_EQ(RunZevo({input, output}).status, 0);
  const std::vector<uint8_t> plain = ReadFileBytes(output);
  // -s stands where the value of -d would be, yet it still works as an option, and -d then
  // discards nothing. The stream must therefore differ from the plain one and equal the one made
  // with -s alone.
  ASSERT_EQ(RunZevo({"-d", "-s", input, output}).status, 0);
  EXPECT_NE(ReadFileBytes(output), plain) << "-s was taken for -d's value";
  ASSERT_EQ(RunZevo({"-s", input, TempPath("count-s.zev")}).status, 0);
  EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(TempPath("count-s.zev")));
}

TEST(FindValueOption, ReadsLeadingDigitsOfTheFirstOccurrence) {
  // Reading skips white space, takes a sign and stops at the first other character: " \t+512x"
  // gives 512, and "2k" gives 2, not 2048. The later "-b", "1024" is not reached.
  const std::vector<std::string> options = {"-b", " \t+512x", "-n", "2k", "-b", "1024", "-m", "-x", "-d", "-7",
                                            "-u", "99999999999", "-c"};
  EXPECT_EQ(FindValueOption(options, "-b"), 512);
  EXPECT_EQ(FindValueOption(options, "-n"), 2);
  EXPECT_EQ(FindValueOption(options, "-m"), 0);  // "-x" has no digits
  EXPECT_EQ(FindValueOption(options, "-d"), -7);
  // A value too large for 32 bits is held at the limit here, while the program itself refuses such
  // a number for -d and -T.
  EXPECT_EQ(FindValueOption(options, "-u"), INT32_MAX);
  EXPECT_EQ(FindValueOption(options, "-c"), 0);  // the last option argument: no value
  EXPECT_EQ(FindValueOption(options, "-a"), 0);
  // "-x" counts as a flag even though it stands in the place of the value of -m. Case matters, as
  // the next check shows.
  EXPECT_EQ(FindFlagOption(options, "-x"), 1);
  EXPECT_EQ(FindFlagOption(options, "-X"), 0);
}

TEST(CommandLine, AWavFileComesBackWholeWithItsHeader) {
  std::vector<uint8_t> wav = Wav(2, 16, {{"LIST", 26}});
  const std::vector<uint8_t> samples = SineBytes(2 * 7000);
  wav.insert(wav.end(), samples.begin(), samples.end());
  const std::string input = TempPath("list.wav"), stream = TempPath("list.zev"), out = TempPath("list.out.wav");
  WriteFileBytes(input, wav);
  // There is no -c 2 here: -w takes the two channels from the header, and -j needs them.
  ASSERT_EQ(RunZevo({"-w", "-j", input, stream}).status, 0);
  const std::vector<uint8_t> compressed = ReadFileBytes(stream);
  EXPECT_EQ(compressed[1] & 0x98, 0x98);  // stereo, saved bytes, joint stereo
  // The saved byte count follows the 6-byte stream header. It covers everything before the
  // samples: 12 for RIFF/WAVE, 8 + 16 for the format, 8 + 26 for LIST and 8 for the data chunk's
  // head, 78 in all.
  EXPECT_EQ(compressed[6], 78);
  ASSERT_EQ(RunZevo({"-x", stream, out}).status, 0);
  // The zero sizes in the header must come back as zeros too, so the header has to be returned as
  // it was and not rebuilt from the audio.
  EXPECT_EQ(ReadFileBytes(out), wav);
}

}  // namespace
}  // namespace zevo::test
