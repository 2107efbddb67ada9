#include "common/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "common/fatal.h"

namespace zevo {

namespace {

// The cores of the process's affinity mask (taskset, containers), which
// can be fewer than the machine has.
int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int ResolveThreadCount(int requested) {
  if (requested < 0) FatalExit("invalid number of threads, program terminated");
  const int threads = requested > 0 ? requested : AvailableCores();
  return std::clamp(threads, 1, kMaxThreads);
}

}  // namespace zevo
