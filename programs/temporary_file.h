// The temporary file that an output is finished in. Where the system
// allows it (Linux's O_TMPFILE) it has no name while it is written, so
// that nothing is left behind however the program ends, SIGKILL included;
// a name is given only when it is complete (Publish). Elsewhere it is
// created under a short name in its folder (".zevo-PID-N": never longer
// than a valid output name), which every catchable signal whose default
// ends the program removes (unless the signal is ignored or another
// handler was already installed), and which a file that is only copied
// from does not keep at all.
#pragma once

#include <cstdio>
#include <string>

namespace zevo {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();  // closes it and removes a name it has
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // A new empty file in folder (a descriptor, which must stay open as long
  // as this does), open for reading and writing, mode 0600; published
  // tells whether it will get a name there. False, with errno set, when the
  // folder cannot hold one.
  bool Open(int folder, bool published);
  std::FILE* Get() const { return file_; }
  // Gives the file, whose bytes are flushed, the name in its folder,
  // replacing what was there. False, with errno set, when that fails.
  bool Publish(const std::string& name);
  // Closes it; false when its bytes could not be written.
  bool Close();

 private:
  bool Link();  // a name for an unnamed file
  void Forget();

  int folder_ = -1;
  std::FILE* file_ = nullptr;
  std::string name_;  // while it has one
};

}  // namespace zevo
