#include "encode/wav_input.h"

#include <algorithm>
#include <cstring>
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

// Appends up to n bytes of the input (fewer at its end); true when all came.
bool ReadInto(ByteSource& input, std::vector<uint8_t>& bytes, uint64_t n) {
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, 1 << 16));
    const size_t start = bytes.size();
    bytes.resize(start + piece);
    const size_t got = input.Read(bytes.data() + start, piece);
    bytes.resize(start + got);
    if (got < piece) return false;
    n -= piece;
  }
  return true;
}

struct WavHeader {
  std::vector<uint8_t> bytes;  // everything read: up to the first sample, or the whole file
  size_t format = 0;           // offset of the last "fmt " chunk's payload; 0: none
  size_t formatLength = 0;
  std::optional<uint32_t> dataLength;  // as the data chunk declares it
};

// Reads chunk after chunk, up to the data chunk's payload or the end.
WavHeader ReadHeader(ByteSource& input) {
  WavHeader h;
  ReadInto(input, h.bytes, 12);
  for (;;) {
    const size_t chunk = h.bytes.size();
    if (!ReadInto(input, h.bytes, 8)) return h;
    const uint32_t length = Little32(&h.bytes[chunk + 4]);
    if (std::memcmp(&h.bytes[chunk], "data", 4) == 0) {
      h.dataLength = length;
      return h;
    }
    const bool complete = ReadInto(input, h.bytes, uint64_t{length} + (length & 1));  // word-aligned
    if (std::memcmp(&h.bytes[chunk], "fmt ", 4) == 0) {
      h.format = chunk + 8;
      h.formatLength = length;
    }
    if (!complete) return h;
  }
}

struct SampleFormat {
  uint16_t tag = 0;  // the subformat's, for the extensible format
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
};

SampleFormat ReadFormat(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  if (length < 16 || at + length > bytes.size()) Incomplete();
  const uint8_t* f = &bytes[at];
  SampleFormat format{Little16(f), Little16(f + 2), Little16(f + 14), Little32(f + 4)};
  if (format.tag == kExtensible && length >= 40) format.tag = Little16(f + 24);  // the subformat GUID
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
// only, behind a canonical header.
void EncodeWithChunks(WavHeader& h, const SampleFormat& f, uint64_t codedBytes, ByteSource& input,
                      ByteSink& output, WavCoding& coding, std::FILE* console) {
  if (coding.options.sampleCount != 0) {
    FatalExit("-n cannot be combined with -w for a WAV file whose chunks are stored after the audio, program "
              "terminated");
  }
  const std::vector<uint8_t> canonical = CanonicalHeader(f, f.channels, codedBytes);
  coding.options.savedBytes = static_cast<int32_t>(canonical.size());
  PrefixedSource samples(canonical, input, codedBytes);
  EncodeStream(samples, output, coding.options, console);
  WavChunks& chunks = coding.chunks.emplace();
  chunks.before = std::move(h.bytes);
  ReadInto(input, chunks.after, UINT64_MAX);
  const uint64_t start = output.Position();
  WriteWavChunks(chunks, output);
  output.Flush();
  if (console != nullptr) {
    std::fprintf(console, "\nstored WAV chunks : %llu bytes after the audio (%zu before and %zu after the samples)",
                 static_cast<unsigned long long>(output.Position() - start), chunks.before.size(),
                 chunks.after.size());
  }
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
  coding.fileHeaderLength = h.bytes.size();
  coding.options.savedBytes = static_cast<int32_t>(coding.ownHeader.size());
  PrefixedSource samplesAfterHeader(coding.ownHeader, input, codedBytes);
  EncodeStream(samplesAfterHeader, output, coding.options, console);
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
    EncodeStream(input, output, options, console);
    return coding;
  }
  WavHeader h = ReadHeader(input);
  const bool walked = h.format != 0 && h.dataLength;
  if (!walked && h.bytes.size() < kCanonicalLength) Incomplete();
  const SampleFormat f = walked ? ReadFormat(h.bytes, h.format, h.formatLength)
                                : ReadFormat(h.bytes, kCanonicalFormat, 16);
  RefuseWhatCannotBeCoded(f);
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
      h.bytes.size() <= static_cast<size_t>(kMaxSavedBytes) && (codedBytes == rest || coding.options.sampleCount != 0);
  if (walked && !savedBytesHoldIt) {
    EncodeWithChunks(h, f, codedBytes, input, output, coding, console);
    return coding;
  }
  // Earlier versions' stream: the header as the saved bytes, then the rest of the file.
  coding.options.savedBytes = static_cast<int32_t>(walked ? h.bytes.size() : kCanonicalLength);
  PrefixedSource whole(h.bytes, input);
  EncodeStream(whole, output, coding.options, console);
  return coding;
}

}  // namespace zevo
