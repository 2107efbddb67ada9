// The metadata block, between the WAV-chunk block and the integrity block:
// what players need that the samples do not say, the sample rate of a raw
// file and tags as NAME=VALUE (both given to the encoder; they never change
// the restored bytes).
//
//   offset  size  field (after the block's tag "ZVMD" and L, see blocks.h)
//   8       4     R, the sample rate in Hz; 0 when not known
//   12      4     T, the number of tags
//   16      ...   T times: a length n (4 bytes), then n bytes of UTF-8,
//                 "NAME=VALUE"
//
// Bytes after the last tag, up to the CRC, are left for later fields:
// readers ignore them. The block is at most kMostMetadataBytes long.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zevo {

struct StreamMetadata {
  uint32_t sampleRate = 0;
  std::vector<std::string> tags;
  bool Empty() const { return sampleRate == 0 && tags.empty(); }
};

// What a reader holds in memory for it, whatever L claims.
constexpr uint64_t kMostMetadataBytes = 1 << 20;

// What is wrong with a tag (a NAME of printable ASCII without '=', then
// '=', then a VALUE of UTF-8 without NUL), or "" when nothing is.
std::string TagFault(const std::string& tag);

// The whole block (tag, L, contents, CRC, L, tag).
std::vector<uint8_t> MakeMetadataBlock(const StreamMetadata& metadata);
// The contents of a block whose framing checked out; false when they do
// not hold the fields and tags as above.
bool ParseMetadataBlock(std::span<const uint8_t> contents, StreamMetadata& metadata);

}  // namespace zevo
