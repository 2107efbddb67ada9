// WAV files through -w: every PCM WAV of 8 or 16 bits, mono or stereo, comes
// back byte for byte whatever its chunks; files that the saved bytes can
// hold keep the stream of earlier versions; a stream with the block after
// its last record still gives a valid WAV to a decoder that ignores it; a
// damaged block is reported; chunks of any length, or lying about theirs,
// come back without being held; what the format cannot hold, or an input
// cannot give again, is refused before a byte is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "codec_support.h"
#include "encode/verify.h"
#include "encode/file_encoder.h"
#include "encode/wav_input.h"

namespace zevo::test {
namespace {

// The size counts only the content, not the 8-byte header or the pad byte. The id needs at least
// four characters, since PutChunk takes content bytes from id[0] to id[3].
struct Chunk {
  std::string id;
  uint32_t size;
};

// Describes a WAV for MakeWav to build. The setters return *this, so a test can chain them on a
// temporary, but the result must be copied into a WavLayout before that temporary ends. The
// defaults give 2000 stereo 16-bit samples: 8000 bytes at 4 bytes each.
struct WavLayout {
  uint16_t channels = 2;
  uint16_t bits = 16;
  uint16_t format = 1;
  bool extensible = false;  // format 0xFFFE with `format` as its subformat
  std::vector<Chunk> before, after;
  uint32_t dataBytes = 8000;
  std::optional<uint32_t> declaredData;  // the data chunk's length field, when it lies

  WavLayout& Samples(uint16_t c, uint16_t b) { channels = c, bits = b; return *this; }
  WavLayout& Format(uint16_t f) { format = f; return *this; }
  WavLayout& Extensible() { extensible = true; return *this; }
  WavLayout& Before(std::vector<Chunk> c) { before = std::move(c); return *this; }
  WavLayout& After(std::vector<Chunk> c) { after = std::move(c); return *this; }
  WavLayout& Data(uint32_t bytes) { dataBytes = bytes; return *this; }
  WavLayout& Declared(uint32_t length) { declaredData = length; return *this; }
};

// Lowest byte first, as RIFF wants: 44100 is 0xAC44, so with size 4 it becomes 44 AC 00 00. Bytes
// of the value above `size` are dropped.
void PutLittle(std::vector<uint8_t>& w, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) w.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An odd chunk gets a zero byte to keep the next one at an even offset, and its length field
// leaves that byte out: size 3 takes 4 + 4 + 3 + 1 = 12 bytes.
void PutChunk(std::vector<uint8_t>& w, const std::string& id, uint32_t size) {
  w.insert(w.end(), id.begin(), id.end());
  PutLittle(w, size, 4);
  // The content depends on both id and position, so chunks that come back swapped, shifted or cut
  // do not compare equal.
  for (uint32_t i = 0; i < size; ++i) w.push_back(static_cast<uint8_t>(id[i % 4] + i));
  if (size & 1) w.push_back(0);
}

// Order in the file: RIFF header, "fmt ", the chunks before, the data, the chunks after. The RIFF
// length starts as zero and is filled in last, once the total is known.
std::vector<uint8_t> MakeWav(const WavLayout& s) {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLittle(w, s.extensible ? 40 : 16, 4);
  PutLittle(w, s.extensible ? 0xFFFE : s.format, 2);
  PutLittle(w, s.channels, 2);
  PutLittle(w, 44100, 4);
  // Multiplying before dividing by 8 keeps sample widths below one byte right: two channels of 4
  // bits give 44100 bytes a second, where bits / 8 alone would be 0.
  PutLittle(w, 44100u * s.channels * s.bits / 8, 4);
  PutLittle(w, s.channels * s.bits / 8u, 2);
  PutLittle(w, s.bits, 2);
  // The extension adds 24 bytes to the plain 16, hence the 40 above. Its own length field says 22
  // because it leaves out its own two bytes: 2 + 4 + 16.
  if (s.extensible) {
    PutLittle(w, 22, 2);
    PutLittle(w, s.bits, 2);
    PutLittle(w, 3, 4);
    PutLittle(w, s.format, 2);
    // These 14 bytes complete the 16-byte subformat whose first two bytes are s.format.
    const uint8_t guid[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    w.insert(w.end(), guid, guid + 14);
  }
  for (const Chunk& c : s.before) PutChunk(w, c.id, c.size);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  // Only the length field can lie; the loop below still writes dataBytes bytes.
  PutLittle(w, s.declaredData.value_or(s.dataBytes), 4);
  for (uint32_t i = 0; i < s.dataBytes; ++i) {
    // Negative values wrap modulo 256 in the cast. The offset of 128 on odd positions makes
    // neighbouring bytes differ, so a shift by one byte shows up.
    w.push_back(static_cast<uint8_t>(std::lround(60 * std::sin(i * 0.01)) + (i % 2 == 0 ? 0 : 128)));
  }
  if (s.dataBytes & 1) w.push_back(0);  // the pad byte
  for (const Chunk& c : s.after) PutChunk(w, c.id, c.size);
  // Counts the bytes really written after the first eight, pad bytes included, even when the data
  // chunk's declared length is false.
  const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
  for (int i = 0; i < 4; ++i) w[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return w;
}

// RIFF, WAVE, a PCM "fmt " chunk of 16-bit samples at 44.1 kHz, the data
// chunk's header.
std::vector<uint8_t> CanonicalHeader16(uint16_t channels, uint32_t dataBytes) {
  // The header is 44 bytes long, and the RIFF length leaves out its first 8, which gives 36 +
  // dataBytes.
  std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
  PutLittle(h, 36 + dataBytes, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0});
  PutLittle(h, channels, 2);
  PutLittle(h, 44100, 4);
  PutLittle(h, 44100u * 2 * channels, 4);
  PutLittle(h, 2u * channels, 2);
  h.insert(h.end(), {16, 0, 'd', 'a', 't', 'a'});
  PutLittle(h, dataBytes, 4);
  return h;
}

WavCoding EncodeWavTo(const std::vector<uint8_t>& file, std::vector<uint8_t>& stream, EncoderOptions o = {}) {
  MemorySource source(file);
  MemorySink sink;
  const WavCoding coding = EncodeFile(source, sink, o, true, nullptr);
  sink.Flush();
  stream = sink.Data();
  return coding;
}

// A file of size bytes, the first of them head and the rest zeros, held in
// no memory: a sparse file.
class SparseSource final : public ByteSource {
 public:
  SparseSource(const std::vector<uint8_t>& head, uint64_t size) : head_(head), size_(size) {}
  bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    for (size_t i = 0; i < n; ++i) destination[i] = offset + i < head_.size() ? head_[offset + i] : 0;
    return true;
  }

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, size_ - offset_));
    ReadAt(offset_, destination, n);
    offset_ += n;
    return n;
  }
  std::optional<uint64_t> Unfetched() override { return size_ - offset_; }
  void SeekToStart() override { offset_ = 0; }

 private:
  const std::vector<uint8_t>& head_;
  const uint64_t size_;
  uint64_t offset_ = 0;
};

TEST(WavFile, EveryKindComesBackByteForByte) {
  const struct {
    const char* name;
    WavLayout layout;
    bool block;  // false: the header travels as the saved bytes, as in earlier versions
  } cases[] = {
      {"canonical", WavLayout(), false},
      {"LIST before the data", WavLayout().Before({{"LIST", 26}}), false},
      {"extensible 8-bit mono", WavLayout().Samples(1, 8).Extensible().Data(3001), true},
      {"extensible, whole samples", WavLayout().Samples(1, 8).Extensible().Data(3000), false},
      {"odd chunk padded before", WavLayout().Samples(1, 16).Before({{"junk", 3}}), false},
      {"broadcast WAV: bext and iXML", WavLayout().Before({{"bext", 602}, {"iXML", 301}}), true},
      {"LIST after the data", WavLayout().After({{"LIST", 44}}), true},
      {"odd 8-bit data with its pad byte", WavLayout().Samples(1, 8).Data(7777), true},
      {"a partial stereo sample", WavLayout().Data(8002), true},
      {"fact cue LIST id3 JUNK", WavLayout().Before({{"fact", 4}, {"JUNK", 28}}).After({{"cue ", 24}, {"LIST", 90}, {"id3 ", 128}}),
       true},
      {"long header and chunks after", WavLayout().Samples(1, 8).Before({{"JUNK", 4000}}).After({{"LIST", 7}}),
       true},
      {"data length left 0 by a streaming writer", WavLayout().Declared(0), false},
      {"data length beyond the end", WavLayout().Declared(100000), false},
      {"no samples at all", WavLayout().After({{"LIST", 10}}).Data(0), true},
  };
  // The 3001 and 3000 byte cases differ only in the pad byte, which is enough to need the block.
  // In the partial sample case 8002 bytes are 2000 stereo samples and 2 bytes over.
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = MakeWav(c.layout);
    std::vector<uint8_t> stream;
    const WavCoding coding = EncodeWavTo(file, stream);
    EXPECT_EQ(coding.chunks.has_value(), c.block) << c.name;
    EXPECT_EQ(coding.options.channels, c.layout.channels) << c.name;
    EXPECT_EQ(coding.options.eightBit, c.layout.bits == 8) << c.name;
    EXPECT_EQ(Decode(stream), file) << c.name;
    if (!c.block) {
      // Without a block, the returned options alone must describe the coding: a plain Encode of
      // the whole file with them has to give the same stream.
      EncoderOptions asBefore = coding.options;
      EXPECT_EQ(stream, Encode(file, asBefore)) << c.name;
      // These layouts have no chunks after the data and no pad byte behind it, so the difference
      // is the header: 8044 - 8000 = 44 for the canonical file.
      EXPECT_EQ(asBefore.savedBytes, static_cast<int>(file.size() - c.layout.dataBytes)) << c.name;
    }
  }
}

TEST(WavFile, TheBlockIsIgnoredByAPlainDecoderWhichGivesAValidWav) {
  const WavLayout layout = WavLayout().Before({{"bext", 602}}).After({{"LIST", 31}}).Data(9002);
  const std::vector<uint8_t> file = MakeWav(layout);
  std::vector<uint8_t> stream;
  EncodeWavTo(file, stream);
  PipeSource pipe(stream);
  MemorySink sink;
  DecodeStream(pipe, sink, {false}, nullptr);
  sink.Flush();
  const std::vector<uint8_t>& plain = sink.Data();
  const uint32_t coded = 9000;  // whole stereo samples
  std::vector<uint8_t> expected = CanonicalHeader16(2, coded);
  const size_t samples = file.size() - 8 - 31 - 1 - 9002;  // where the data chunk's payload starts
  expected.insert(expected.end(), file.begin() + samples, file.begin() + samples + coded);
  EXPECT_EQ(plain, expected);
}

// -m codes one channel of a stereo file: extraction must give a valid WAV
// of that channel, whether or not the saved bytes could hold the file.
TEST(WavFile, OneChannelOfAStereoFileComesBackAsAMonoWav) {
  for (const WavLayout& layout : {WavLayout().Data(9000), WavLayout().Before({{"bext", 602}}).After({{"LIST", 31}}).Data(9000)}) {
    const std::vector<uint8_t> file = MakeWav(layout);
    const size_t samples = static_cast<size_t>(
        std::search(file.begin() + 12, file.end(), std::begin("data"), std::end("data") - 1) - file.begin() + 8);
    for (const int channel : {1, 2}) {
      EncoderOptions o;
      o.monoChannel = channel;
      std::vector<uint8_t> stream;
      const WavCoding coding = EncodeWavTo(file, stream, o);
      std::vector<uint8_t> expected = CanonicalHeader16(1, 4500);
      // A stereo sample takes 4 bytes, so channel 1 is bytes 0 and 1 of each and channel 2 is
      // bytes 2 and 3. The 2250 samples give the 4500 bytes announced in the header.
      for (size_t i = samples + 2 * (channel - 1); i < samples + 9000; i += 4) {
        expected.insert(expected.end(), {file[i], file[i + 1]});
      }
      EXPECT_EQ(Decode(stream), expected) << layout.before.size() << " chunks before, channel " << channel;
      MemorySource written(stream), input(file);
      EXPECT_TRUE(VerifyStream(written, input, coding).identical) << layout.before.size() << " chunks before";
    }
  }
}

// In a plain stream (-p), where the WAV block is the last.
TEST(WavFile, ADamagedOrCutBlockIsReported) {
  const std::vector<uint8_t> file = MakeWav(WavLayout().Before({{"bext", 300}}).After({{"LIST", 20}}));
  std::vector<uint8_t> stream;
  EncoderOptions plain;
  plain.plain = 1;
  const WavCoding coding = EncodeWavTo(file, stream, plain);
  const size_t block = 24 + coding.chunks->before + coding.chunks->after;
  const size_t start = stream.size() - block;
  const std::string damaged = "the WAV chunks stored after the audio are damaged";
  for (size_t at : {start, start + 5, start + 100, stream.size() - 14, stream.size() - 6, stream.size() - 1}) {
    std::vector<uint8_t> flipped = stream;
    flipped[at] ^= 0x04;
    EXPECT_NE(FatalText([&] { Decode(flipped); }).find(damaged), std::string::npos) << "byte " << at;
  }
  for (size_t cut = 1; cut < block; ++cut) {
    const std::vector<uint8_t> shorter(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
    ASSERT_NE(FatalText([&] { Decode(shorter); }).find(damaged), std::string::npos) << "cut " << cut;
  }
  // A stray byte between the last record and the block.
  std::vector<uint8_t> moved = stream;
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(start), 0);
  EXPECT_NE(FatalText([&] { Decode(moved); }).find(damaged), std::string::npos);
}

TEST(WavFile, WhatTheFormatCannotHoldIsRefusedBeforeWriting) {
  const struct {
    WavLayout layout;
    const char* found;
  } cases[] = {
      {WavLayout().Samples(2, 24).Data(6000), "24-bit samples"},
      {WavLayout().Samples(2, 32).Data(8000), "32-bit samples"},
      {WavLayout().Samples(2, 32).Format(3), "32-bit floating-point samples"},
      {WavLayout().Samples(2, 32).Format(3).Extensible(), "32-bit floating-point samples"},
      {WavLayout().Samples(2, 8).Format(6), "A-law samples"},
      {WavLayout().Samples(2, 8).Format(7), "mu-law samples"},
      {WavLayout().Samples(2, 4).Format(0x11), "samples of the compressed format 0x0011"},
      {WavLayout().Samples(6, 16).Data(12000), "6 channels"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = MakeWav(c.layout);
    MemorySource source(file);
    MemorySink sink;
    const std::string text = FatalText([&] { EncodeWav(source, sink, {}, nullptr); });
    EXPECT_NE(text.find(std::string("the WAV file holds ") + c.found +
                        "; only 8- or 16-bit PCM, mono or stereo, can be coded"),
              std::string::npos)
        << c.found << ": " << text;
    // Without the flush, bytes still waiting in the sink's buffer would go unseen and the check
    // for empty output would prove nothing.
    sink.Flush();
    EXPECT_TRUE(sink.Data().empty()) << c.found;
  }
}

// However long the chunks are, or claim to be, the encoder keeps no more
// than a small header of them: the rest is read again where the block is
// written, or the file's own bytes from its start where a chunk claims to
// run past the end.
TEST(WavFile, LongAndLyingChunksComeBackWithoutBeingHeld) {
  // A JUNK chunk that claims 4 GB, in a file that ends 2 MB later (whole
  // samples after the canonical 44 bytes, as which it is read).
  std::vector<uint8_t> lying = MakeWav(WavLayout());
  lying.resize(36);
  lying.insert(lying.end(), {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF});
  lying.resize(44 + 2000000, 0x55);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool block;
  } cases[] = {
      {"a header of 1.5 MB", MakeWav(WavLayout().Before({{"bext", 1500000}}).After({{"LIST", 30}})), true},
      {"1.5 MB of chunks after the samples", MakeWav(WavLayout().After({{"JUNK", 1500000}})), true},
      {"a chunk claiming 4 GB before the samples", lying, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> stream;
    const WavCoding coding = EncodeWavTo(c.file, stream);
    EXPECT_EQ(coding.chunks.has_value(), c.block) << c.name;
    EXPECT_EQ(Decode(stream), c.file) << c.name;
    MemorySource written(stream), input(c.file);
    EXPECT_TRUE(VerifyStream(written, input, coding).identical) << c.name;
  }
}

TEST(WavFile, WhatCannotBeKeptOrReadIsRefusedBeforeWriting) {
  const std::vector<uint8_t> longHeader = MakeWav(WavLayout().Before({{"bext", 1500000}}));
  const std::vector<uint8_t> fmtAfterData = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a',
                                             4, 0, 0, 0, 1, 2, 3, 4, 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
  // A 5 GB file with 1000 bytes of samples: the block holds at most 4 GB.
  const std::vector<uint8_t> sparseHead = MakeWav(WavLayout().Data(1000));
  const uint64_t sparseSize = uint64_t{5} << 30;
  const std::vector<uint8_t> canonical = MakeWav(WavLayout());
  EncoderOptions discard;
  discard.discardBytes = 10;
  const struct {
    const char* name;
    std::function<std::unique_ptr<ByteSource>()> source;
    EncoderOptions options;
    std::string message;
  } cases[] = {
      {"a long header from an input that cannot seek", [&] { return std::make_unique<PipeSource>(longHeader, true); },
       {}, "the WAV file has 1500052 bytes before its samples, more than an input that cannot seek can keep"},
      {"chunks longer than the block holds", [&] { return std::make_unique<SparseSource>(sparseHead, sparseSize); },
       {}, "the WAV file has 5368708120 bytes around its samples; a stream keeps at most 4294967271"},
      {"the format after the data", [&] { return std::make_unique<MemorySource>(fmtAfterData); }, {},
       "the WAV file has no \"fmt \" chunk before its data chunk"},
      {"-d", [&] { return std::make_unique<MemorySource>(canonical); }, discard,
       "-d cannot be combined with -w for a WAV file (its header sets where the samples begin)"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<ByteSource> source = c.source();
    MemorySink sink;
    const std::string text = FatalText([&] { EncodeWav(*source, sink, c.options, nullptr); });
    EXPECT_EQ(text, "\n" + c.message + ", program terminated\n") << c.name;
    sink.Flush();
    EXPECT_TRUE(sink.Data().empty()) << c.name;
  }
  // A header that is held codes from an input that cannot seek; -d codes
  // input that is not a WAV file.
  const std::vector<uint8_t> chunked = MakeWav(WavLayout().Before({{"bext", 602}}).After({{"LIST", 20}}));
  PipeSource pipe(chunked, true);
  MemorySink sink;
  EncodeWav(pipe, sink, {}, nullptr);
  sink.Flush();
  EXPECT_EQ(Decode(sink.Data()), chunked);
  const std::vector<uint8_t> raw = Pcm16(std::vector<int16_t>(1000, 5));
  std::vector<uint8_t> stream;
  EncodeWavTo(raw, stream, discard);
  EXPECT_EQ(stream, Encode(raw, discard));
}

TEST(WavFile, OtherInputKeepsTheOptionsAndAShortHeaderIsIncomplete) {
  // The samples do not begin with a RIFF header, so EncodeWav must leave the caller's savedBytes
  // alone and write what Encode writes.
  const std::vector<uint8_t> raw = Pcm16(std::vector<int16_t>(1000, 5));
  EncoderOptions o;
  o.savedBytes = 4;
  std::vector<uint8_t> stream;
  EXPECT_EQ(EncodeWavTo(raw, stream, o).options.savedBytes, 4);
  EXPECT_EQ(stream, Encode(raw, o));
  const std::vector<uint8_t> whole = MakeWav(WavLayout());
  // Ends inside the "fmt " chunk: 12 bytes of RIFF header, 8 of chunk header and only 10 of its 16
  // content bytes.
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 30);
  EXPECT_NE(FatalText([&] { EncodeWavTo(cut, stream); }).find("the wave header is incomplete"), std::string::npos);
}

}  // namespace
}  // namespace zevo::test
