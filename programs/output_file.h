// The output file. A regular file, or a name that does not exist yet, is
// written as a temporary file beside it, which replaces it only when the run
// succeeded (Commit); on a failure, and on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE or SIGXFSZ (unless ignored), the temporary file is
// removed and an existing file stays as it was. Anything else (a device such as /dev/null, a pipe, "-" for standard
// output) is written directly and never replaced: the program may run as
// root.
#pragma once

#include <cstdio>
#include <string>

namespace zevo {

class OutputFile {
 public:
  // A failure to create it names the file and the reason on standard error.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes an uncommitted temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Get() const { return file_; }
  // Written through a temporary file, which can also be read back.
  bool Replaces() const { return !temporary_.empty(); }
  // Closes the file and, for a temporary one, moves it into place.
  void Commit();

 private:
  void Discard();  // removes the temporary file

  std::string path_;       // where the result goes
  std::string temporary_;  // the temporary file beside it, until Commit
  std::FILE* file_ = nullptr;
};

}  // namespace zevo
