/*
 * Runs the program under test as a child process and supplies the files, sample data and test
 * cases around it. A run sends the child's output and error streams to numbered files in a
 * temporary folder, and they are read back once the child has ended. Because output goes to files
 * and not pipes, a child cannot block on its output while the test is still feeding its input.
 * Starting and waiting are separate steps, so a test can act while the child runs; each started
 * process is to be waited for once.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace zevo::test {

std::string DataPath(const std::string& relative) { return std::string(ZEVO_DATA_DIR) + "/" + relative; }

std::string SharedPath(const std::string& relative) { return std::string(ZEVO_SHARED_DIR) + "/" + relative; }

bool SharedExists(const std::string& relative) { return access(SharedPath(relative).c_str(), R_OK) == 0; }

// The folder is made on the first call and shared by later ones in this process, so the same name
// gives the same path again. mkdtemp fills in the X's in place and therefore needs a writable
// array.
std::string TempPath(const std::string& name) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/zevo-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::string(pattern);
  }();
  return folder + "/" + name;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Starts at the channel's first sample and strides by whole frames: channel 1 of 2 reads the bytes
// at 2, 6, 10 and so on. An odd byte at the end is dropped. channels must be at least 1, or the
// stride would be zero.
std::vector<int16_t> ReadChannel(const std::string& path, int channels, int channel) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<int16_t> samples;
  const size_t frame = 2 * static_cast<size_t>(channels);
  for (size_t i = 2 * static_cast<size_t>(channel); i + 1 < bytes.size(); i += frame) {
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

std::vector<CpuLevel> RunnableLevels(std::span<const CpuLevel> levels) {
  // Outlives the call, so a level's note is printed once however many tests ask for it.
  static bool noted[kCpuLevelCount] = {};
  std::vector<CpuLevel> runnable;
  for (CpuLevel level : levels) {
    if (CpuRuns(level)) {
      runnable.push_back(level);
    } else if (!noted[static_cast<int>(level)]) {
      noted[static_cast<int>(level)] = true;
      std::cout << "[   NOTE   ] the " << CpuLevelName(level) << " copies are not run: this processor lacks the level\n";
    }
  }
  return runnable;
}

namespace {

std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ZevoProcess StartZevo(const std::vector<std::string>& args, int stdinFd) {
  // Numbers the output files, so that processes running side by side do not overwrite each
  // other's.
  static int runs = 0;
  ZevoProcess process;
  process.outPath = TempPath("run" + std::to_string(runs) + ".out");
  process.errPath = TempPath("run" + std::to_string(runs) + ".err");
  ++runs;

  std::vector<std::string> argv_strings{ZEVO_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_strings, which must not grow from here on: moving its strings
  // could leave them dangling.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, process.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, process.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start zevo");
  // With the test's copy of the read end closed, the child holds the last one. Once it exits,
  // RunZevo's write fails instead of blocking on a full pipe.
  if (stdinFd >= 0) close(stdinFd);
  process.pid = pid;
  return process;
}

RunResult WaitZevo(const ZevoProcess& process) {
  int wstatus = 0;
  // The output files are complete only after the child has ended, so this wait precedes reading
  // them. A child killed by signal 6 gives status 134.
  waitpid(process.pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = Slurp(process.outPath);
  result.err = Slurp(process.errPath);
  return result;
}

RunResult RunZevo(const std::vector<std::string>& args, const std::vector<uint8_t>* pipedInput) {
  if (pipedInput == nullptr) return WaitZevo(StartZevo(args));
  int ends[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and not see it end.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const ZevoProcess process = StartZevo(args, ends[0]);
  // The program may stop reading early; a write to the closed pipe then
  // fails instead of killing the test.
  std::signal(SIGPIPE, SIG_IGN);
  // A write may take only part of the data, so the loop resumes at done.
  for (size_t done = 0; done < pipedInput->size();) {
    const ssize_t n = write(ends[1], pipedInput->data() + done, pipedInput->size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Ends the child's input; waiting first could hang on a program that reads to the end.
  close(ends[1]);
  return WaitZevo(process);
}

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::vector<VectorCase> LoadVectorCases() {
  std::ifstream in(DataPath("vectors/cases.txt"));
  std::vector<VectorCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string f; std::getline(row, f, '|');) fields.push_back(f);
    // getline yields no field after a final '|', so a row without extract options has three
    // fields; the fourth is filled in as an empty string and becomes an empty list.
    fields.resize(4);
    cases.push_back({fields[0], fields[1], Words(fields[2]), Words(fields[3])});
  }
  return cases;
}

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

bool EndsWithIntegrityBlock(const std::vector<uint8_t>& stream) {
  const size_t n = stream.size();
  return n >= 20 && stream[n - 4] == 'Z' && stream[n - 3] == 'V' && stream[n - 2] == 'I' && stream[n - 1] == 'C';
}

std::vector<uint8_t> WithoutIntegrityBlock(const std::vector<uint8_t>& stream) {
  if (!EndsWithIntegrityBlock(stream)) return stream;
  const uint8_t* length = &stream[stream.size() - 8];
  // The big-endian length sits in the four bytes before the closing letters and counts back from
  // the end of the stream: 00 00 00 14 removes the last 20 bytes.
  const size_t L = static_cast<size_t>(length[0]) << 24 | static_cast<size_t>(length[1]) << 16 |
                   static_cast<size_t>(length[2]) << 8 | length[3];
  // A length beyond the stream is cut to its size, giving an empty result rather than an iterator
  // before the beginning.
  return {stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(std::min(L, stream.size()))};
}

}  // namespace zevo::test
