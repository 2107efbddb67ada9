#include "transform/mpfr_scope.h"

#include <mpfr.h>

namespace zevo {

namespace {

bool ThreadSafeMpfr() {
  static const bool threadSafe = mpfr_buildopt_tls_p() != 0;
  return threadSafe;
}

std::mutex& SharedTurn() {
  static std::mutex turn;
  return turn;
}

// Made on a thread's first MPFR use; its destructor runs when the thread ends.
struct ThreadCaches {
  ~ThreadCaches() {
    std::unique_lock<std::mutex> turn;
    if (!ThreadSafeMpfr()) turn = std::unique_lock<std::mutex>(SharedTurn());
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  }
};

}  // namespace

MpfrScope::MpfrScope() {
  if (!ThreadSafeMpfr()) turn_ = std::unique_lock<std::mutex>(SharedTurn());
  thread_local ThreadCaches caches;
  static_cast<void>(caches);
}

}  // namespace zevo
