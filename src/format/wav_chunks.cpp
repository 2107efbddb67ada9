#include "format/wav_chunks.h"

#include <algorithm>
#include <cstring>

#include "common/crc32.h"
#include "common/fatal.h"

namespace zevo {

namespace {

constexpr uint8_t kTag[4] = {'Z', 'V', 'W', 'C'};
constexpr uint64_t kFraming = 24;  // tag, two counts, CRC, length, tag
static_assert(kMostWavChunkBytes == UINT32_MAX - kFraming);

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The bytes of a block as it is written: counted into its CRC.
class BlockWriter {
 public:
  explicit BlockWriter(ByteSink& output) : output_(output) {}

  void Put(const uint8_t* bytes, size_t n) {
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

// The CRC of n bytes of input at offset; nothing when they cannot be read.
std::optional<uint32_t> CrcAt(ByteSource& input, uint64_t offset, uint64_t n) {
  SliceSource bytes(input, offset, n);
  uint8_t piece[1 << 14];
  uint32_t crc = 0;
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof piece));
    if (bytes.Read(piece, want) != want) return std::nullopt;
    crc = Crc32(piece, want, crc);
    n -= want;
  }
  return crc;
}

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
  block.PutBig32(block.Crc());
  block.PutBig32(kFraming + beforeCount + afterCount);
  block.Put(kTag, sizeof kTag);
}

std::optional<WavChunks> FindWavChunks(const StreamHeader& header, ByteSource& input) {
  const std::optional<uint64_t> remaining = input.Remaining();
  uint8_t trailer[12];  // CRC, L, tag
  if (!remaining || *remaining < 8) return std::nullopt;
  const uint64_t end = input.Position() + *remaining;
  if (!input.ReadAt(end - 8, trailer + 4, 8) || std::memcmp(trailer + 8, kTag, 4) != 0) return std::nullopt;
  // Every length is checked against the stream before the bytes are read.
  const uint64_t length = Big32(trailer + 4);
  if (length < kFraming || length > *remaining || (header.flags & kSavedBytesFlag) == 0) DamagedWavChunks();
  const uint64_t start = end - length;
  uint8_t head[8], count[4];
  if (!input.ReadAt(start, head, sizeof head) || std::memcmp(head, kTag, 4) != 0) DamagedWavChunks();
  const uint64_t before = Big32(head + 4);
  if (before > length - kFraming || !input.ReadAt(start + 8 + before, count, sizeof count)) DamagedWavChunks();
  const uint64_t after = Big32(count);
  if (kFraming + before + after != length || !input.ReadAt(end - 12, trailer, 4) ||
      CrcAt(input, start, length - 12) != Big32(trailer)) {
    DamagedWavChunks();
  }
  return WavChunks{start + 8, before, start + 12 + before, after};
}

void WriteWavChunksBefore(ByteSource& input, const WavChunks& chunks, ByteSink& output) {
  CopyAt(input, chunks.beforeAt, chunks.before, output);
}

void FinishWavChunks(ByteSource& input, const std::optional<WavChunks>& chunks, ByteSink& output) {
  if (!chunks) {
    // Even a first byte of the tag is taken for a block whose end was cut off.
    const uint64_t left = std::min<uint64_t>(input.Remaining().value_or(0), 4);
    uint8_t tag[4];
    if (left > 0 && input.ReadAt(input.Position(), tag, left) && std::memcmp(tag, kTag, left) == 0) {
      DamagedWavChunks();
    }
    return;
  }
  if (input.Remaining() != kFraming + chunks->before + chunks->after) DamagedWavChunks();
  CopyAt(input, chunks->afterAt, chunks->after, output);
}

}  // namespace zevo
