// The integrity block, the last block after the records: the MD5 of the
// audio and, per segment of the stream, its length and CRC-32, which also
// serve as an index of where each segment begins.
//
//   offset  size  field (after the block's tag and L, see blocks.h)
//   8       16    MD5 of the audio: the samples as decoded, interleaved,
//                 signed little-endian, two bytes each (one for 8-bit
//                 streams: the byte minus 128); the coded samples only
//   24      4     F, frames per segment: 2^15 / N (8 to 256), so that a
//                 reader that cannot seek knows the segments before it
//                 meets the block
//   28      4     S, the number of segments
//   32      8 S   per segment: its length in bytes, then its CRC-32
//
// Segment 0 starts at byte 0 of the stream (the header and the saved bytes
// are in it) and ends after the records of frame F - 1; segment k holds the
// records of frames k F .. (k + 1) F - 1; the last one ends with the last
// record. A stream of no frames has one segment, the header and saved bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/md5.h"
#include "format/stream_header.h"

namespace zevo {

struct SegmentCheck {
  uint32_t bytes = 0;
  uint32_t crc = 0;
};

struct IntegrityBlock {
  Md5Digest audioMd5{};
  uint32_t framesPerSegment = 0;
  std::vector<SegmentCheck> segments;
};

// F for frames of N samples: segments of 2^15 samples per channel.
uint32_t FramesPerSegment(int N);
uint64_t FrameCount(const StreamHeader& header);
// max(1, frames / F rounded up), F as FramesPerSegment gives it.
uint64_t SegmentCount(const StreamHeader& header);
// The length of the stream's integrity block (at most about 1 MB, since F
// is fixed), checked before the block is read.
uint64_t IntegrityBlockLength(const StreamHeader& header);

std::vector<uint8_t> MakeIntegrityBlock(const IntegrityBlock& checks);
// The contents of a block whose framing checked out (blocks.h); false when
// they do not describe the stream of header.
bool ParseIntegrityBlock(std::span<const uint8_t> contents, const StreamHeader& header, IntegrityBlock& checks);

}  // namespace zevo
