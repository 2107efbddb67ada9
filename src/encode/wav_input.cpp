#include "encode/wav_input.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "format/format.h"

namespace zevo {

namespace {

constexpr size_t kCanonicalLength = 44;
constexpr size_t kCanonicalFormat = 20;  // offset of the format fields in a canonical header
constexpr uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(Little16(p)) | static_cast<uint32_t>(Little16(p + 2)) << 16;
}

void PutLittle(std::vector<uint8_t>& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

[[noreturn]] void Incomplete() { FatalExit("the wave header is incomplete, program terminated"); }

// The bytes before the samples are kept while they are this few (every
// real header); the rest of a longer one is only counted, and read again
// from the input where it is needed.
constexpr uint64_t kHeldHeaderBytes = uint64_t{1} << 20;
constexpr size_t kFormatBytes = 40;  // up to the extensible format's subformat

struct WavHeader {
  std::vector<uint8_t> held;  // the first bytes read, up to kHeldHeaderBytes
  uint64_t length = 0;        // bytes read: up to the first sample, or the whole file
  std::vector<uint8_t> format;  // the first bytes of the last "fmt " chunk's payload
  std::optional<uint32_t> formatLength;  // as that chunk declares it; none: no such chunk
  std::optional<uint32_t> dataLength;    // as the data chunk declares it

  bool Held() const { return held.size() == length; }

  // Reads n bytes (fewer at the end of the input: then false), the first
  // of them into first.
  bool Read(ByteSource& input, uint64_t n, std::span<uint8_t> first = {}) {
    uint8_t piece[1 << 14];
    for (uint64_t done = 0; done < n;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, sizeof piece));
      const size_t got = input.Read(piece, want);
      if (done < first.size()) std::memcpy(&first[done], piece, std::min<uint64_t>(got, first.size() - done));
      const size_t kept = static_cast<size_t>(std::min<uint64_t>(got, kHeldHeaderBytes - held.size()));
      held.insert(held.end(), piece, piece + kept);
      length += got;
      done += got;
      if (got < want) return false;
    }
    return true;
  }
};

// Reads chunk after chunk, up to the data chunk's payload or the end.
WavHeader ReadHeader(ByteSource& input) {
  WavHeader h;
  h.Read(input, 12);
  for (;;) {
    uint8_t chunk[8];
    if (!h.Read(input, sizeof chunk, chunk)) return h;
    const uint32_t length = Little32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      h.dataLength = length;
      return h;
    }
    const bool format = std::memcmp(chunk, "fmt ", 4) == 0;
    if (format) {
      h.format.assign(std::min<size_t>(length, kFormatBytes), 0);
      h.formatLength = length;
    }
    // Word-aligned.
    if (!h.Read(input, uint64_t{length} + (length & 1), format ? std::span(h.format) : std::span<uint8_t>())) {
      return h;
    }
  }
}

// The header's bytes again, from its first: from memory, or read from the
// input by position (refused, before a byte is written, when the input
// cannot seek).
std::unique_ptr<ByteSource> HeaderAgain(const WavHeader& h, ByteSource& input) {
  if (h.Held()) return std::make_unique<MemorySource>(h.held);
  uint8_t first;
  if (!input.ReadAt(0, &first, 1)) {
    FatalExit(Format("the WAV file has %llu bytes before its samples, more than an input that cannot seek can "
                     "keep, program terminated",
                     static_cast<unsigned long long>(h.length)));
  }
  return std::make_unique<SliceSource>(input, 0, h.length);
}

struct SampleFormat {
  uint16_t tag = 0;  // the subformat's, for the extensible format
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
};

// bytes: the start of the format chunk's payload, of length declared.
SampleFormat ReadFormat(std::span<const uint8_t> bytes, uint64_t length) {
  if (length < 16 || bytes.size() < 16) Incomplete();
  const uint8_t* f = bytes.data();
  SampleFormat format{Little16(f), Little16(f + 2), Little16(f + 14), Little32(f + 4)};
  // The subformat GUID of the extensible format.
  if (format.tag == kExtensible && length >= 40 && bytes.size() >= 40) format.tag = Little16(f + 24);
  return format;
}

void RefuseWhatCannotBeCoded(const SampleFormat& f) {
  std::string found;
  if (f.tag == kFloat) {
    found = Format("%u-bit floating-point samples", f.bits);
  } else if (f.tag == kALaw || f.tag == kMuLaw) {
    found = f.tag == kALaw ? "A-law samples" : "mu-law samples";
  } else if (f.tag != kPcm) {
    found = Format("samples of the compressed format 0x%04X", f.tag);
  } else if (f.bits != 8 && f.bits != 16) {
    found = Format("%u-bit samples", f.bits);
  } else if (f.channels != 1 && f.channels != 2) {
    found = Format("%u channels", f.channels);
  }
  if (!found.empty()) {
    FatalExit(Format("the WAV file holds %s; only 8- or 16-bit PCM, mono or stereo, can be coded, program "
                     "terminated",
                     found.c_str()));
  }
}

// RIFF, WAVE, a 16-byte PCM "fmt " chunk and the data chunk's header.
std::vector<uint8_t> CanonicalHeader(const SampleFormat& f, int channels, uint64_t dataBytes) {
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, UINT32_MAX - 36));
  const uint32_t frame = static_cast<uint32_t>(channels) * (f.bits / 8);
  std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
  PutLittle(h, 36 + data, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLittle(h, 16, 4);
  PutLittle(h, kPcm, 2);
  PutLittle(h, static_cast<uint32_t>(channels), 2);
  PutLittle(h, f.rate, 4);
  PutLittle(h, f.rate * frame, 4);
  PutLittle(h, frame, 2);
  PutLittle(h, f.bits, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutLittle(h, data, 4);
  return h;
}

// The block after the last record: the samples come from the data chunk
// only, behind a canonical header; the bytes around them are read again
// from the input when the block is written.
void EncodeWithChunks(const WavHeader& h, const SampleFormat& f, uint64_t codedBytes, uint64_t after,
                      ByteSource& input, ByteSink& output, WavCoding& coding, std::FILE* console) {
  if (coding.options.sampleCount != 0) {
    FatalExit("-n cannot be combined with -w for a WAV file whose chunks are stored after the audio, program "
              "terminated");
  }
  if (h.length + after > kMostWavChunkBytes) {
    FatalExit(Format("the WAV file has %llu bytes around its samples; a stream keeps at most %llu, program "
                     "terminated",
                     static_cast<unsigned long long>(h.length + after),
                     static_cast<unsigned long long>(kMostWavChunkBytes)));
  }
  const std::unique_ptr<ByteSource> before = HeaderAgain(h, input);
  const std::vector<uint8_t> canonical = CanonicalHeader(f, f.channels, codedBytes);
  coding.options.savedBytes = static_cast<int32_t>(canonical.size());
  PrefixedSource samples(canonical, input, codedBytes);
  coding.report = EncodeStream(samples, output, coding.options, console);
  coding.chunks = WavChunks{0, h.length, h.length + codedBytes, after};
  WriteWavChunks(*before, h.length, input, after, output);
}

// -m of a stereo file: the stream holds one channel, which neither the
// file's header nor its chunks describe, so the saved bytes are a canonical
// header of that channel alone and nothing else of the file is kept.
void EncodeOneChannel(const WavHeader& h, const SampleFormat& f, uint64_t codedBytes, ByteSource& input,
                      ByteSink& output, WavCoding& coding, std::FILE* console) {
  const uint64_t sampleBytes = f.bits / 8u;
  const uint64_t samples = coding.options.sampleCount != 0 ? static_cast<uint64_t>(coding.options.sampleCount)
                                                           : codedBytes / (2 * sampleBytes);
  coding.ownHeader = CanonicalHeader(f, 1, samples * sampleBytes);
  coding.fileHeaderLength = h.length;
  coding.options.savedBytes = static_cast<int32_t>(coding.ownHeader.size());
  PrefixedSource samplesAfterHeader(coding.ownHeader, input, codedBytes);
  coding.report = EncodeStream(samplesAfterHeader, output, coding.options, console);
}

}  // namespace

bool StartsWithWavHeader(ByteSource& input) {
  uint8_t tags[12];
  const size_t got = input.Read(tags, sizeof tags);
  input.Unread(got);
  return got == sizeof tags && std::memcmp(tags, "RIFF", 4) == 0 && std::memcmp(tags + 8, "WAVE", 4) == 0;
}

WavCoding EncodeWav(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console) {
  WavCoding coding{options, std::nullopt};
  if (!StartsWithWavHeader(input)) {
    coding.report = EncodeStream(input, output, options, console);
    return coding;
  }
  if (options.discardBytes != 0) {
    FatalExit("-d cannot be combined with -w for a WAV file (its header sets where the samples begin), program "
              "terminated");
  }
  const WavHeader h = ReadHeader(input);
  if (h.dataLength && !h.formatLength) {
    FatalExit("the WAV file has no \"fmt \" chunk before its data chunk, program terminated");
  }
  const bool walked = h.formatLength && h.dataLength;
  if (!walked && h.length < kCanonicalLength) Incomplete();
  const SampleFormat f = walked ? ReadFormat(h.format, *h.formatLength)
                                : ReadFormat(std::span(h.held).subspan(kCanonicalFormat), 16);
  RefuseWhatCannotBeCoded(f);
  const uint32_t rate = options.metadata.sampleRate;
  if (rate != 0 && rate != f.rate) {
    FatalExit(Format("the sample rate given (%u Hz) differs from the WAV file's (%u Hz), program terminated", rate,
                     f.rate));
  }
  coding.options.channels = f.channels;
  coding.options.eightBit = f.bits == 8 ? 1 : 0;
  const std::optional<uint64_t> rest = input.Remaining();
  if (walked && !rest && coding.options.sampleCount == 0) {
    FatalExit("the size of the input file cannot be determined; -n gives the sample count, program terminated");
  }
  uint64_t data = walked ? rest.value_or(UINT64_MAX) : 0;
  // Writers that stream leave the length 0 or at its maximum.
  if (walked && *h.dataLength != 0 && *h.dataLength != UINT32_MAX) data = std::min<uint64_t>(data, *h.dataLength);
  const uint64_t codedBytes = data - data % (f.channels * (f.bits / 8u));
  if (walked && f.channels == 2 && (coding.options.monoChannel == 1 || coding.options.monoChannel == 2)) {
    EncodeOneChannel(h, f, codedBytes, input, output, coding, console);
    return coding;
  }
  // -n takes its count of samples from after the header, as it always did.
  const bool savedBytesHoldIt =
      h.length <= static_cast<uint64_t>(kMaxSavedBytes) && (codedBytes == rest || coding.options.sampleCount != 0);
  if (walked && !savedBytesHoldIt) {
    EncodeWithChunks(h, f, codedBytes, rest.value_or(0) - codedBytes, input, output, coding, console);
    return coding;
  }
  // Earlier versions' stream: the header as the saved bytes, then the rest
  // of the file (all of it read already when no data chunk was found).
  coding.options.savedBytes = static_cast<int32_t>(walked ? h.length : kCanonicalLength);
  if (walked) {
    PrefixedSource whole(h.held, input);
    coding.report = EncodeStream(whole, output, coding.options, console);
  } else {
    const std::unique_ptr<ByteSource> whole = HeaderAgain(h, input);
    coding.report = EncodeStream(*whole, output, coding.options, console);
  }
  return coding;
}

}  // namespace zevo
