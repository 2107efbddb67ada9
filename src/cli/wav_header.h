// Evaluation of a WAV header ("-w"): the channel count, the sample width
// and the header's length, which travels unchanged as the stream's saved
// bytes.
#pragma once

#include "codec/encoder.h"
#include "common/byte_io.h"

namespace zevo {

// When the input starts with the RIFF and WAVE tags, replaces channels,
// eightBit and savedBytes. The RIFF chunks are walked: the "fmt " chunk
// gives the channels and the width, and the samples start where the
// "data" chunk's payload does; without both chunks the canonical 44-byte
// layout is assumed. A header longer than 255 bytes cannot be saved and is
// refused. The input is rewound in every case.
void EvaluateWavHeader(ByteSource& input, EncoderOptions& options);

}  // namespace zevo
