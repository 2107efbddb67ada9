// The compressed stream's framing: a 6-byte header, an optional block of
// saved bytes, then one record per sub-block. Multi-byte numbers are
// big-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"

namespace zevo {

constexpr uint8_t kFormatVersion = 16;      // version 1.6
constexpr uint8_t kOldestVersion = 15;      // older streams are refused
constexpr uint8_t kPlatformBit = 0x80;      // set: written on "Solaris"

// Bits of the flags byte.
constexpr uint8_t kStereoFlag = 0x80;
constexpr uint8_t kAdaptiveBlocksFlag = 0x40;
constexpr uint8_t kEightBitFlag = 0x20;
constexpr uint8_t kSavedBytesFlag = 0x10;
constexpr uint8_t kJointStereoFlag = 0x08;
constexpr uint8_t kFrameLengthMask = 0x07;  // log2 N - 7

// Record kinds, bits 7..6 of the type byte; bits 2..0 hold logm - 7.
enum RecordKind { kZeroRecord = 0, kConstantRecord = 1, kTransformRecord = 2, kPredictedRecord = 3 };

struct StreamHeader {
  uint8_t formatVersion = kFormatVersion;
  uint8_t flags = 0;
  uint32_t sampleCount = 0;  // per channel
};

// N, the frame length that the flags give.
inline int FrameLength(const StreamHeader& header) { return 1 << ((header.flags & kFrameLengthMask) + 7); }

void WriteStreamHeader(const StreamHeader& header, ByteSink& output);
// A stream shorter than a header is refused.
StreamHeader ReadStreamHeader(ByteSource& input);

// "DOS", or "Solaris" when the platform bit is set.
const char* PlatformName(uint8_t formatVersion);

// The saved bytes: a count byte (1..255) and the bytes unchanged.
void WriteSavedBytes(const uint8_t* bytes, int count, ByteSink& output);
// Copies the saved bytes of a stream to output, or writes replacement in
// their place when it is given.
void CopySavedBytes(ByteSource& input, ByteSink& output, const std::vector<uint8_t>* replacement = nullptr);

// Both return the number of bytes written.
int WriteZeroRecord(int logm, ByteSink& output);
int WriteConstantRecord(int logm, int16_t value, ByteSink& output);
// The value of a constant record, after its type byte.
int16_t ReadConstantValue(ByteSource& input);

// The fatal error for a stream that ends before its last record.
[[noreturn]] void TruncatedStream();

}  // namespace zevo
