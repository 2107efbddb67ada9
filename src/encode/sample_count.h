// How many samples per channel an input holds, from its size: the stream
// announces the count in its header, before any sample is read.
#pragma once

#include <cstdint>

#include "common/byte_io.h"
#include "encode/settings.h"

namespace zevo {

// Samples per channel in the rest of the input after the bytes the
// settings skip. Bytes that do not make a whole sample would be lost, so
// they are refused, as is an input whose size cannot be known.
int64_t CountSamples(const Settings& s, ByteSource& input);

// The input ended within the bytes to be saved (got of savedBytes).
[[noreturn]] void SavedBytesMissing(uint64_t got, int savedBytes);

}  // namespace zevo
