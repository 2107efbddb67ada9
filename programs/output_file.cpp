#include "programs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"

namespace zevo {

namespace {

// The one temporary file that a signal must remove. A signal handler can
// see only static storage; the program has a single output.
char gPendingPath[PATH_MAX + 1];
volatile sig_atomic_t gPending = 0;
// Those whose default ends the program: an interruption, a closed pipe on
// the console, a file size limit.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

extern "C" void RemovePendingAndDie(int signal) {
  if (gPending != 0) unlink(gPendingPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void SetPending(const std::string& path) {
  gPending = 0;
  if (path.empty() || path.size() > PATH_MAX) return;
  std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
  gPending = 1;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) {
    struct sigaction old {};
    // An ignored signal (nohup, a shell's trap) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

[[noreturn]] void CannotCreate(const std::string& path, int error) {
  throw FatalError(Format("cannot create the output file %s (%s)\n", path.c_str(), SystemErrorText(error).c_str()),
                   MessageStream::Stderr, 1);
}

// The mode that fopen would give a new file, or the existing file's.
mode_t ModeFor(const struct stat* existing) {
  if (existing != nullptr) return existing->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    file_ = stdout;
    return;
  }
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) CannotCreate(path, errno);
    return;
  }
  if (exists) {
    // Through a symbolic link the file itself is replaced, not the link.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) CannotCreate(path, errno);
    path_ = resolved;
  }
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  temporary_ = folder + "." + path_.substr(slash + 1) + ".zevo-XXXXXX";
  const int fd = mkstemp(temporary_.data());
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    CannotCreate(path, error);
  }
  SetPending(temporary_);
  // Nothing below may throw before the file is open, or it would stay.
  if (fchmod(fd, ModeFor(exists ? &info : nullptr)) != 0 || (file_ = fdopen(fd, "w+b")) == nullptr) {
    const int error = errno;
    close(fd);
    Discard();
    CannotCreate(path, error);
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  Discard();
}

void OutputFile::Discard() {
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  temporary_.clear();
  SetPending("");
}

void OutputFile::Commit() {
  std::FILE* file = file_;
  file_ = nullptr;
  bool closed = std::fflush(file) == 0;
  if (file != stdout) {
    if (!temporary_.empty()) closed = fsync(fileno(file)) == 0 && closed;  // complete on disk before it replaces
    closed = std::fclose(file) == 0 && closed;
  }
  if (!closed) FatalExit("error closing the output file, program terminated");
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    FatalExit(Format("error moving the output file into place (%s), program terminated",
                     SystemErrorText(errno).c_str()));
  }
  temporary_.clear();
  SetPending("");
}

}  // namespace zevo
