// The output file. Nothing that exists is touched before the result is
// complete, and what is replaced keeps what it was:
// - A name that does not exist yet, or a regular file with one link whose
//   owner, group and mode the new file can be given, is finished in a
//   temporary file in the same folder (temporary_file.h: unnamed where the
//   system allows it), which takes its place when the run succeeded
//   (Commit). A symbolic link is followed, to its target's place (a
//   dangling one creates its target); the link stays.
// - Any other regular file (more than one link, another user's, in a
//   folder that cannot hold a temporary file) is finished in a temporary
//   file (beside it, or in the system's temporary folder) and then copied
//   into it, so that every name of it sees the new content.
// - A file that the user may not write is refused, as opening it for
//   writing would be, before any work; so is an empty name.
// - Anything else (a device such as /dev/null, a pipe, "-" or any other
//   name of the program's standard output) is written directly.
// A file that the run creates, or replaces by renaming, can take the
// input's permission bits and times (CarryOver); a file written directly
// or copied into keeps its own.
// On a failure the temporary file is removed and an existing file stays as
// it was.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "programs/temporary_file.h"

namespace zevo {

// Whether path names the program's standard output ("-", /dev/stdout, or
// the file that standard output was opened on).
bool IsStandardOutput(const std::string& path);

class OutputFile {
 public:
  // A failure to create it names the file and the reason on standard error.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Get() const { return how_ == How::Direct ? direct_ : temporary_.Get(); }
  // Written through a temporary file, which can also be read back.
  bool Replaces() const { return how_ != How::Direct; }
  // The input's permission bits and times, given to the result at Commit
  // when it is a new file in the output's place.
  void CarryOver(const struct stat& input) { input_ = input; carry_ = true; }
  // Closes the file and, for a temporary one, puts the result in place.
  void Commit();

 private:
  enum class How {
    Direct,    // the file itself
    Replace,   // a temporary file that takes the file's place
    CopyInto,  // a temporary file copied into the existing file
  };

  void OpenDirect();
  void PrepareReplacement(const struct stat& existing);
  void PrepareCopy();
  void CopyInto();
  [[noreturn]] void CannotCreate(int error) const;

  // A file descriptor that closes itself.
  struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    bool Close();
  };

  How how_ = How::Direct;
  std::string path_;     // as given, for messages
  Descriptor folder_;    // the folder of the file that the result goes to
  std::string name_;     // that file's name there
  Descriptor existing_;  // the existing file, open for writing
  Descriptor scratch_;   // the system's temporary folder, when the result is finished there
  std::FILE* direct_ = nullptr;
  struct stat input_ {};
  bool carry_ = false;
  TemporaryFile temporary_;  // last: closed before the folders
};

}  // namespace zevo
