// The compressed stream's framing: a 6-byte header, an optional block of
// saved bytes, then one record per sub-block. Multi-byte numbers are
// big-endian.
#pragma once

#include <cstdint>

#include "common/byte_io.h"
#include "format/format.h"

namespace zevo {

struct StreamHeader {
  uint8_t formatVersion = kFormatVersion;
  uint8_t flags = 0;
  uint32_t sampleCount = 0;  // per channel
};

// N, the frame length that the flags give.
inline int FrameLength(const StreamHeader& header) { return 1 << ((header.flags & kFrameLengthMask) + kMinLogm); }

void WriteStreamHeader(const StreamHeader& header, ByteSink& output);
// A stream shorter than a header is refused.
StreamHeader ReadStreamHeader(ByteSource& input);

// "DOS", or "Solaris" when the platform bit is set.
const char* PlatformName(uint8_t formatVersion);

// The saved bytes: a count byte (1..255) and the bytes unchanged.
void WriteSavedBytes(const uint8_t* bytes, int count, ByteSink& output);
// The saved bytes of a stream, after its header.
std::vector<uint8_t> ReadSavedBytes(ByteSource& input);

// Both return the number of bytes written.
int WriteZeroRecord(int logm, ByteSink& output);
int WriteConstantRecord(int logm, int16_t value, ByteSink& output);
// The value of a constant record, after its type byte.
int16_t ReadConstantValue(ByteSource& input);

// The fatal error for a stream that ends before its last record.
[[noreturn]] void TruncatedStream();

}  // namespace zevo
