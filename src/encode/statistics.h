// The statistics a compression prints at its end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "encode/settings.h"

namespace zevo {

// n samples per channel announced, samplesRead of them found in the input,
// compressed bytes written. Nothing when console is null.
void PrintStatistics(std::FILE* console, const Settings& s, int64_t n, int64_t samplesRead, uint64_t compressed);

}  // namespace zevo
