// Compression of one PCM sample file into one stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/byte_io.h"

namespace zevo {

// The compression settings from the command line; 0 means absent. The
// encoder validates them and applies the defaults.
struct EncoderOptions {
  int32_t blockLength = 0;      // -b
  int32_t discardBytes = 0;     // -d
  int32_t sampleCount = 0;      // -n
  int32_t monoChannel = 0;      // -m
  int32_t channels = 0;         // -c
  int32_t jointStereo = 0;      // -j
  int32_t adaptationDepth = 0;  // -a
  int32_t swapBytes = 0;        // -s
  int32_t savedBytes = 0;       // -u
  int32_t eightBit = 0;         // -q
  int32_t threads = 0;          // -T: threads coding frames, 0 = every available core
  int32_t extra = 0;            // -e: the searching encoder (same format)
};

// What a compression did besides writing the stream.
struct EncodeReport {
  int64_t samplesRead = 0;  // per channel: fewer than announced when the input ended early (-n)
  int workers = 0;          // worker threads that coded frames; 0 when the calling thread coded them all
};

// Codes the input from its read position on (a pipe, or the middle of a
// larger stream, works too: it is never rewound). Progress and statistics
// go to console (nothing when it is null). Every failure throws FatalError.
// The stream is the same for every thread count.
EncodeReport EncodeStream(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console);

}  // namespace zevo
