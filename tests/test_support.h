// Helpers shared by the tests: paths, whole-file I/O and running the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/cpu.h"

namespace zevo::test {

// A file of the project's own test data (tests/data: vectors, corpus excerpts).
std::string DataPath(const std::string& relative);
// A file of the shared material beside the project (../shared: the full
// corpus), which a clone alone does not have; see ZEVO_SKIP_WITHOUT_SHARED.
std::string SharedPath(const std::string& relative);
bool SharedExists(const std::string& relative);
// A fresh path in this test program's own temporary folder.
std::string TempPath(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);

// A line of the conformance vectors' cases.txt: zevo OPTIONS INPUT must
// write NAME.zev, and zevo -x EXTRACT-OPTIONS NAME.zev must restore NAME.out.
struct VectorCase {
  std::string name, input;
  std::vector<std::string> options, extractOptions;
};
std::vector<VectorCase> LoadVectorCases();
// Without it GoogleTest prints the raw bytes of the strings, which valgrind
// reports as reads of uninitialised memory.
void PrintTo(const VectorCase& c, std::ostream* os);

// Whether a stream ends with an integrity block, and the stream without it
// (what -p writes).
bool EndsWithIntegrityBlock(const std::vector<uint8_t>& stream);
std::vector<uint8_t> WithoutIntegrityBlock(const std::vector<uint8_t>& stream);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Channel `channel` (from 0) of raw 16-bit little-endian PCM with `channels`
// interleaved channels.
std::vector<int16_t> ReadChannel(const std::string& path, int channels, int channel);

struct ZevoProcess {
  int pid = -1;
  std::string outPath, errPath;
};
// Starts the program with the arguments, no shell involved; standard input
// is the file descriptor stdinFd (closed in the test), or /dev/null.
ZevoProcess StartZevo(const std::vector<std::string>& args, int stdinFd = -1);
RunResult WaitZevo(const ZevoProcess& process);

// Runs the zevo program with the arguments, no shell involved. Standard
// input is /dev/null, or a pipe that delivers pipedInput when it is given.
RunResult RunZevo(const std::vector<std::string>& args, const std::vector<uint8_t>* pipedInput = nullptr);

// The levels among `levels` that this processor runs (common/cpu.h), lowest
// first. Copies of the others are not run here: it says so, once a level.
std::vector<CpuLevel> RunnableLevels(std::span<const CpuLevel> levels);

// The levels with a copy of their own in copies that this processor runs.
template <typename Function>
std::vector<CpuLevel> CopyLevels(const CpuCopies<Function>& copies) {
  std::vector<CpuLevel> own;
  for (CpuLevel level : kCpuLevels) {
    if (copies.HasOwn(level)) own.push_back(level);
  }
  return RunnableLevels(own);
}

}  // namespace zevo::test

// In a test's body: skips the test, saying why, when a file of ../shared is not there.
#define ZEVO_SKIP_WITHOUT_SHARED(relative)                         \
  if (::zevo::test::SharedExists(relative)) {                      \
  } else                                                           \
    GTEST_SKIP() << "needs " << ::zevo::test::SharedPath(relative) \
                 << " (the full corpus beside the project, not part of a clone), which is not there"
