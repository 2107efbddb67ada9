// Extraction of one stream back into the PCM sample file.
#pragma once

#include <cstdio>
#include <vector>

#include "common/byte_io.h"
#include "common/md5.h"
#include "decode/segmented_frames.h"
#include "format/metadata_block.h"

namespace zevo {

struct DecodeOptions {
  bool swap = false;  // -s: 16-bit samples written high byte first
  // As with -T: 0 means every available core; with 1 the calling thread
  // decodes everything (beside it, for a stream with an integrity block of
  // two segments up, the MD5 runs on a thread of its own). The output is
  // the same for all.
  int threads = 1;
  // -F: a damaged segment of a stream with an integrity block is written
  // as silence of its length, and decoding goes on.
  bool recover = false;
};

struct DecodeReport {
  int workers = 0;         // worker threads that rebuilt frames; 0: the calling thread decoded everything
  Md5Digest audioMd5{};    // of the samples decoded
  bool checked = false;    // the stream's integrity block was checked
  std::vector<SampleRange> damaged;  // replaced by silence (recover)
  // The sample rate (a WAV header's, else the metadata block's; 0 when
  // neither gives one) and the tags.
  StreamMetadata metadata;
};

// The version report, progress, the metadata and the integrity report go
// to console (nothing when it is null). Bytes that are plainly no stream
// are refused before anything is reported. A damaged stream ends with a FatalError; what
// was written stays written. With an integrity block, every segment's
// CRC-32 is checked before its records are decoded and the MD5 at the end.
DecodeReport DecodeStream(ByteSource& input, ByteSink& output, const DecodeOptions& options, std::FILE* console);

}  // namespace zevo
