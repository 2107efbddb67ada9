/*
 * Reads and writes the stream's fixed header, the counted saved bytes and the simplest records,
 * byte by byte in big-endian order. A reader must call these in stream order, since each continues
 * where the previous one stopped. Input that ends early goes to FatalExit, so the readers have no
 * error value for callers to test.
 */
#include "format/stream_header.h"

#include "common/fatal.h"

namespace zevo {

namespace {

uint8_t ReadStreamByte(ByteSource& input) {
  const int byte = input.ReadByte();
  // A negative result means no byte was available; TruncatedStream does not return, so the cast
  // sees only real bytes.
  if (byte < 0) TruncatedStream();
  return static_cast<uint8_t>(byte);
}

}  // namespace

void TruncatedStream() { FatalExit("compressed file is truncated, program terminated"); }

void WriteStreamHeader(const StreamHeader& header, ByteSink& output) {
  const uint8_t bytes[kHeaderBytes] = {header.formatVersion,
                            header.flags,
                            static_cast<uint8_t>(header.sampleCount >> 24),
                            static_cast<uint8_t>(header.sampleCount >> 16),
                            static_cast<uint8_t>(header.sampleCount >> 8),
                            static_cast<uint8_t>(header.sampleCount)};
  output.Write(bytes, sizeof bytes);
}

StreamHeader ReadStreamHeader(ByteSource& input) {
  uint8_t bytes[kHeaderBytes];
  // Has its own message, because input this short is treated as a foreign file and not as a
  // truncated stream.
  if (input.Read(bytes, sizeof bytes) != sizeof bytes) {
    FatalExit("not a compressed file (shorter than its header), program terminated");
  }
  StreamHeader header;
  header.formatVersion = bytes[0];
  header.flags = bytes[1];
  header.sampleCount = static_cast<uint32_t>(bytes[2]) << 24 | static_cast<uint32_t>(bytes[3]) << 16 |
                       static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
  return header;
}

const char* PlatformName(uint8_t formatVersion) {
  // Tests only the top bit, so the version number in the low bits has no effect: 0x90 is version
  // 16 with the bit set.
  return (formatVersion & kPlatformBit) ? "Solaris" : "DOS";
}

void WriteSavedBytes(const uint8_t* bytes, int count, ByteSink& output) {
  // count must fit in one byte, or the stored count would disagree with the bytes that follow.
  output.WriteByte(static_cast<uint8_t>(count));
  output.Write(bytes, static_cast<size_t>(count));
}

std::vector<uint8_t> ReadSavedBytes(ByteSource& input) {
  const int count = ReadStreamByte(input);
  std::vector<uint8_t> bcpy(static_cast<size_t>(count));
  if (input.Read(bcpy.data(), bcpy.size()) != bcpy.size()) TruncatedStream();
  return bcpy;
}

int WriteZeroRecord(int logm, ByteSink& output) {
  output.WriteByte(TypeByte(kZeroRecord, logm));
  return 1;
}

int WriteConstantRecord(int logm, int16_t value, ByteSink& output) {
  // Made unsigned before it is split: -2 becomes 0xFFFE and is stored as FF, FE.
  const uint16_t bits = static_cast<uint16_t>(value);
  const uint8_t bytes[3] = {TypeByte(kConstantRecord, logm), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits)};
  output.Write(bytes, sizeof bytes);
  return 3;
}

int16_t ReadConstantValue(ByteSource& input) {
  // Two statements fix the order of the reads; within one expression the operands could be
  // evaluated in either order.
  const uint8_t high = ReadStreamByte(input);
  const uint8_t low = ReadStreamByte(input);
  return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
}

}  // namespace zevo
