/*
 * Builds and parses the block of per-segment checks, and derives its expected shape from the
 * stream header alone. Frame length gives frames per segment, and that with the sample count gives
 * the number of segments and the block's exact length. ParseIntegrityBlock accepts only contents
 * that match these derived values.
 */
#include "format/integrity_block.h"

#include <algorithm>

#include "format/blocks.h"

namespace zevo {

namespace {

constexpr int kSegmentSamples = 1 << 15;
constexpr size_t kFixedContents = 24;  // MD5, F, S
constexpr size_t kSegmentBytes = 8;

}  // namespace

// N = 4096 gives 8 and N = 128 gives 256; the floor of 1 matters only for N above 2^15.
uint32_t FramesPerSegment(int N) { return static_cast<uint32_t>(std::max(1, kSegmentSamples / N)); }

uint64_t FrameCount(const StreamHeader& header) {
  const uint64_t N = static_cast<uint64_t>(FrameLength(header));
  // Rounds up in 64 bits, so a sample count near 2^32 cannot overflow: 10000 samples with N = 4096
  // make 3 frames.
  return (uint64_t{header.sampleCount} + N - 1) / N;
}

uint64_t SegmentCount(const StreamHeader& header) {
  const uint64_t F = FramesPerSegment(FrameLength(header));
  return std::max<uint64_t>(1, (FrameCount(header) + F - 1) / F);
}

uint64_t IntegrityBlockLength(const StreamHeader& header) {
  return kBlockFraming + kFixedContents + kSegmentBytes * SegmentCount(header);
}

std::vector<uint8_t> MakeIntegrityBlock(const IntegrityBlock& checks) {
  std::vector<uint8_t> contents(checks.audioMd5.begin(), checks.audioMd5.end());
  PutBig32(contents, checks.framesPerSegment);
  PutBig32(contents, checks.segments.size());
  for (const SegmentCheck& segment : checks.segments) {
    PutBig32(contents, segment.bytes);
    PutBig32(contents, segment.crc);
  }
  return MakeBlock(kIntegrityTag, contents);
}

bool ParseIntegrityBlock(std::span<const uint8_t> contents, const StreamHeader& header, IntegrityBlock& checks) {
  if (contents.size() < kFixedContents) return false;
  std::copy_n(contents.begin(), checks.audioMd5.size(), checks.audioMd5.begin());
  checks.framesPerSegment = Big32(&contents[16]);
  const uint64_t count = Big32(&contents[20]);
  // Checked before the resize, so the header bounds the allocation and every entry read below lies
  // inside contents.
  if (checks.framesPerSegment != FramesPerSegment(FrameLength(header)) || count != SegmentCount(header) ||
      contents.size() != kFixedContents + kSegmentBytes * count) {
    return false;
  }
  checks.segments.resize(count);
  for (uint64_t k = 0; k < count; ++k) {
    const uint8_t* entry = &contents[kFixedContents + kSegmentBytes * k];
    checks.segments[k] = {Big32(entry), Big32(entry + 4)};
  }
  return true;
}

}  // namespace zevo
