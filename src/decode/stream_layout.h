// What follows a stream's records, found from the end of the stream before
// anything is decoded: the WAV-chunk block, the metadata block and the
// integrity block, checked
// against each other and against the header. A reader that cannot seek
// finds nothing here and meets the blocks after the last record instead.
#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_io.h"
#include "format/integrity_block.h"
#include "format/metadata_block.h"
#include "format/stream_header.h"
#include "format/wav_chunks.h"

namespace zevo {

struct StreamLayout {
  std::optional<WavChunks> wavChunks;
  std::optional<StreamMetadata> metadata;
  std::optional<IntegrityBlock> integrity;
  // Where the last record must end: the start of the first block.
  std::optional<uint64_t> recordsEnd;
};

// Whether input can be read at any position (a file or memory, not a pipe
// or a caller's reader).
bool CanReadBack(ByteSource& input);

// header has been read from input, which can seek or not. A damaged block,
// or blocks that do not fit together, end the run with a message.
StreamLayout FindStreamLayout(const StreamHeader& header, ByteSource& input);

// After the last record, input just after it: it must end where the blocks
// begin; without blocks, bytes there that begin like one (a block whose end
// was cut off) are a damaged block.
void CheckRecordsEnd(const StreamLayout& layout, ByteSource& input);

[[noreturn]] void DamagedIntegrityBlock();
[[noreturn]] void DamagedMetadataBlock();

// The metadata block's contents at place (framing and CRC checked), or the
// run ends: too long to be one, or fields that do not add up.
StreamMetadata ReadMetadataBlock(ByteSource& input, const BlockPlace& place);

}  // namespace zevo
