// The habits of users of other compressors: several files, automatic output
// names, nothing destroyed without -f, long options and attached values,
// quiet runs, short logs, the input's time stamp and mode, --delete-input.
// The table gives each command line and what it must leave in a folder of
// WAV files, a raw file and streams made from them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace zevo::test {
namespace {

std::vector<uint8_t> Samples(int n, double step) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(9000 * std::sin(i * step))));
    bytes.insert(bytes.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
  }
  return bytes;
}

// A 16-bit stereo WAV file at 44100 Hz.
std::vector<uint8_t> WavFile(double step) {
  const std::vector<uint8_t> data = Samples(2 * 6000, step);
  std::vector<uint8_t> w = {'R',  'I',  'F',  'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                            't',  ' ',  16,   0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                            0x10, 0xB1, 0x02, 0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(size >> (8 * i)));
  w.insert(w.end(), data.begin(), data.end());
  for (int i = 0; i < 4; ++i) w[4 + i] = static_cast<uint8_t>((w.size() - 8) >> (8 * i));
  return w;
}

// The files a case starts from: the originals, streams made from them with
// the program (p.zev without the integrity block), and a file of junk.
const std::map<std::string, std::vector<uint8_t>>& Made() {
  static const std::map<std::string, std::vector<uint8_t>> made = [] {
    std::map<std::string, std::vector<uint8_t>> m = {{"a.wav", WavFile(0.01)},
                                                     {"b.wav", WavFile(0.02)},
                                                     {"c.wav", WavFile(0.03)},
                                                     {"n.raw", Samples(9000, 0.05)},
                                                     {"old", {'o', 'l', 'd'}}};
    const std::string folder = TempPath("habits-made");
    std::filesystem::create_directory(folder);
    for (const auto& [name, bytes] : m) WriteFileBytes(folder + "/" + name, bytes);
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"-w", "-j", "a.wav", "b.wav", "c.wav"}, {"n.raw"}}) {
      std::vector<std::string> args;
      for (const std::string& word : run) args.push_back(word[0] == '-' ? word : folder + "/" + word);
      EXPECT_EQ(RunZevo(args).status, 0);
    }
    EXPECT_EQ(RunZevo({"-p", folder + "/n.raw", folder + "/p.zev"}).status, 0);
    for (const char* stream : {"a.zev", "b.zev", "c.zev", "n.zev", "p.zev"})
      m[stream] = ReadFileBytes(folder + "/" + stream);
    return m;
  }();
  return made;
}

// Each file of a folder and its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

struct Case {
  const char* name;
  // Besides a.wav, b.wav, c.wav and n.raw: name, or name=what for a copy
  // of another ("a.wav=old").
  std::vector<std::string> present;
  std::vector<std::string> args;  // a word without '-' is a file of the folder
  int status;
  std::string message;  // in what the program printed
  // Afterwards, besides every other file as it was: name=what for a file
  // that must hold what another held ("a.zev=a.zev": a stream as the
  // program writes it), name= for one that must be gone.
  std::vector<std::string> after;
};

std::pair<std::string, std::string> Split(const std::string& entry) {
  const size_t equals = entry.find('=');
  if (equals == std::string::npos) return {entry, entry};
  return {entry.substr(0, equals), entry.substr(equals + 1)};
}

TEST(Habits, WhatEachCommandLineLeaves) {
  const Case cases[] = {
      // Several files, each to its automatic name.
      {"a folder of WAV files",
       {},
       {"-w", "-j", "a.wav", "b.wav", "c.wav"},
       0,
       "c.wav -> ",
       {"a.zev=a.zev", "b.zev=b.zev", "c.zev=c.zev"}},
      {"several streams beside their WAV files",
       {"a.zev", "b.zev", "c.zev"},
       {"-x", "a.zev", "b.zev", "c.zev"},
       1,
       "b.wav exists already: -f replaces it",
       {}},
      {"the same with -f",
       {"a.zev", "b.zev", "c.zev", "a.wav=old", "b.wav=old"},
       {"-x", "-f", "a.zev", "b.zev", "c.zev"},
       0,
       "",
       {"a.wav=a.wav", "b.wav=b.wav"}},
      {"every file tried",
       {"a.zev=old"},
       {"-w", "-j", "a.wav", "b.wav", "c.wav"},
       1,
       "a.zev exists already",
       {"b.zev=b.zev", "c.zev=c.zev"}},
      {"one WAV file", {}, {"-w", "-j", "a.wav"}, 0, "a.wav -> ", {"a.zev=a.zev"}},
      {"one stream of a WAV file", {"a.zev", "a.wav="}, {"-x", "a.zev"}, 0, "a.zev -> ", {"a.wav=a.wav"}},
      {"one stream of raw audio", {"n.zev", "n.raw="}, {"-x", "n.zev"}, 0, "", {"n.raw=n.raw"}},
      {"an automatic name over a file", {"a.zev=old"}, {"-w", "-j", "a.wav"}, 1, "a.zev exists already", {}},
      {"the same with --force", {"a.zev=old"}, {"-w", "-j", "--force", "a.wav"}, 0, "", {"a.zev=a.zev"}},
      {"a stream without .zev", {"s.bin=a.zev"}, {"-x", "s.bin"}, 1, "does not end in .zev", {}},
      // Mistakes of the two-name form.
      {"two WAV files", {}, {"-w", "-j", "a.wav", "b.wav"}, 1, "b.wav is a WAV file", {}},
      {"the names swapped", {"a.zev"}, {"-w", "-j", "a.zev", "a.wav"}, 1, "a.wav is a WAV file", {}},
      {"flac's -d", {"a.zev", "a.wav="}, {"-d", "a.zev", "a.wav"}, 1, "invalid number of discarded bytes", {}},
      {"a stream compressed again", {"a.zev"}, {"-w", "a.zev", "s.zev"}, 1, "-x extracts it", {"s.zev="}},
      {"a stream compressed again by its name", {"a.zev"}, {"a.zev"}, 1, "-x extracts it", {"a.zev=a.zev"}},
      {"two streams", {"a.zev", "b.zev"}, {"-x", "a.zev", "b.zev"}, 1, "b.zev is a ZEVO stream", {}},
      {"the names swapped, forced", {"a.zev"}, {"-f", "n.raw", "a.zev"}, 0, "", {"a.zev=n.zev"}},
      {"a WAV file is no stream",
       {},
       {"-x", "a.wav", "out.raw"},
       1,
       "not a ZEVO stream (it begins like a WAV file)",
       {"out.raw="}},
      // The two-name form replaces its own output, as before.
      {"a stream replaced by a new one", {"s.zev=b.zev"}, {"n.raw", "s.zev"}, 0, "ready", {"s.zev=n.zev"}},
      {"a restored file replaced", {"n.zev", "r.raw=a.wav"}, {"-x", "n.zev", "r.raw"}, 0, "ready", {"r.raw=n.raw"}},
      {"a restored WAV file replaced", {"a.zev", "r.wav=b.wav"}, {"-x", "a.zev", "r.wav"}, 0, "", {"r.wav=a.wav"}},
      // --delete-input: only once the output is written and checked.
      {"compressed and removed", {}, {"-w", "-j", "--delete-input", "a.wav"}, 0, "", {"a.zev=a.zev", "a.wav="}},
      {"restored and removed",
       {"a.zev", "a.wav="},
       {"-x", "--delete-input", "a.zev"},
       0,
       "",
       {"a.wav=a.wav", "a.zev="}},
      {"a plain stream is kept", {"p.zev"}, {"-x", "--delete-input", "p.zev"}, 1, "kept", {"p.raw=n.raw"}},
      {"nothing removed when the output is refused",
       {"a.zev=old"},
       {"-w", "--delete-input", "a.wav"},
       1,
       "exists already",
       {}},
  };
  const auto& made = Made();
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = TempPath("habits-" + std::to_string(index++));
    std::filesystem::create_directory(folder);
    for (const char* original : {"a.wav", "b.wav", "c.wav", "n.raw"}) {
      WriteFileBytes(folder + "/" + original, made.at(original));
    }
    for (const std::string& entry : c.present) {
      const auto [name, what] = Split(entry);
      if (what.empty()) {
        std::filesystem::remove(folder + "/" + name);
      } else {
        WriteFileBytes(folder + "/" + name, made.at(what));
      }
    }
    std::map<std::string, std::vector<uint8_t>> expected = Contents(folder);
    std::vector<std::string> args;
    for (const std::string& word : c.args) args.push_back(word[0] == '-' ? word : folder + "/" + word);
    const RunResult run = RunZevo(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    for (const std::string& entry : c.after) {
      const auto [name, what] = Split(entry);
      if (what.empty()) {
        expected.erase(name);
      } else {
        expected[name] = made.at(what);
      }
    }
    EXPECT_EQ(Contents(folder), expected);
  }
}

// An option's value attached to its letter, or a long option's after '=',
// means what it means separated.
TEST(Habits, ValuesAttachedToTheirOptionsAndLongNames) {
  const std::string raw = TempPath("attached.raw");
  WriteFileBytes(raw, Samples(2 * 5000, 0.02));
  const std::string separate = TempPath("separate.zev"), attached = TempPath("attached.zev");
  ASSERT_EQ(RunZevo({"-c", "2", "-b", "1024", "-a", "2", "-T", "2", "-j", raw, separate}).status, 0);
  ASSERT_EQ(RunZevo({"-c2", "-b1024", "-a2", "--threads=2", "-j", raw, attached}).status, 0);
  EXPECT_EQ(ReadFileBytes(attached), ReadFileBytes(separate));
  EXPECT_EQ(RunZevo({"--verify", "--extra", "-c2", raw, TempPath("long.zev")}).status, 0);
  const RunResult version = RunZevo({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("zevo 1.")) << version.out;
  const RunResult none = RunZevo({"-w"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no input file"), std::string::npos);
}

// -Q: nothing but errors, for every kind of run.
TEST(Habits, QuietRunsPrintOnlyErrors) {
  const std::string raw = TempPath("quiet.raw"), stream = TempPath("quiet.zev");
  WriteFileBytes(raw, Samples(4000, 0.03));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-Q", "-v", "-t", raw, stream},
                                               {"--quiet", "-x", stream, TempPath("quiet.out")},
                                               {"-Q", "-i", stream},
                                               {"-Q", "-i", stream, stream},
                                               {"-Q", "-f", "-B", raw}}) {
    const RunResult run = RunZevo(args);
    EXPECT_EQ(run.status, 0) << args[1];
    EXPECT_EQ(run.out + run.err, "") << args[1];
  }
  const std::string wav = TempPath("quiet.wav");
  WriteFileBytes(wav, WavFile(0.01));
  const RunResult failed = RunZevo({"-Q", "-x", wav, TempPath("quiet-failed.out")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("not a ZEVO stream"), std::string::npos) << failed.out;
}

// A log of a minute of audio holds one short line of progress figures.
TEST(Habits, ALogOfAMinuteOfAudioIsShort) {
  const std::string raw = TempPath("minute.raw"), stream = TempPath("minute.zev");
  WriteFileBytes(raw, Samples(60 * 44100, 0.013));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{raw, stream}, {"-x", stream, TempPath("minute.out")}}) {
    const RunResult run = RunZevo(args);
    ASSERT_EQ(run.status, 0);
    EXPECT_LT(run.out.size(), 1000u) << run.out;
    EXPECT_NE(run.out.find(" 50.0 %"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("100.0 %"), std::string::npos) << run.out;
  }
}

// The output takes the input's time stamp and permission bits: a file that
// the run creates or replaces, never a device or standard output.
TEST(Habits, TheOutputTakesTheInputsTimeAndMode) {
  const std::string raw = TempPath("dated.raw"), stream = TempPath("dated.zev");
  WriteFileBytes(raw, Samples(3000, 0.04));
  ASSERT_EQ(chmod(raw.c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, raw.c_str(), times, 0), 0);
  for (const bool existing : {false, true}) {
    ASSERT_EQ(RunZevo({raw, stream}).status, 0);
    struct stat info {};
    ASSERT_EQ(stat(stream.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << existing;
    EXPECT_EQ(info.st_mtim.tv_sec, 1234567890) << existing;
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789) << existing;
  }
  struct stat null {};
  ASSERT_EQ(RunZevo({raw, "/dev/null"}).status, 0);
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  EXPECT_EQ(null.st_mode & 0777, 0666u);
  EXPECT_NE(null.st_mtim.tv_sec, 1234567890);
}

// The data on standard output stays clean by any name: the report goes to
// standard error.
TEST(Habits, StandardOutputByAnyNameHoldsOnlyTheData) {
  const std::string raw = TempPath("clean.raw"), stream = TempPath("clean.zev");
  WriteFileBytes(raw, Samples(5000, 0.05));
  ASSERT_EQ(RunZevo({raw, stream}).status, 0);
  const std::vector<uint8_t> audio = ReadFileBytes(raw);
  for (const char* name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
    const RunResult run = RunZevo({"-x", stream, name});
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, std::string(audio.begin(), audio.end())) << name;
    EXPECT_NE(run.err.find("ZEVO file version"), std::string::npos) << name;
  }
}

// --rate and --tag: the same restored bytes, reported back on extraction
// and by -i; a WAV file's rate is reported from its header.
TEST(Habits, RateAndTagsComeBackInTheReports) {
  const std::string raw = TempPath("tagged.raw"), bare = TempPath("bare.zev"), tagged = TempPath("tagged.zev");
  WriteFileBytes(raw, Samples(20000, 0.02));
  ASSERT_EQ(RunZevo({raw, bare}).status, 0);
  const RunResult made = RunZevo({"--rate", "32000", "--tag", "TITLE=Sine", "--tag=ARTIST=Zoë", raw, tagged});
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find("\nstored metadata   : 57 bytes after the audio (32000 Hz, 2 tags)"), std::string::npos)
      << made.out;
  const std::string lines =
      "\nsample rate       : 32000 Hz\ntag               : TITLE=Sine\ntag               : "
      "ARTIST=Zoë\naudio MD5";
  const RunResult extracted = RunZevo({"-x", tagged, TempPath("tagged.out")});
  ASSERT_EQ(extracted.status, 0);
  EXPECT_NE(extracted.out.find(lines), std::string::npos) << extracted.out;
  EXPECT_EQ(ReadFileBytes(TempPath("tagged.out")), ReadFileBytes(raw));
  EXPECT_EQ(ReadFileBytes(tagged).size(), ReadFileBytes(bare).size() + 57);
  EXPECT_NE(RunZevo({"-i", tagged}).out.find(lines), std::string::npos);
  const std::string wav = TempPath("rated.wav"), wavStream = TempPath("rated.zev");
  WriteFileBytes(wav, WavFile(0.01));
  ASSERT_EQ(RunZevo({"-w", wav, wavStream}).status, 0);
  EXPECT_NE(RunZevo({"-x", wavStream, TempPath("rated.out")}).out.find("\nsample rate       : 44100 Hz"),
            std::string::npos);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } refused[] = {
      {{"-p", "--rate", "8000", raw, TempPath("r1.zev")}, "-p writes the records alone"},
      {{"--rate", "0", raw, TempPath("r2.zev")}, "invalid sample rate (--rate 0)"},
      {{"--rate", "44.1k", raw, TempPath("r3.zev")}, "invalid sample rate (--rate 44.1k)"},
      {{"--tag", "TITLE", raw, TempPath("r4.zev")}, "invalid tag TITLE: no '=' between its name and its value"},
      {{"-w", "--rate", "48000", wav, TempPath("r5.zev")}, "differs from the WAV file's (44100 Hz)"},
  };
  for (const auto& r : refused) {
    const RunResult run = RunZevo(r.args);
    EXPECT_EQ(run.status, 1) << r.message;
    EXPECT_NE(run.out.find(r.message), std::string::npos) << run.out;
    EXPECT_NE(access(r.args.back().c_str(), F_OK), 0) << r.message;
  }
}

}  // namespace
}  // namespace zevo::test
