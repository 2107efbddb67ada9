#include "programs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/fatal.h"

namespace zevo {

namespace {

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no permission to read it
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As the system's own limit on links followed in a row.
constexpr int kMostLinks = 40;

// The folder part of path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the system refuses to follow links planted in shared folders
// (Linux's fs.protected_symlinks; assumed where it cannot be read).
bool LinksAreProtected() {
  std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
  if (setting == nullptr) return true;
  const int value = std::fgetc(setting);
  std::fclose(setting);
  return value != '0';
}

// A link that the system would not follow: in a sticky folder that others
// may write, owned by neither the user nor the folder's owner.
bool Planted(const std::string& path, const struct stat& link) {
  struct stat folder {};
  return stat(FolderOf(path).c_str(), &folder) == 0 && (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
         link.st_uid != geteuid() && link.st_uid != folder.st_uid && LinksAreProtected();
}

// The file that path names once the symbolic links of its last component
// are followed, existing or not (a dangling link names the file to
// create), as the system would follow them; 0, or the error with which it
// would refuse.
int FollowLinks(std::string& path) {
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (Planted(path, info)) return EACCES;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return 0;  // opening it reports what is wrong
    target.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  return ELOOP;
}

// The mode that fopen would give a new file.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives fd the existing file's owner, group and mode; false where that is
// not allowed (another user's file, a group the user is not in, a
// set-group-ID bit that the system drops).
bool TakeAttributes(int fd, const struct stat& existing) {
  struct stat own {};
  if (fstat(fd, &own) != 0) return false;
  if ((own.st_uid != existing.st_uid || own.st_gid != existing.st_gid) &&
      fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  const mode_t mode = existing.st_mode & 07777;
  return fchmod(fd, mode) == 0 && fstat(fd, &own) == 0 && (own.st_mode & 07777) == mode;
}

// Every byte of from into to, both from their start.
bool CopyAll(int from, int to) {
  char piece[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(from, piece, sizeof piece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, piece + done, static_cast<size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

[[noreturn]] void CannotClose() { FatalExit("error closing the output file, program terminated"); }

}  // namespace

OutputFile::Descriptor::~Descriptor() { Close(); }

bool OutputFile::Descriptor::Close() {
  const bool closed = fd < 0 || close(fd) == 0;
  fd = -1;
  return closed;
}

bool IsStandardOutput(const std::string& path) {
  struct stat out {}, named {};
  return path == "-" || (!path.empty() && fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &named) == 0 &&
                         out.st_dev == named.st_dev && out.st_ino == named.st_ino);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (IsStandardOutput(path)) {
    direct_ = stdout;
    return;
  }
  if (path.empty()) CannotCreate(ENOENT);
  std::string target = path;
  if (const int error = FollowLinks(target); error != 0) CannotCreate(error);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    OpenDirect();
    return;
  }
  const std::string folder = FolderOf(target);
  name_ = target.substr(target.rfind('/') + 1);  // all of it when there is no slash
  if (name_.empty()) CannotCreate(EISDIR);
  if ((folder_.fd = open(folder.c_str(), kFolderFlags)) < 0) CannotCreate(errno);
  if (!exists) {
    how_ = How::Replace;
    if (!temporary_.Open(folder_.fd, true) || fchmod(fileno(temporary_.Get()), NewFileMode()) != 0) {
      CannotCreate(errno);
    }
    return;
  }
  // Whoever may not write the file may not replace it either.
  existing_.fd = openat(folder_.fd, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (existing_.fd < 0 || fstat(existing_.fd, &existing) != 0) CannotCreate(errno);
  if (!S_ISREG(existing.st_mode)) {
    OpenDirect();
  } else if (existing.st_nlink == 1) {
    PrepareReplacement(existing);
  } else {
    PrepareCopy();
  }
}

OutputFile::~OutputFile() {
  if (direct_ != nullptr && direct_ != stdout) std::fclose(direct_);
}

void OutputFile::OpenDirect() {
  how_ = How::Direct;
  existing_.Close();
  if ((direct_ = std::fopen(path_.c_str(), "wb")) == nullptr) CannotCreate(errno);
}

// Beside the file, with its owner, group and mode; where that cannot be,
// the result is copied into it.
void OutputFile::PrepareReplacement(const struct stat& existing) {
  how_ = How::Replace;
  if (temporary_.Open(folder_.fd, true) && TakeAttributes(fileno(temporary_.Get()), existing)) return;
  temporary_.Close();
  PrepareCopy();
}

// Beside the file where its folder can hold another, else in the system's
// temporary folder.
void OutputFile::PrepareCopy() {
  how_ = How::CopyInto;
  if (temporary_.Open(folder_.fd, false)) return;
  const char* scratch = std::getenv("TMPDIR");
  if (scratch == nullptr || *scratch == '\0') scratch = P_tmpdir;
  if ((scratch_.fd = open(scratch, kFolderFlags)) < 0 || !temporary_.Open(scratch_.fd, false)) {
    CannotCreate(errno);
  }
}

void OutputFile::Commit() {
  if (how_ == How::Direct) {
    std::FILE* file = direct_;
    direct_ = nullptr;
    bool closed = std::fflush(file) == 0;
    if (file != stdout) closed = std::fclose(file) == 0 && closed;
    if (!closed) CannotClose();
    return;
  }
  if (how_ == How::CopyInto) return CopyInto();
  std::FILE* file = temporary_.Get();
  if (std::fflush(file) != 0) CannotClose();
  if (carry_) {
    // As far as the system lets the file have them; the output is complete
    // without. Its owner may still write it, so that a later run can
    // replace it.
    fchmod(fileno(file), (input_.st_mode & 0777) | S_IWUSR);
    const struct timespec times[2] = {input_.st_atim, input_.st_mtim};
    futimens(fileno(file), times);
  }
  // Complete on disk before it replaces anything.
  if (fsync(fileno(file)) != 0) CannotClose();
  if (!temporary_.Publish(name_)) {
    // The system may refuse what it was expected to allow (a file that is
    // a mount point): the existing file then takes a copy.
    if (existing_.fd >= 0) return CopyInto();
    FatalExit(Format("error moving the output file into place (%s), program terminated",
                     SystemErrorText(errno).c_str()));
  }
  if (!temporary_.Close()) CannotClose();
}

// Only now is the existing file touched: the result is complete.
void OutputFile::CopyInto() {
  std::FILE* file = temporary_.Get();
  if (std::fflush(file) != 0) CannotClose();
  errno = 0;
  if (ftruncate(existing_.fd, 0) != 0 || !CopyAll(fileno(file), existing_.fd) || fsync(existing_.fd) != 0) {
    FatalExit(FileErrorMessage("writing the output file"));
  }
  if (!existing_.Close() || !temporary_.Close()) CannotClose();
}

void OutputFile::CannotCreate(int error) const {
  throw FatalError(Format("cannot create the output file %s (%s)\n", path_.c_str(), SystemErrorText(error).c_str()),
                   MessageStream::Stderr, 1);
}

}  // namespace zevo
