// Verification (-v): the written stream is decoded and what it gives is
// compared with what extraction must give, built again from the input: the
// saved bytes (or a WAV file's own header), the samples as the encoder read
// them (one channel of a stereo input with -m, zeros for the missing samples
// of an explicit count), the rest of a WAV file after the samples. Both sides
// are compared by length and CRC-32, so it costs one decode and one read of
// the input.
#pragma once

#include <cstdint>

#include "common/byte_io.h"
#include "encode/wav_input.h"

namespace zevo {

struct Verification {
  bool identical = false;
  uint64_t bytes = 0;  // what the stream decodes to
  uint32_t crc = 0;
};

// stream and input from their start; coding as EncodeWav returned it. A
// stream that does not decode ends with the decoder's FatalError.
Verification VerifyStream(ByteSource& stream, ByteSource& input, const WavCoding& coding);

}  // namespace zevo
