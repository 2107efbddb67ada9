// Extraction of one stream back into the PCM sample file.
#pragma once

#include <cstdio>

#include "common/byte_io.h"

namespace zevo {

// The version report and progress go to console (nothing when it is null).
// A damaged stream ends with a FatalError; what was written stays written.
// threads as with -T: 0 means every available core; with 1 (the default)
// everything runs on the calling thread. The output is the same for all.
// Returns how many worker threads rebuilt frames (0: the calling thread
// did everything).
int DecodeStream(ByteSource& input, ByteSink& output, bool swap, std::FILE* console, int threads = 1);

}  // namespace zevo
