/*
 * Builds the checksummed blocks that follow the records and finds them again from the end of the
 * stream. MakeBlock repeats the tag and length after the contents, so FindBlockEndingAt can start
 * from the last 12 bytes before end, jump back by the length and confirm the head before it
 * computes the CRC. The offset it returns can serve as the next end, which lets a caller step
 * backwards block by block.
 */
#include "format/blocks.h"

#include <algorithm>

#include "common/crc32.h"

namespace zevo {

namespace {

constexpr uint64_t kTrailer = 12;  // CRC, L, tag
constexpr size_t kPiece = 1 << 16;

// The CRC-32 of n bytes at offset, read in pieces; nothing when they cannot
// be read.
std::optional<uint32_t> CrcAt(ByteSource& input, uint64_t offset, uint64_t n) {
  uint8_t piece[kPiece];
  uint32_t crc = 0;
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, kPiece));
    if (!input.ReadAt(offset, piece, chunk)) return std::nullopt;
    // Passing the previous crc continues the checksum, so the result does not depend on where the
    // pieces are cut.
    crc = Crc32(piece, chunk, crc);
    offset += chunk;
    n -= chunk;
  }
  return crc;
}

}  // namespace

void PutBig32(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

std::vector<uint8_t> MakeBlock(BlockTag tag, std::span<const uint8_t> contents) {
  const uint64_t length = kBlockFraming + contents.size();
  std::vector<uint8_t> block;
  block.reserve(length);
  PutBig32(block, tag);
  PutBig32(block, length);
  block.insert(block.end(), contents.begin(), contents.end());
  // Taken before the trailer's length and tag are appended: it covers the leading tag, the length
  // and the contents.
  PutBig32(block, Crc32(block.data(), block.size()));
  PutBig32(block, length);
  PutBig32(block, tag);
  return block;
}

FoundBlock FindBlockEndingAt(ByteSource& input, uint64_t first, uint64_t end, std::span<const BlockTag> known) {
  uint8_t trailer[kTrailer];
  // The first test also keeps end - kTrailer from wrapping below zero.
  if (end < first + kTrailer || !input.ReadAt(end - kTrailer, trailer, kTrailer)) return {};
  const BlockTag tag = Big32(trailer + 8);
  if (!known.empty() && std::find(known.begin(), known.end(), tag) == known.end()) return {};
  const uint64_t length = Big32(trailer + 4);
  uint8_t head[8];
  // The length is checked against the stream before anything more is read.
  if (length < kBlockFraming || length > end - first || !input.ReadAt(end - length, head, sizeof head) ||
      Big32(head) != tag || (tag != kWavChunksTag && Big32(head + 4) != length)) {
    return {std::nullopt, true, tag};
  }
  // Only the 12 trailer bytes are left out: a block of length 44 has its first 32 bytes checked.
  const std::optional<uint32_t> crc = CrcAt(input, end - length, length - kTrailer);
  if (!crc || *crc != Big32(trailer)) return {std::nullopt, true, tag};
  return {BlockPlace{tag, end - length, length}, false, tag};
}

}  // namespace zevo
