/*
 * Writes and reads back the block that keeps a WAV file's bytes from around its samples, and finds
 * a sample rate in WAV header bytes. Writing streams both parts through one object that checksums
 * as it outputs, so fields must go out in layout order. Reading turns the two stored counts into
 * offsets, which the two copying functions later use to fetch the bytes from the same input.
 */
#include "format/wav_chunks.h"

#include <algorithm>
#include <cstring>

#include "common/crc32.h"
#include "common/fatal.h"
#include "format/blocks.h"

namespace zevo {

namespace {

constexpr uint8_t kTag[4] = {'Z', 'V', 'W', 'C'};
constexpr uint64_t kFraming = kWavChunksFraming;

// The bytes of a block as it is written: counted into its CRC.
class BlockWriter {
 public:
  explicit BlockWriter(ByteSink& output) : output_(output) {}

  void Put(const uint8_t* bytes, size_t n) {
    // Feeding the previous value back in continues one checksum across calls, so piece sizes do
    // not affect it.
    crc_ = Crc32(bytes, n, crc_);
    output_.Write(bytes, n);
  }
  void PutBig32(uint64_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Put(bytes, sizeof bytes);
  }
  // n bytes of input, which must hold them.
  void Pass(ByteSource& input, uint64_t n) {
    uint8_t piece[1 << 14];
    while (n > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof piece));
      // Pieces before a short read have already reached the output when the run ends here.
      if (input.Read(piece, want) != want) {
        FatalExit("the input file changed while it was read, program terminated");
      }
      Put(piece, want);
      n -= want;
    }
  }
  uint32_t Crc() const { return crc_; }

 private:
  ByteSink& output_;
  uint32_t crc_ = 0;
};

// Copies n bytes of input at offset; the input was checked to hold them.
void CopyAt(ByteSource& input, uint64_t offset, uint64_t n, ByteSink& output) {
  SliceSource bytes(input, offset, n);
  PassBytes(bytes, n, &output);
  if (bytes.Position() != n) DamagedWavChunks();
}

}  // namespace

[[noreturn]] void DamagedWavChunks() {
  FatalExit("damaged compressed file: the WAV chunks stored after the audio are damaged, program terminated");
}

void WriteWavChunks(ByteSource& before, uint64_t beforeCount, ByteSource& after, uint64_t afterCount,
                    ByteSink& output) {
  BlockWriter block(output);
  block.Put(kTag, sizeof kTag);
  block.PutBig32(beforeCount);
  block.Pass(before, beforeCount);
  block.PutBig32(afterCount);
  block.Pass(after, afterCount);
  // The argument is evaluated before the call, so the stored CRC covers everything up to the end
  // of the second part and not itself.
  block.PutBig32(block.Crc());
  // With 44 bytes before and 10 after this is 24 + 44 + 10 = 78. The sum must fit 32 bits, since
  // PutBig32 drops higher ones.
  block.PutBig32(kFraming + beforeCount + afterCount);
  block.Put(kTag, sizeof kTag);
}

WavChunks ReadWavChunks(ByteSource& input, const BlockPlace& place) {
  uint8_t count[4];
  if (!input.ReadAt(place.offset + 4, count, sizeof count)) DamagedWavChunks();
  const uint64_t before = Big32(count);
  // Bounding the first count comes first, so that the second count is read from inside the block.
  // place.length must be at least kFraming, or the unsigned difference wraps.
  if (before > place.length - kFraming || !input.ReadAt(place.offset + 8 + before, count, sizeof count)) {
    DamagedWavChunks();
  }
  const uint64_t after = Big32(count);
  // Both counts are below 2^32, so the 64-bit sum cannot overflow.
  if (kFraming + before + after != place.length) DamagedWavChunks();
  return WavChunks{place.offset + 8, before, place.offset + 12 + before, after};
}

void WriteWavChunksBefore(ByteSource& input, const WavChunks& chunks, ByteSink& output) {
  CopyAt(input, chunks.beforeAt, chunks.before, output);
}

uint32_t WavSampleRate(ByteSource& input, uint64_t offset, uint64_t n) {
  uint8_t head[12];
  if (n < sizeof head || !input.ReadAt(offset, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return 0;
  }
  // Chunk after chunk, each word-aligned.
  for (uint64_t at = 12; at + 16 <= n;) {
    uint8_t chunk[16];
    if (!input.ReadAt(offset + at, chunk, sizeof chunk)) return 0;
    const uint64_t length = static_cast<uint64_t>(chunk[4]) | static_cast<uint64_t>(chunk[5]) << 8 |
                            static_cast<uint64_t>(chunk[6]) << 16 | static_cast<uint64_t>(chunk[7]) << 24;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The rate is little-endian at payload byte 4, after the 8-byte chunk header: 44 AC 00 00 in
      // hex gives 44100.
      return static_cast<uint32_t>(chunk[12]) | static_cast<uint32_t>(chunk[13]) << 8 |
             static_cast<uint32_t>(chunk[14]) << 16 | static_cast<uint32_t>(chunk[15]) << 24;
    }
    // An odd payload has a pad byte that its length leaves out: length 5 advances 14. Even a zero
    // length advances 8, so the loop ends.
    at += 8 + length + (length & 1);
  }
  return 0;
}

void WriteWavChunksAfter(ByteSource& input, const WavChunks& chunks, ByteSink& output) {
  CopyAt(input, chunks.afterAt, chunks.after, output);
}

}  // namespace zevo
