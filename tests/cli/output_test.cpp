// Where the program writes: a failed run leaves nothing behind (a refusal, a
// damaged stream, any signal), an existing output is replaced only by a
// complete result, devices are written directly; "-" reads a pipe and
// writes standard output with every console line on standard error; -v
// decodes what was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "test_support.h"

namespace zevo::test {
namespace {

std::vector<uint8_t> Tone(int samples) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < samples; ++i) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(7000 * std::sin(i * 0.031))));
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  return bytes;
}

// A stereo WAV with a 602-byte bext chunk before the samples and a LIST
// chunk after them: it needs the block after the last record.
std::vector<uint8_t> BroadcastWav() {
  const uint8_t head[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'b', 'e', 'x', 't',
                            0x5A, 2, 0, 0};
  std::vector<uint8_t> w(sizeof head + 602, 'b');
  std::copy(head, head + sizeof head, w.begin());
  const std::vector<uint8_t> samples = Tone(2 * 9000);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(samples.size() >> (8 * i)));
  w.insert(w.end(), samples.begin(), samples.end());
  w.insert(w.end(), {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', '!', 0});
  const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
  for (int i = 0; i < 4; ++i) w[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return w;
}

std::vector<uint8_t> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Files in the test folder whose names show a temporary output.
int TemporaryFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TempPath("x")).parent_path())) {
    if (entry.path().filename().string().find(".zevo-") != std::string::npos) ++count;
  }
  return count;
}

TEST(Output, AFailedRunLeavesNoFileAndKeepsAnExistingOne) {
  const std::string raw = TempPath("fail.raw"), wav24 = TempPath("fail24.wav"), bad = TempPath("fail-bad.zev");
  WriteFileBytes(raw, Tone(5000));
  std::vector<uint8_t> header24 = BroadcastWav();
  header24[34] = 24;  // bits per sample
  WriteFileBytes(wav24, header24);
  WriteFileBytes(bad, {16, 0x40, 0, 0, 0x10, 0, 0xFF, 0xFF, 0xFF});  // records missing
  const std::vector<std::vector<std::string>> failures = {
      {"-u", "300", raw}, {"-w", wav24}, {"-x", bad}, {"-b", "100", raw}};
  const std::vector<uint8_t> old = AsBytes("an older result");
  for (const auto& failure : failures) {
    const std::string fresh = TempPath("fail-fresh.out"), existing = TempPath("fail-existing.out");
    WriteFileBytes(existing, old);
    for (const std::string& output : {fresh, existing}) {
      std::vector<std::string> args = failure;
      args.push_back(output);
      const RunResult run = RunZevo(args);
      EXPECT_EQ(run.status, 1) << failure[0];
      EXPECT_NE(run.out.find("program terminated"), std::string::npos) << run.out;
    }
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << failure[0] << " left a file";
    EXPECT_EQ(ReadFileBytes(existing), old) << failure[0];
  }
  EXPECT_EQ(TemporaryFiles(), 0);
}

// Files without a name in the test folder that the process has open
// (Linux's /proc; -1 where there is none): an unnamed temporary file.
int UnnamedFilesOpen(int pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  if (!std::filesystem::exists(fds, error)) return -1;
  const std::string folder = std::filesystem::path(TempPath("x")).parent_path().string() + "/";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string file = std::filesystem::read_symlink(entry.path(), error).string();
    if (file.starts_with(folder) && file.ends_with(" (deleted)")) ++count;
  }
  return count;
}

// While the output is written it has no name, so that no signal, not even
// SIGKILL, can leave a temporary file behind; an existing output stays as
// it was.
TEST(Output, NoSignalLeavesATemporaryFile) {
  const std::string fifo = TempPath("signal.fifo"), existing = TempPath("signal-existing.zev");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> old = AsBytes("an older result"), some = Tone(100000);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGKILL}) {
    for (const bool exists : {false, true}) {
      const std::string output = exists ? existing : TempPath("signal-fresh.zev");
      if (exists) WriteFileBytes(output, old);
      const ZevoProcess zevo = StartZevo({"-n", "10000000", fifo, output});
      const int writer = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
      ASSERT_GE(writer, 0);
      // More than a pipe holds: the program is reading, its output open.
      ASSERT_EQ(write(writer, some.data(), some.size()), static_cast<ssize_t>(some.size()));
      EXPECT_EQ(TemporaryFiles(), 0);
      EXPECT_NE(UnnamedFilesOpen(zevo.pid), 0) << "no unnamed output is open";
      kill(zevo.pid, signal);
      const RunResult run = WaitZevo(zevo);
      close(writer);
      EXPECT_EQ(run.status, 128 + signal) << strsignal(signal);
      EXPECT_EQ(TemporaryFiles(), 0) << strsignal(signal);
      if (exists) {
        EXPECT_EQ(ReadFileBytes(output), old) << strsignal(signal);
      } else {
        EXPECT_NE(access(output.c_str(), F_OK), 0) << strsignal(signal);
      }
    }
  }
}

TEST(Output, DevicesAreWrittenDirectlyAndKeepTheirKind) {
  const std::string raw = TempPath("device.raw");
  WriteFileBytes(raw, Tone(3000));
  EXPECT_EQ(RunZevo({raw, "/dev/null"}).status, 0);
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0666u) << "the input's mode given to a device";
}

TEST(Output, PipesBothWays) {
  const std::string raw = TempPath("pipe.raw"), wav = TempPath("pipe.wav"), rawStream = TempPath("pipe-raw.zev"),
                    wavStream = TempPath("pipe-wav.zev");
  const std::vector<uint8_t> audio = Tone(2 * 12000), broadcast = BroadcastWav();
  WriteFileBytes(raw, audio);
  WriteFileBytes(wav, broadcast);
  ASSERT_EQ(RunZevo({"-c", "2", "-j", raw, rawStream}).status, 0);
  ASSERT_EQ(RunZevo({"-w", wav, wavStream}).status, 0);
  const std::vector<uint8_t> rawZev = ReadFileBytes(rawStream), wavZev = ReadFileBytes(wavStream);

  // Raw audio from a pipe, spooled or counted with -n; a WAV file through pipes both ways.
  const RunResult spooled = RunZevo({"-c", "2", "-j", "-", "-"}, &audio);
  EXPECT_EQ(spooled.status, 0) << spooled.err;
  EXPECT_EQ(AsBytes(spooled.out), rawZev);
  EXPECT_NE(spooled.err.find("\naverage bit rate  : "), std::string::npos) << spooled.err;
  EXPECT_EQ(spooled.err.substr(spooled.err.size() - 7), "\nready\n");
  const std::string counted = TempPath("pipe-counted.zev");
  EXPECT_EQ(RunZevo({"-c", "2", "-j", "-n", "12000", "-", counted}, &audio).status, 0);
  EXPECT_EQ(ReadFileBytes(counted), rawZev);
  // -e from a counted pipe: the samples its frame-length trial reads ahead
  // are replayed to the encoder.
  const std::string extraStream = TempPath("pipe-extra.zev"), countedExtra = TempPath("pipe-counted-extra.zev");
  ASSERT_EQ(RunZevo({"-e", "-c", "2", "-j", raw, extraStream}).status, 0);
  EXPECT_EQ(RunZevo({"-e", "-c", "2", "-j", "-n", "12000", "-", countedExtra}, &audio).status, 0);
  EXPECT_EQ(ReadFileBytes(countedExtra), ReadFileBytes(extraStream));
  const RunResult wavPipes = RunZevo({"-w", "-", "-"}, &broadcast);
  EXPECT_EQ(AsBytes(wavPipes.out), wavZev);

  // Extraction from a pipe (spooled, so the WAV chunks are found) to standard output.
  const RunResult extracted = RunZevo({"-x", "-", "-"}, &wavZev);
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(AsBytes(extracted.out), broadcast);
  EXPECT_NE(extracted.err.find("\nZEVO file version : 1.6 DOS"), std::string::npos) << extracted.err;
  const RunResult fromFile = RunZevo({"-x", rawStream, "-"});
  EXPECT_EQ(AsBytes(fromFile.out), audio);
  // A message goes to standard error too.
  const RunResult refused = RunZevo({"-b", "100", raw, "-"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "\ninvalid maximum block length, program terminated\n");
}

TEST(Output, VerifyDecodesWhatWasWritten) {
  const std::string raw = TempPath("verify.raw"), wav = TempPath("verify.wav");
  WriteFileBytes(raw, Tone(2 * 7000));
  WriteFileBytes(wav, BroadcastWav());
  const struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"-v", "-c", "2", "-m", "2", raw}, TempPath("verify-m2.zev")},
      {{"-v", "-w", wav}, TempPath("verify-wav.zev")},
      {{"-v", "-s", "-u", "4", raw}, "/dev/null"},
      {{"-v", "-w", wav}, "-"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(c.output);
    const RunResult run = RunZevo(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string& console = c.output == "-" ? run.err : run.out;
    EXPECT_NE(console.find("\nverification      : the stream decodes to the input exactly ("), std::string::npos)
        << console;
  }
  const std::string direct = TempPath("verify-direct.zev");
  ASSERT_EQ(RunZevo({"-w", wav, direct}).status, 0);
  EXPECT_EQ(ReadFileBytes(TempPath("verify-wav.zev")), ReadFileBytes(direct));
}

}  // namespace
}  // namespace zevo::test
