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
// This decoder finds the block from the stream's end (the last 8 bytes),
// before it writes anything, and writes B in place of the saved bytes and
// A after the samples; the last record must end where the block starts.
#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_io.h"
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

// B + A at most, since L is 32 bits.
constexpr uint64_t kMostWavChunkBytes = UINT32_MAX - 24;

// Writes the block: beforeCount bytes read from before, afterCount bytes
// read from after, each from its read position. A source that ends early
// ends the run with a message.
void WriteWavChunks(ByteSource& before, uint64_t beforeCount, ByteSource& after, uint64_t afterCount,
                    ByteSink& output);

// The block of a stream whose header has been read, found from the end of
// the input and checked whole (lengths, CRC) by position, before anything
// is written. Nothing when the stream has none or the input cannot seek (a
// pipe: every byte after the last record is then ignored, as by any
// decoder of the format). A damaged block, or one in a stream without
// saved bytes, ends the run with a message.
std::optional<WavChunks> FindWavChunks(const StreamHeader& header, ByteSource& input);

// In place of the saved bytes: the block's bytes before the samples.
void WriteWavChunksBefore(ByteSource& input, const WavChunks& chunks, ByteSink& output);

// After the last record: checks that the block starts here and writes its
// bytes after the samples. Without a block, bytes here that begin like a
// block (its end cut off) are a damaged block too.
void FinishWavChunks(ByteSource& input, const std::optional<WavChunks>& chunks, ByteSink& output);

[[noreturn]] void DamagedWavChunks();

}  // namespace zevo
