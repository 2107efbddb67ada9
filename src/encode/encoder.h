// Compression of one PCM sample file into one stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/byte_io.h"
#include "format/integrity_block.h"
#include "format/metadata_block.h"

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
  int32_t plain = 0;            // -p: the records only, no integrity block after them
  StreamMetadata metadata = {};  // --rate and --tag, for the metadata block
};

// What a compression did besides writing the stream's records.
struct EncodeReport {
  int64_t samplesRead = 0;  // per channel: fewer than announced when the input ended early (-n)
  int workers = 0;          // worker threads that coded frames; 0 when the calling thread coded them all
  // For the statistics: the samples announced, their size, the saved bytes.
  int64_t sampleCount = 0;
  int bytesPerSample = 2;
  int codedChannels = 1;
  int savedBytes = 0;
  IntegrityBlock checks;  // for the block after the records
};

// Writes the header, the saved bytes and the records of the input from its
// read position on (a pipe, or the middle of a larger stream, works too: it
// is never rewound); what follows the records is the caller's (see
// WriteStreamEnd). Progress goes to console (nothing when it is null).
// Every failure throws FatalError. The stream is the same for every thread
// count.
EncodeReport EncodeStream(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console);

// After the records and any WAV block: the integrity block (none with
// -p), then the statistics of the whole stream to console.
void WriteStreamEnd(const EncodeReport& report, const EncoderOptions& options, ByteSink& output, std::FILE* console);

}  // namespace zevo
