// Extraction of one stream back into the PCM sample file.
#pragma once

#include <cstdio>

#include "common/byte_io.h"

namespace zevo {

// The version report and progress go to console (nothing when it is null).
// A damaged stream ends with a FatalError; what was written stays written.
void DecodeStream(ByteSource& input, ByteSink& output, bool swap, std::FILE* console);

}  // namespace zevo
