// The statistics a compression prints at its end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "encode/encoder.h"

namespace zevo {

// The figures of a compression whose whole stream has compressed bytes.
// Nothing when console is null.
void PrintStatistics(std::FILE* console, const EncodeReport& report, uint64_t compressed);

}  // namespace zevo
