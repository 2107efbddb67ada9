// The input file: a name, or "-" for standard input. A pipe can be copied
// to an unnamed temporary file first (Spool), which then serves every read:
// its size is known, it can seek, and it can be read twice.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace zevo {

class InputFile {
 public:
  // A failure to open it names the file and the reason on standard error.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::FILE* Get() const { return file_; }
  // A pipe or a socket: no size, no seeking.
  bool IsPipe() const;
  void Spool();
  // Back to where reading started.
  void Restart();

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = true;  // not for standard input
  off_t start_ = 0;
};

}  // namespace zevo
