// WAV files (-w): the header gives the channels and the sample width, and
// extraction gives the file back byte for byte, whatever its chunks.
#pragma once

#include <cstdio>
#include <optional>
#include <vector>

#include "common/byte_io.h"
#include "encode/encoder.h"
#include "format/wav_chunks.h"

namespace zevo {

// How a WAV file was coded.
struct WavCoding {
  EncoderOptions options;           // channels, eightBit and savedBytes as the header gave them
  std::optional<WavChunks> chunks;  // where in the input the bytes kept in the block after the last record are
  // With -m of a stereo file: the saved bytes, a header of the coded channel,
  // in place of the file's first fileHeaderLength bytes.
  std::vector<uint8_t> ownHeader = {};
  uint64_t fileHeaderLength = 0;
  EncodeReport report = {};  // of the stream's records
};

// Whether the input starts with the RIFF and WAVE tags. The read position
// stays where it was.
bool StartsWithWavHeader(ByteSource& input);

// Codes the input like EncodeStream, and writes the WAV-chunk block after
// the records where it needs one; a WAV file with the channels and
// sample width of its "fmt " chunk (PCM of 8 or 16 bits, mono or stereo;
// anything else is refused before a byte is written). A header of up to
// 255 bytes directly followed by whole samples up to the end of the file
// travels as the saved bytes (the stream of earlier versions); any other
// file gets a canonical 44-byte header as its saved bytes and its own bytes
// around the samples in the block after the last record. A file without a
// "fmt " and a "data" chunk is read with the canonical layout. With -m, one
// channel of a stereo file is coded behind a canonical header of its own. Input that
// is not a WAV file is coded with the options unchanged.
WavCoding EncodeWav(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console);

}  // namespace zevo
