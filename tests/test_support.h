// Helpers shared by the tests: paths, whole-file I/O and running the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zevo::test {

// A file of the shared material (corpus, vectors) beside the project.
std::string SharedPath(const std::string& relative);
// A fresh path in this test program's own temporary folder.
std::string TempPath(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Runs the zevo program with the arguments, no shell involved.
RunResult RunZevo(const std::vector<std::string>& args);

}  // namespace zevo::test
