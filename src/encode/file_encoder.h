// A whole compression: the stream's records (a WAV file's with -w), the
// blocks after them in their order (the WAV chunks, the metadata, then the
// integrity block), and the statistics of everything written.
#pragma once

#include <cstdio>

#include "common/byte_io.h"
#include "encode/encoder.h"
#include "encode/wav_input.h"

namespace zevo {

// wav: the input may be a WAV file, read through its header (-w). Tags
// that cannot be stored, and metadata with -p, are refused before anything
// is written. Returns how it was coded, for verification.
WavCoding EncodeFile(ByteSource& input, ByteSink& output, const EncoderOptions& options, bool wav,
                     std::FILE* console);

}  // namespace zevo
