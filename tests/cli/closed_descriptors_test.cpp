// The program started with standard input, output or error closed: the
// files it opens must not take descriptor 0, 1 or 2, or the console would
// be written into the output (or a spool copy of a pipe) and the output
// taken for the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <stdexcept>

#include "test_support.h"

extern char** environ;

namespace zevo::test {
namespace {

struct Input {
  std::string file;             // standard input reads this file, or
  std::vector<uint8_t> piped;   // a pipe delivers these bytes
};

// The program with descriptor `closed` closed and the other two standard
// descriptors as RunZevo sets them.
RunResult RunWithClosed(int closed, const std::vector<std::string>& args, const Input& input) {
  ZevoProcess process{-1, TempPath("closed.out"), TempPath("closed.err")};
  std::vector<std::string> strings{ZEVO_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int ends[2] = {-1, -1};
  if (!input.piped.empty() && pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ends[0] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, input.file.empty() ? "/dev/null" : input.file.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, process.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, process.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclose(&actions, closed);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start zevo");
  process.pid = pid;
  if (ends[0] >= 0) {
    close(ends[0]);
    std::signal(SIGPIPE, SIG_IGN);
    for (size_t done = 0; done < input.piped.size();) {
      const ssize_t n = write(ends[1], input.piped.data() + done, input.piped.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(ends[1]);
  }
  return WaitZevo(process);
}

// A stereo WAV of a few frames with a LIST chunk after the samples: from a
// pipe it is spooled, and its block written from the spool copy.
std::vector<uint8_t> ChordWav() { return ReadFileBytes(DataPath("../../samples/chord.wav")); }

TEST(ClosedDescriptors, NoFileTakesTheConsolesPlace) {
  const std::string raw = TempPath("closed.raw"), stream = TempPath("closed.zev"), wav = TempPath("closed.wav"),
                    wavStream = TempPath("closed-wav.zev");
  std::vector<uint8_t> audio;
  for (int i = 0; i < 60000; ++i) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(6000 * std::sin(i * 0.013))));
    audio.insert(audio.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
  }
  WriteFileBytes(raw, audio);
  WriteFileBytes(wav, ChordWav());
  ASSERT_EQ(RunZevo({raw, stream}).status, 0);
  ASSERT_EQ(RunZevo({wav, wavStream}).status, 0);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};

  // Standard output closed: the console is gone, the existing output gets
  // the samples alone.
  const std::string restored = TempPath("closed-restored.raw");
  WriteFileBytes(restored, old);
  RunResult run = RunWithClosed(1, {"-x", "-", restored}, {stream, {}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(restored), audio);

  // Standard error closed: the hint about the WAV header is not written
  // into the spool copy of the pipe.
  const std::string piped = TempPath("closed-piped.zev");
  run = RunWithClosed(2, {"-", piped}, {"", ChordWav()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.ends_with("\nready\n")) << run.out;
  EXPECT_EQ(ReadFileBytes(piped), ReadFileBytes(wavStream));

  // Standard output closed and named as the output: it is /dev/null, not
  // the input.
  run = RunWithClosed(1, {"-x", stream, "-"}, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.ends_with("\nready\n")) << run.err;

  // Standard input closed: an empty input, and no output file.
  const std::string none = TempPath("closed-none.raw");
  run = RunWithClosed(0, {"-x", "-", none}, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\nnot a compressed file (shorter than its header), program terminated\n");
  EXPECT_NE(access(none.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace zevo::test
