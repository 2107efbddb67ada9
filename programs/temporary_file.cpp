#include "programs/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace zevo {

namespace {

// The one name that a signal must remove. A signal handler can see only
// static storage; the program has a single output.
volatile sig_atomic_t gPending = 0;
int gPendingFolder = -1;
char gPendingName[NAME_MAX + 1];

extern "C" void RemovePendingAndDie(int signal) {
  if (gPending != 0) unlinkat(gPendingFolder, gPendingName, 0);
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered once this handler returns
}

void CatchOne(int signal) {
  struct sigaction action {}, old {};
  action.sa_handler = RemovePendingAndDie;
  sigfillset(&action.sa_mask);
  // An ignored signal (nohup, a shell's trap) stays ignored, and a handler
  // that is already there (a sanitizer's) stays too.
  if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(signal, &action, nullptr);
}

// Every signal whose default action ends the program and that a handler
// can catch.
void CatchTerminatingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                           SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS}) {
    CatchOne(signal);
  }
#ifdef __linux__
  for (const int signal : {SIGSTKFLT, SIGPWR, SIGIO}) CatchOne(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) CatchOne(signal);
#endif
}

void SetPending(int folder, const std::string& name) {
  CatchTerminatingSignals();
  gPending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPendingFolder = folder;
  std::memcpy(gPendingName, name.c_str(), name.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPending = 1;
}

void ClearPending() { gPending = 0; }

// Short, and unique with O_EXCL: a valid output name never gets too long
// because of it.
std::string NextName() {
  static unsigned count = 0;
  return ".zevo-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

constexpr int kNameTries = 100;

#ifdef O_TMPFILE
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file gets its name through /proc, or, for a process that may
// (root), through its descriptor alone.
bool Linkable(int fd) { return access(ProcPath(fd).c_str(), F_OK) == 0 || geteuid() == 0; }

// Where no unnamed file can be made, a named one may still be.
bool Unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
#endif

}  // namespace

TemporaryFile::~TemporaryFile() { Close(); }

bool TemporaryFile::Open(int folder, bool published) {
  folder_ = folder;
  int fd = -1;
#ifdef O_TMPFILE
  fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 && published && !Linkable(fd)) {
    close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd < 0 && !Unsupported(errno)) return false;
#endif
  for (int tries = 0; fd < 0 && tries < kNameTries; ++tries) {
    const std::string name = NextName();
    SetPending(folder, name);  // before the file exists: no signal may find it unlisted
    fd = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      ClearPending();
      if (errno != EEXIST) return false;
    } else if (published) {
      name_ = name;
    } else {
      unlinkat(folder, name.c_str(), 0);
      ClearPending();
    }
  }
  if (fd < 0) return false;
  file_ = fdopen(fd, "w+b");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    Forget();
    errno = error;
    return false;
  }
  return true;
}

bool TemporaryFile::Link() {
#ifdef O_TMPFILE
  const int fd = fileno(file_);
  const std::string proc = ProcPath(fd);
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = NextName();
    SetPending(folder_, name);
    if (linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST && linkat(fd, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0)) {
      name_ = name;
      return true;
    }
    ClearPending();
    if (errno != EEXIST) return false;
  }
#endif
  errno = EEXIST;
  return false;
}

bool TemporaryFile::Publish(const std::string& name) {
  if (name_.empty() && !Link()) return false;
  if (renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return false;
  name_.clear();
  ClearPending();
  return true;
}

bool TemporaryFile::Close() {
  const bool closed = file_ == nullptr || std::fclose(file_) == 0;
  file_ = nullptr;
  Forget();
  return closed;
}

void TemporaryFile::Forget() {
  if (name_.empty()) return;
  unlinkat(folder_, name_.c_str(), 0);
  name_.clear();
  ClearPending();
}

}  // namespace zevo
