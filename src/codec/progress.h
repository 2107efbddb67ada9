// The progress line of both drivers, rewritten in place after every record.
#pragma once

#include <cstdint>
#include <cstdio>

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

  void Update(int64_t done, int64_t total) {
    if (console_ == nullptr) return;
    std::fprintf(console_, "\b\b\b\b\b\b\b%5.1f %%",
                 static_cast<double>(done) / static_cast<double>(total) * 100.0);
    std::fflush(console_);
  }

 private:
  std::FILE* console_;
};

}  // namespace zevo
