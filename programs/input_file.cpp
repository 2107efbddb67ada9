/*
 * Keeps one open stdio stream and the offset where reading began, so that the input can be read
 * again from there. Spool puts a temporary copy in the stream's place, so a pointer taken from Get
 * before it must be fetched again.
 */
#include "programs/input_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/fatal.h"

namespace zevo {

InputFile::InputFile(const std::string& path) {
  if (path == "-") {
    file_ = stdin;
    owned_ = false;
  } else if ((file_ = std::fopen(path.c_str(), "rb")) == nullptr) {
    throw FatalError(Format("cannot open the input file %s (%s)\n", path.c_str(), SystemErrorText(errno).c_str()),
                     MessageStream::Stderr, 1);
  }
  // Redirected standard input may not begin at 0. A pipe gives -1 here, which Spool replaces.
  start_ = ftello(file_);
}

InputFile::~InputFile() {
  if (owned_) std::fclose(file_);
}

bool InputFile::IsPipe() const {
  struct stat info {};
  return fstat(fileno(file_), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

void InputFile::Spool() {
  std::FILE* copy = std::tmpfile();
  if (copy == nullptr) {
    FatalExit(Format("error creating a temporary copy of the input (%s), program terminated",
                     SystemErrorText(errno).c_str()));
  }
  char piece[1 << 16];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, file_)) > 0) {
    if (std::fwrite(piece, 1, got, copy) != got) {
      // Saved first, since fclose may change errno.
      const int error = errno;
      std::fclose(copy);
      FatalExit(Format("error writing a temporary copy of the input (%s), program terminated",
                       SystemErrorText(error).c_str()));
    }
  }
  // Asked before the source is closed, but thrown only once the members hold the copy, so that the
  // destructor closes it.
  const bool failed = std::ferror(file_) != 0;
  if (owned_) std::fclose(file_);
  file_ = copy;
  owned_ = true;
  start_ = 0;
  if (failed) FatalExit("error reading the input file, program terminated");
  // The copy stands at its end after the writes, and stdio needs a seek between writing and
  // reading.
  Restart();
}

void InputFile::Restart() {
  if (fseeko(file_, start_, SEEK_SET) != 0) {
    FatalExit(Format("error rewinding the input file (%s), program terminated", SystemErrorText(errno).c_str()));
  }
}

}  // namespace zevo
