// A failed allocation anywhere in a run, in the program's own code or in a
// worker thread, ends the run with a message and status 1: never an abort,
// never a temporary file left behind. Every allocation of a small run fails
// in turn (operator new of this test program fails once at the k-th call).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "programs/command_line.h"
#include "test_support.h"

namespace {

std::atomic<long> gCountdown{-1};  // the allocation that fails; -1: none

}  // namespace

void* operator new(std::size_t size) {
  if (gCountdown.load(std::memory_order_relaxed) >= 0 && gCountdown.fetch_sub(1) == 0) throw std::bad_alloc();
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zevo::test {
namespace {

std::vector<uint8_t> Stereo(int pairs) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 2 * pairs; ++i) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(6000 * std::sin(i * 0.021))));
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  return bytes;
}

// Runs the command line in this process, its allocation `failing` failing,
// with standard output and error in a file; returns the status and what was
// printed. failed tells whether that allocation came.
int RunInProcess(std::vector<std::string> args, long failing, std::string& printed, bool& failed) {
  const std::string log = TempPath("allocation.log");
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 1);
  dup2(file, 2);
  close(file);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  gCountdown = failing;
  const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data());
  failed = gCountdown.exchange(-1) < 0;
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  const std::vector<uint8_t> bytes = ReadFileBytes(log);
  printed.assign(bytes.begin(), bytes.end());
  return status;
}

TEST(OutOfMemory, EveryFailedAllocationIsReported) {
  const std::string raw = TempPath("memory.raw"), stream = TempPath("memory.zev"), out = TempPath("memory.out");
  const std::string longer = TempPath("memory-long.raw");
  WriteFileBytes(raw, Stereo(5000));
  // Enough frames for the encoder's workers (one per four tasks of 8 frames).
  WriteFileBytes(longer, Stereo(70000));
  ASSERT_EQ(RunZevo({"-c", "2", "-j", "-b", "512", raw, stream}).status, 0);
  // Each its own output: extraction would not replace a stream.
  const std::vector<std::vector<std::string>> runs = {
      {"zevo", "-v", "-c", "2", "-j", "-b", "512", raw, out + "1"},
      {"zevo", "-T", "4", "-c", "2", "-j", "-b", "512", longer, out + "2"},
      {"zevo", "-x", stream, out + "3"},
      {"zevo", "-x", "-T", "4", stream, out + "4"},
  };
  for (const auto& args : runs) {
    for (long k = 0;; ++k) {
      std::string printed;
      bool failed = false;
      const int status = RunInProcess(args, k, printed, failed);
      if (!failed) {
        EXPECT_EQ(status, 0) << printed;
        EXPECT_GT(k, 10);
        break;
      }
      ASSERT_EQ(status, 1) << args[1] << ", allocation " << k << ": " << printed;
      ASSERT_NE(printed.find("allocation"), std::string::npos) << args[1] << ", allocation " << k << ": " << printed;
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path())) {
        ASSERT_EQ(entry.path().filename().string().find(".zevo-"), std::string::npos) << "allocation " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zevo::test
