// Codes a stream's frames and writes their records in frame order: on the
// calling thread, or read there and coded by workers, a task of a few
// consecutive frames at a time. Frames are independent, so the bytes are
// the same for every thread count.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/byte_io.h"
#include "encode/settings.h"
#include "encode/stream_checks.h"

namespace zevo {

struct FramesCoded {
  int64_t samplesRead = 0;  // per channel: what the input held of the n asked for
  int workers = 0;          // worker threads that coded frames; 0 when the calling thread coded them all
};

// Codes n samples per channel from input (at the first sample) into output;
// the progress figure goes to console (none when it is null), the samples
// and the records to checks (when given). A failure (FatalError) comes after
// the records of every frame before it.
FramesCoded EncodeFrames(const Settings& s, int64_t n, ByteSource& input, ByteSink& output, std::FILE* console,
                         StreamChecks* checks = nullptr);

}  // namespace zevo
