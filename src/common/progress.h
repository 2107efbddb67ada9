// The progress line of both drivers. On a terminal it is rewritten in
// place after every record; into a file or a pipe (a log) a figure is
// written at most once per tenth of the work, the first and the last
// included, so that a long run leaves one short line.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zevo {

class Progress {
 public:
  explicit Progress(std::FILE* console)
      : console_(console), terminal_(console != nullptr && isatty(fileno(console)) == 1) {}

  // "\n<what> progress :   0.0 %"
  void Start(const char* what) {
    if (console_ == nullptr) return;
    std::fprintf(console_, "\n%s progress :   0.0 %%", what);
    std::fflush(console_);
  }

  // On a terminal every record prints; only a changed figure is flushed,
  // which saves a system call per record while showing the same.
  void Update(int64_t done, int64_t total) {
    if (console_ == nullptr) return;
    if (!terminal_) {
      const int64_t tenth = total > 0 ? done * 10 / total : 10;
      if (tenth <= tenthShown_) return;
      tenthShown_ = tenth;
    }
    char figure[16];
    std::snprintf(figure, sizeof figure, "%5.1f %%", static_cast<double>(done) / static_cast<double>(total) * 100.0);
    std::fprintf(console_, "\b\b\b\b\b\b\b%s", figure);
    if (std::strcmp(figure, shown_) != 0) {
      std::fflush(console_);
      std::memcpy(shown_, figure, sizeof figure);
    }
  }

 private:
  std::FILE* console_;
  const bool terminal_;
  int64_t tenthShown_ = 0;  // off a terminal: the last tenth written (Start wrote the 0th)
  char shown_[16] = "";
};

}  // namespace zevo
