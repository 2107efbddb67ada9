/*
 * Exercises the blocks that trail a stream's records, entirely in memory. MakeBlock output is
 * appended to filler bytes, and FindBlockEndingAt looks for a known block ending at the stream's
 * last byte, answering with a place, with damage or with neither. The integrity tests write a
 * block for one header and parse its contents against that header and others, since the header
 * decides how many segments there must be.
 */
#include "format/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format/integrity_block.h"

namespace zevo {
namespace {

constexpr BlockTag kKnown[] = {kWavChunksTag, kIntegrityTag};
const BlockTag kOther = MakeTag("ZVXX");

// Some record bytes, then the block.
std::vector<uint8_t> StreamWith(const std::vector<uint8_t>& block) {
  // The 100 filler bytes match FindLast's default first, so the block starts at the lowest offset
  // allowed.
  std::vector<uint8_t> stream(100 + block.size(), 0x55);
  std::copy(block.begin(), block.end(), stream.begin() + 100);
  return stream;
}

FoundBlock FindLast(const std::vector<uint8_t>& stream, uint64_t first = 100) {
  MemorySource source(stream);
  return FindBlockEndingAt(source, first, stream.size(), kKnown);
}

TEST(Blocks, AreFramedByTagLengthAndCrc) {
  const std::vector<uint8_t> contents = {1, 2, 3};
  const std::vector<uint8_t> block = MakeBlock(kIntegrityTag, contents);
  // The length is big-endian and counts the whole block: 8 bytes of leading tag and length, 3 of
  // contents, 4 of CRC and 8 of trailer make 23.
  const std::vector<uint8_t> expected = {'Z', 'V', 'I', 'C', 0, 0, 0, 23, 1, 2, 3};
  ASSERT_EQ(block.size(), 23u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 11), expected);
  EXPECT_EQ(std::vector<uint8_t>(block.end() - 8, block.end()), std::vector<uint8_t>({0, 0, 0, 23, 'Z', 'V', 'I', 'C'}));
  const FoundBlock found = FindLast(StreamWith(block));
  ASSERT_TRUE(found.place);
  EXPECT_EQ(found.place->tag, kIntegrityTag);
  EXPECT_EQ(found.place->offset, 100u);
  EXPECT_EQ(found.place->length, 23u);
}

// Every flipped bit of a known block is found: as damage, or (a flip in the
// trailer's tag) as no block, which the reader then meets after the records.
TEST(Blocks, AFlippedBitIsNeverAValidBlock) {
  const std::vector<uint8_t> stream = StreamWith(MakeBlock(kIntegrityTag, std::vector<uint8_t>(40, 7)));
  for (size_t byte = 100; byte < stream.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> damaged = stream;
      damaged[byte] ^= static_cast<uint8_t>(1 << bit);
      const FoundBlock found = FindLast(damaged);
      ASSERT_FALSE(found.place) << byte << ":" << bit;
      EXPECT_EQ(found.damaged, byte < stream.size() - 4) << byte << ":" << bit;
    }
  }
}

TEST(Blocks, UnknownTagsAndClaimsBeyondTheStreamAreNoBlocks) {
  EXPECT_FALSE(FindLast(StreamWith(MakeBlock(kOther, {}))).place);
  EXPECT_FALSE(FindLast(StreamWith(MakeBlock(kOther, {}))).damaged);
  // A length reaching before the records (or the stream) is refused unread.
  std::vector<uint8_t> stream = StreamWith(MakeBlock(kIntegrityTag, {}));
  // This is the low byte of the trailer's length: an empty block's 20 becomes 255, more than the
  // stream's 120 bytes.
  stream[stream.size() - 5] = 0xFF;
  EXPECT_TRUE(FindLast(stream).damaged);
  // Even an intact block counts as damaged when it starts at 100, before the lowest allowed offset
  // of 105.
  EXPECT_TRUE(FindLast(StreamWith(MakeBlock(kIntegrityTag, {})), 105).damaged);
  EXPECT_FALSE(FindLast(std::vector<uint8_t>(10, 0)).place);
}

StreamHeader Header(uint32_t samples, int logN) {
  StreamHeader header;
  header.flags = static_cast<uint8_t>(logN - kMinLogm);
  header.sampleCount = samples;
  return header;
}

TEST(IntegrityBlock, HoldsTheDigestAndOneCheckPerSegment) {
  const StreamHeader header = Header(100000, 11);  // 49 frames of 2048: segments of 16
  ASSERT_EQ(FramesPerSegment(2048), 16u);
  ASSERT_EQ(SegmentCount(header), 4u);
  IntegrityBlock checks;
  for (int i = 0; i < 16; ++i) checks.audioMd5[i] = static_cast<uint8_t>(i);
  checks.framesPerSegment = 16;
  checks.segments = {{1000, 0xAABBCCDD}, {2000, 1}, {3000, 2}, {40, 3}};
  const std::vector<uint8_t> block = MakeIntegrityBlock(checks);
  ASSERT_EQ(block.size(), IntegrityBlockLength(header));
  // Skips the leading tag and length; subtracting kBlockFraming also drops the 12 bytes of CRC and
  // trailer.
  const std::span<const uint8_t> contents(block.data() + 8, block.size() - kBlockFraming);
  IntegrityBlock read;
  ASSERT_TRUE(ParseIntegrityBlock(contents, header, read));
  EXPECT_EQ(read.audioMd5, checks.audioMd5);
  ASSERT_EQ(read.segments.size(), 4u);
  EXPECT_EQ(read.segments[0].bytes, 1000u);
  EXPECT_EQ(read.segments[0].crc, 0xAABBCCDDu);
  EXPECT_EQ(read.segments[3].bytes, 40u);
  // The same block does not describe a stream of other lengths.
  EXPECT_FALSE(ParseIntegrityBlock(contents, Header(200000, 11), read));
  // Here 25 frames of 4096 in segments of 8 also make 4 segments, so the count alone cannot refuse
  // the block; the stored 16 frames per segment can.
  EXPECT_FALSE(ParseIntegrityBlock(contents, Header(100000, 12), read));
  EXPECT_FALSE(ParseIntegrityBlock(contents.first(contents.size() - 1), header, read));
}

TEST(IntegrityBlock, AStreamWithoutFramesHasOneSegment) {
  EXPECT_EQ(SegmentCount(Header(0, 11)), 1u);
  EXPECT_EQ(SegmentCount(Header(1, 7)), 1u);
  // A segment spans 32768 samples here, so one sample beyond three full segments opens a fourth.
  EXPECT_EQ(SegmentCount(Header(32768 * 3 + 1, 12)), 4u);
  EXPECT_EQ(FramesPerSegment(128), 256u);
  EXPECT_EQ(FramesPerSegment(4096), 8u);
}

}  // namespace
}  // namespace zevo
