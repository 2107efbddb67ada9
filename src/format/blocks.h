// The blocks after the last record, where every reader of the audio stops
// (docs/format.md, "Data after the last record"). Each block is
//
//   offset  size  field (numbers big-endian, like the stream's)
//   0       4     tag, four ASCII letters
//   4       4     L, the block's length (the WAV-chunk block, older than the
//                 container, has its own count there; see wav_chunks.h)
//   8       L-20  contents
//   L-12    4     CRC-32 (crc32.h) of bytes 0 .. L-13
//   L-8     4     L
//   L-4     4     tag
//
// so a reader that has just read the last record walks them forwards, and
// one that can seek finds them from the end of the stream. Every tag begins
// with "ZV"; a reader skips a block whose tag it does not know. The order:
// the WAV-chunk block, the metadata block, the integrity block last.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/byte_io.h"

namespace zevo {

using BlockTag = uint32_t;  // the four letters, the first in the top byte

constexpr BlockTag MakeTag(const char (&letters)[5]) {
  return static_cast<BlockTag>(static_cast<uint8_t>(letters[0])) << 24 |
         static_cast<BlockTag>(static_cast<uint8_t>(letters[1])) << 16 |
         static_cast<BlockTag>(static_cast<uint8_t>(letters[2])) << 8 | static_cast<uint8_t>(letters[3]);
}
constexpr BlockTag kWavChunksTag = MakeTag("ZVWC");
constexpr BlockTag kMetadataTag = MakeTag("ZVMD");
constexpr BlockTag kIntegrityTag = MakeTag("ZVIC");
// The first two letters of every block's tag.
constexpr BlockTag kBlockTagFamily = MakeTag("ZV\0\0");
inline bool IsBlockTag(BlockTag tag) { return (tag & 0xFFFF0000u) == kBlockTagFamily; }

// Tag and L at the start, CRC, L and tag at the end.
constexpr uint64_t kBlockFraming = 20;

// Big-endian numbers of the blocks.
void PutBig32(std::vector<uint8_t>& bytes, uint64_t value);
uint32_t Big32(const uint8_t* p);

// The whole block of contents (tag, L, contents, CRC, L, tag).
std::vector<uint8_t> MakeBlock(BlockTag tag, std::span<const uint8_t> contents);

// Where a block lies in the stream.
struct BlockPlace {
  BlockTag tag = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t End() const { return offset + length; }
};

// The block that ends at end, when the bytes before end are the trailer of
// a block that lies after first (the end of the records at the earliest)
// and whose tags, lengths and CRC agree; read in pieces of bounded size.
// The trailer's tag must be one of known, or any tag when known is empty.
// A trailer of such a tag that does not check out is damage (no place,
// damaged set, tag the trailer's); other bytes are simply no block.
struct FoundBlock {
  std::optional<BlockPlace> place;
  bool damaged = false;
  BlockTag tag = 0;
};
FoundBlock FindBlockEndingAt(ByteSource& input, uint64_t first, uint64_t end, std::span<const BlockTag> known);

}  // namespace zevo
