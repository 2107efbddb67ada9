#include "decode/stream_layout.h"

#include <algorithm>
#include <vector>

#include "common/fatal.h"
#include "format/blocks.h"

namespace zevo {

namespace {

constexpr BlockTag kLastBlocks[] = {kWavChunksTag, kIntegrityTag};

[[noreturn]] void DamagedBlock(BlockTag tag) {
  if (tag == kWavChunksTag) DamagedWavChunks();
  if (tag == kMetadataTag) DamagedMetadataBlock();
  DamagedIntegrityBlock();
}

IntegrityBlock ReadIntegrityBlock(const StreamHeader& header, ByteSource& input, const BlockPlace& place) {
  // Its length follows from the header, so nothing the block claims is read
  // before it is known to be what this stream's block must be.
  if (place.length != IntegrityBlockLength(header)) {
    FatalExit("damaged compressed file: the header does not agree with the integrity block, program terminated");
  }
  std::vector<uint8_t> contents(place.length - kBlockFraming);
  IntegrityBlock checks;
  if (!input.ReadAt(place.offset + 8, contents.data(), contents.size()) ||
      !ParseIntegrityBlock(contents, header, checks)) {
    DamagedIntegrityBlock();
  }
  return checks;
}

// The blocks between the records and the integrity block, walked back from
// the integrity block: any tags, each checking out, the WAV chunks and the
// metadata among them; they must reach back exactly to the end of the
// records.
void ReadBlocksBefore(ByteSource& input, uint64_t recordsEnd, uint64_t end, StreamLayout& layout) {
  while (end > recordsEnd) {
    const FoundBlock found = FindBlockEndingAt(input, recordsEnd, end, {});
    if (!found.place) DamagedBlock(found.damaged ? found.tag : kIntegrityTag);
    if (found.place->tag == kWavChunksTag) layout.wavChunks = ReadWavChunks(input, *found.place);
    if (found.place->tag == kMetadataTag) layout.metadata = ReadMetadataBlock(input, *found.place);
    end = found.place->offset;
  }
}

uint64_t SegmentTotal(const IntegrityBlock& checks) {
  uint64_t total = 0;
  for (const SegmentCheck& segment : checks.segments) total += segment.bytes;
  return total;
}

}  // namespace

[[noreturn]] void DamagedIntegrityBlock() {
  FatalExit("damaged compressed file: the integrity block after the audio is damaged, program terminated");
}

[[noreturn]] void DamagedMetadataBlock() {
  FatalExit("damaged compressed file: the metadata block after the audio is damaged, program terminated");
}

StreamMetadata ReadMetadataBlock(ByteSource& input, const BlockPlace& place) {
  if (place.length > kMostMetadataBytes) DamagedMetadataBlock();
  std::vector<uint8_t> contents(place.length - kBlockFraming);
  StreamMetadata metadata;
  if (!input.ReadAt(place.offset + 8, contents.data(), contents.size()) ||
      !ParseMetadataBlock(contents, metadata)) {
    DamagedMetadataBlock();
  }
  return metadata;
}

bool CanReadBack(ByteSource& input) { return input.Remaining() && input.ReadAt(input.Position(), nullptr, 0); }

StreamLayout FindStreamLayout(const StreamHeader& header, ByteSource& input) {
  StreamLayout layout;
  const std::optional<uint64_t> remaining = input.Remaining();
  if (!remaining) return layout;
  const uint64_t end = input.Position() + *remaining;
  const FoundBlock last = FindBlockEndingAt(input, kHeaderBytes, end, kLastBlocks);
  if (last.damaged) DamagedBlock(last.tag);
  if (!last.place) return layout;
  if (last.place->tag == kWavChunksTag) {
    layout.wavChunks = ReadWavChunks(input, *last.place);
    layout.recordsEnd = last.place->offset;
  } else {
    layout.integrity = ReadIntegrityBlock(header, input, *last.place);
    const uint64_t recordsEnd = SegmentTotal(*layout.integrity);
    if (recordsEnd < kHeaderBytes || recordsEnd > last.place->offset) DamagedIntegrityBlock();
    ReadBlocksBefore(input, recordsEnd, last.place->offset, layout);
    layout.recordsEnd = recordsEnd;
  }
  // The WAV chunks replace the saved bytes, which must be there.
  if (layout.wavChunks && (header.flags & kSavedBytesFlag) == 0) DamagedWavChunks();
  return layout;
}

void CheckRecordsEnd(const StreamLayout& layout, ByteSource& input) {
  if (layout.recordsEnd) {
    if (input.Position() != *layout.recordsEnd) DamagedBlock(layout.integrity ? kIntegrityTag : kWavChunksTag);
    return;
  }
  // Even a first byte of a tag is taken for a block whose end was cut off.
  const uint64_t left = std::min<uint64_t>(input.Remaining().value_or(0), 4);
  uint8_t head[4];
  if (left == 0 || !input.ReadAt(input.Position(), head, left)) return;
  for (const BlockTag tag : kLastBlocks) {
    uint8_t letters[4];
    for (int i = 0; i < 4; ++i) letters[i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
    if (std::equal(head, head + left, letters)) DamagedBlock(tag);
  }
}

}  // namespace zevo
