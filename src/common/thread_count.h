// The number of threads a run uses: the -T setting, 0 meaning every core
// that this process may run on.
#pragma once

namespace zevo {

// More threads than this never help: frames in flight and memory grow with them.
constexpr int kMaxThreads = 64;

// 0 gives the available cores, a negative count is refused (FatalError).
// The result is 1..kMaxThreads.
int ResolveThreadCount(int requested);

}  // namespace zevo
