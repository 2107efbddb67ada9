#include "decode/stream_probe.h"

#include <cstring>

#include "common/fatal.h"
#include "decode/frame_decoder.h"
#include "format/blocks.h"

namespace zevo {

namespace {

struct Signature {
  const char* start;  // the first bytes of such a file
  const char* kind;
};

// Audio files that users mistake for streams; each one's first bytes.
constexpr Signature kOtherFiles[] = {
    {"RIFF", "a WAV file"},     {"RIFX", "a WAV file"},  {"RF64", "a WAV file"},
    {"fLaC", "a FLAC file"},    {"OggS", "an Ogg file"}, {"FORM", "an AIFF file"},
    {"wvpk", "a WavPack file"}, {"ID3", "an MP3 file"},  {"caff", "a CAF file"},
};

// The bytes after the header that a stream of header's count takes at the
// least: the saved bytes' count byte and one record byte per frame.
uint64_t LeastBytesAfterHeader(const StreamHeader& header) {
  const uint64_t N = static_cast<uint64_t>(FrameLength(header));
  return ((header.flags & kSavedBytesFlag) ? 2 : 0) + (uint64_t{header.sampleCount} + N - 1) / N;
}

// Where the records may still be to come: the saved bytes are up to 256.
uint64_t MostBytesBeforeRecords(const StreamHeader& header) { return (header.flags & kSavedBytesFlag) ? 256 : 0; }

}  // namespace

void CheckStreamStart(const StreamHeader& header, ByteSource& input) {
  const char first[4] = {static_cast<char>(header.formatVersion), static_cast<char>(header.flags),
                         static_cast<char>(header.sampleCount >> 24), static_cast<char>(header.sampleCount >> 16)};
  for (const Signature& other : kOtherFiles) {
    if (std::memcmp(first, other.start, std::strlen(other.start)) == 0) {
      FatalExit(Format("not a ZEVO stream (it begins like %s), program terminated", other.kind));
    }
  }
  CheckStreamHeader(header);
  const std::optional<uint64_t> remaining = input.Remaining();
  if (remaining && *remaining > MostBytesBeforeRecords(header) && *remaining < LeastBytesAfterHeader(header)) {
    FatalExit(Format(
        "not a ZEVO stream (its header announces %lu samples, more than a file of %llu bytes holds), "
        "program terminated",
        static_cast<unsigned long>(header.sampleCount), static_cast<unsigned long long>(*remaining + kHeaderBytes)));
  }
}

bool IsZevoStream(ByteSource& input) {
  const std::optional<uint64_t> remaining = input.Remaining();
  uint8_t head[kHeaderBytes];
  if (!remaining || !input.ReadAt(0, head, sizeof head) || (head[0] & ~kPlatformBit) < kOldestVersion) return false;
  constexpr BlockTag kLastBlocks[] = {kWavChunksTag, kIntegrityTag};
  return FindBlockEndingAt(input, kHeaderBytes, input.Position() + *remaining, kLastBlocks).place.has_value();
}

bool RestoresWavFile(ByteSource& input) {
  constexpr size_t kTags = 12;  // RIFF, its length, WAVE
  uint8_t head[kHeaderBytes + 1 + kTags];
  return input.ReadAt(0, head, sizeof head) && (head[1] & kSavedBytesFlag) && head[kHeaderBytes] >= kTags &&
         std::memcmp(head + kHeaderBytes + 1, "RIFF", 4) == 0 && std::memcmp(head + kHeaderBytes + 9, "WAVE", 4) == 0;
}

}  // namespace zevo
