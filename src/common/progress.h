// The progress line of both drivers, rewritten in place after every record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zevo {

class Progress {
 public:
  explicit Progress(std::FILE* console) : console_(console) {}

  // "\n<what> progress :   0.0 %"
  void Start(const char* what) {
    if (console_ == nullptr) return;
    std::fprintf(console_, "\n%s progress :   0.0 %%", what);
    std::fflush(console_);
  }

  // Every record prints; only a changed figure is flushed, which saves a
  // system call per record while showing the same.
  void Update(int64_t done, int64_t total) {
    if (console_ == nullptr) return;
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
  char shown_[16] = "";
};

}  // namespace zevo
