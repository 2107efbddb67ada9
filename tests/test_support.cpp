#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace zevo::test {

std::string DataPath(const std::string& relative) { return std::string(ZEVO_DATA_DIR) + "/" + relative; }

std::string SharedPath(const std::string& relative) { return std::string(ZEVO_SHARED_DIR) + "/" + relative; }

bool SharedExists(const std::string& relative) { return access(SharedPath(relative).c_str(), R_OK) == 0; }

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

std::vector<int16_t> ReadChannel(const std::string& path, int channels, int channel) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<int16_t> samples;
  const size_t frame = 2 * static_cast<size_t>(channels);
  for (size_t i = 2 * static_cast<size_t>(channel); i + 1 < bytes.size(); i += frame) {
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

namespace {

std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

RunResult RunZevo(const std::vector<std::string>& args) {
  static int runs = 0;
  const std::string outPath = TempPath("run" + std::to_string(runs) + ".out");
  const std::string errPath = TempPath("run" + std::to_string(runs) + ".err");
  ++runs;

  std::vector<std::string> argv_strings{ZEVO_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start zevo");

  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  return result;
}

}  // namespace zevo::test
