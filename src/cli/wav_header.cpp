#include "cli/wav_header.h"

#include <cstring>
#include <optional>

#include "common/fatal.h"

namespace zevo {

namespace {

constexpr uint64_t kMaxSavedBytes = 255;
// Enough to see every chunk header and "fmt " field within the first 255 bytes.
constexpr size_t kHeaderWindow = kMaxSavedBytes + 24;

struct WavLayout {
  uint64_t channelsOffset = 22;  // the canonical 44-byte header
  uint64_t bitsOffset = 34;
  uint64_t dataOffset = 44;
};

uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

[[noreturn]] void HeaderTooLong() {
  FatalExit("the wave header is longer than the 255 bytes that a stream can save, program terminated");
}

// Walks the chunks after the 12-byte RIFF/WAVE preamble.
WavLayout WalkChunks(const uint8_t* header, size_t size, std::optional<uint64_t> fileSize) {
  std::optional<uint64_t> channels, bits, data;
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = header + pos;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && pos + 24 <= size) {
      channels = pos + 10;
      bits = pos + 22;
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      data = pos + 8;
      break;
    }
    const uint64_t length = Little32(chunk + 4);
    pos += 8 + length + (length & 1);  // chunks are word-aligned
  }
  if (data && *data > kMaxSavedBytes) HeaderTooLong();
  // The walk left the window while the file goes on: any data chunk starts later.
  if (!data && size == kHeaderWindow && (!fileSize || pos + 8 <= *fileSize)) HeaderTooLong();
  if (!channels || !data) return {};
  return {*channels, *bits, *data};
}

}  // namespace

void EvaluateWavHeader(ByteSource& input, EncoderOptions& options) {
  uint8_t header[kHeaderWindow];
  const size_t size = input.Read(header, sizeof header);
  if (size >= 12 && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0) {
    const std::optional<uint64_t> rest = input.Remaining();
    const WavLayout layout = WalkChunks(header, size, rest ? std::optional<uint64_t>(*rest + size) : std::nullopt);
    if (layout.dataOffset > size || layout.bitsOffset >= size) {
      FatalExit("the wave header is incomplete, program terminated");
    }
    options.channels = header[layout.channelsOffset] | header[layout.channelsOffset + 1] << 8;
    options.eightBit = (header[layout.bitsOffset] >> 3) & 1;
    options.savedBytes = static_cast<int32_t>(layout.dataOffset);
  }
  input.Rewind();
}

}  // namespace zevo
