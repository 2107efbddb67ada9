#include "format/wav_chunks.h"

#include <algorithm>
#include <cstring>

#include "common/crc32.h"
#include "common/fatal.h"

namespace zevo {

namespace {

constexpr uint8_t kTag[4] = {'Z', 'V', 'W', 'C'};
constexpr uint64_t kFraming = 24;  // tag, two counts, CRC, length, tag

void PutBig32(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Tag, counts and contents of a block, without its CRC and trailer.
std::optional<WavChunks> ParseBlock(const std::vector<uint8_t>& block) {
  if (std::memcmp(block.data(), kTag, 4) != 0) return std::nullopt;
  const uint64_t before = Big32(&block[4]);
  if (before > block.size() - kFraming) return std::nullopt;
  const uint64_t after = Big32(&block[8 + before]);
  if (kFraming + before + after != block.size()) return std::nullopt;
  const uint8_t* bytes = block.data();
  return WavChunks{{bytes + 8, bytes + 8 + before}, {bytes + 12 + before, bytes + 12 + before + after}};
}

}  // namespace

[[noreturn]] void DamagedWavChunks() {
  FatalExit("damaged compressed file: the WAV chunks stored after the audio are damaged, program terminated");
}

void WriteWavChunks(const WavChunks& chunks, ByteSink& output) {
  std::vector<uint8_t> block(kTag, kTag + 4);
  PutBig32(block, chunks.before.size());
  block.insert(block.end(), chunks.before.begin(), chunks.before.end());
  PutBig32(block, chunks.after.size());
  block.insert(block.end(), chunks.after.begin(), chunks.after.end());
  PutBig32(block, Crc32(block.data(), block.size()));
  PutBig32(block, block.size() + 8);
  block.insert(block.end(), kTag, kTag + 4);
  output.Write(block.data(), block.size());
}

std::optional<WavChunks> FindWavChunks(const StreamHeader& header, ByteSource& input) {
  const std::optional<uint64_t> remaining = input.Remaining();
  uint8_t trailer[8];
  if (!remaining || *remaining < sizeof trailer) return std::nullopt;
  const uint64_t end = input.Position() + *remaining;
  if (!input.ReadAt(end - 8, trailer, sizeof trailer) || std::memcmp(trailer + 4, kTag, 4) != 0) {
    return std::nullopt;
  }
  const uint64_t length = Big32(trailer);
  if (length < kFraming || length > *remaining) DamagedWavChunks();
  std::vector<uint8_t> block(length);
  if (!input.ReadAt(end - length, block.data(), block.size())) DamagedWavChunks();
  const std::optional<WavChunks> chunks = ParseBlock(block);
  if (!chunks || Crc32(block.data(), length - 12) != Big32(&block[length - 12]) ||
      (header.flags & kSavedBytesFlag) == 0) {
    DamagedWavChunks();
  }
  return chunks;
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
  if (input.Remaining() != kFraming + chunks->before.size() + chunks->after.size()) DamagedWavChunks();
  output.Write(chunks->after.data(), chunks->after.size());
}

}  // namespace zevo
