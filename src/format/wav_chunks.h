// The original bytes around the samples of a WAV file that the stream's
// saved bytes cannot hold (a header over 255 bytes, chunks after the data),
// kept in a block after the stream's last record, where every decoder of
// the format stops reading:
//
//   offset     size  field (numbers big-endian, like the stream's)
//   0          4     tag "ZVWC"
//   4          4     B, the count of bytes before the samples
//   8          B     the bytes before the samples (RIFF preamble and every
//                    chunk up to the data chunk's payload)
//   8+B        4     A, the count of bytes after the coded samples
//   12+B       A     the bytes after them (a partial sample, the pad byte,
//                    the chunks after the data)
//   12+B+A     4     CRC-32 (crc32.h) of the block's bytes 0 .. 11+B+A
//   16+B+A     4     L = 24 + B + A, the block's length
//   20+B+A     4     tag "ZVWC"
//
// The stream's saved bytes are then a canonical 44-byte header describing
// the coded samples, so any decoder gives a valid WAV with the same audio.
// The decoder finds the block among the blocks after the records (see
// decode/stream_layout.h) before it writes anything, and writes B in place
// of the saved bytes and A after the samples.
#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_io.h"
#include "format/blocks.h"
#include "format/stream_header.h"

namespace zevo {

// Where the original bytes around the samples are: offsets and counts in
// the WAV file being coded, or in a stream's block. The bytes themselves
// are read from there a piece at a time, whatever their number.
struct WavChunks {
  uint64_t beforeAt = 0;  // up to the first sample
  uint64_t before = 0;
  uint64_t afterAt = 0;  // after the last coded sample
  uint64_t after = 0;
};

// The block's bytes besides B and A: tag, the two counts, CRC, L, tag.
constexpr uint64_t kWavChunksFraming = 24;
// B + A at most, since L is 32 bits.
constexpr uint64_t kMostWavChunkBytes = UINT32_MAX - kWavChunksFraming;

// Writes the block: beforeCount bytes read from before, afterCount bytes
// read from after, each from its read position. A source that ends early
// ends the run with a message.
void WriteWavChunks(ByteSource& before, uint64_t beforeCount, ByteSource& after, uint64_t afterCount,
                    ByteSink& output);

// The counts of the block at place, whose framing and CRC checked out
// (blocks.h); a block whose counts do not add up to its length is damaged.
WavChunks ReadWavChunks(ByteSource& input, const BlockPlace& place);

// In place of the saved bytes: the block's bytes before the samples.
void WriteWavChunksBefore(ByteSource& input, const WavChunks& chunks, ByteSink& output);
// After the samples: the block's bytes after them.
void WriteWavChunksAfter(ByteSource& input, const WavChunks& chunks, ByteSink& output);

// The sample rate of the WAV header in the n bytes at offset (a stream's
// saved bytes, or the WAV block's bytes before the samples), read a chunk
// header at a time; 0 when they hold no "fmt " chunk.
uint32_t WavSampleRate(ByteSource& input, uint64_t offset, uint64_t n);

[[noreturn]] void DamagedWavChunks();

}  // namespace zevo
