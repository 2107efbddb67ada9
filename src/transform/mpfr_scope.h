// Every MPFR call of the library runs inside an MpfrScope. MPFR keeps
// caches (of pi, log 2, ...) that are per thread only when it was built
// thread-safe (mpfr_buildopt_tls_p); otherwise the scopes take turns under
// one lock. Each thread that used MPFR frees its caches when it ends.
#pragma once

#include <mutex>

namespace zevo {

class MpfrScope {
 public:
  MpfrScope();
  MpfrScope(const MpfrScope&) = delete;
  MpfrScope& operator=(const MpfrScope&) = delete;

 private:
  std::unique_lock<std::mutex> turn_;  // held only without thread-safe MPFR
};

}  // namespace zevo
