// Streams that know when they are damaged: the integrity block holds the
// audio's MD5 as other lossless tools store it, every damaged copy of a
// stream is refused or restores exactly, recovery keeps every good sample in
// place, and a reader that cannot seek checks the same when the block
// arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_support.h"
#include "decode/decoder.h"
#include "encode/file_encoder.h"
#include "test_support.h"

namespace zevo::test {
namespace {

std::vector<uint8_t> ExcerptBytes(const std::string& name, size_t bytes) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath("excerpts/" + name));
  data.resize(std::min(data.size(), bytes));
  return data;
}

EncoderOptions Options(int channels, bool joint, bool eightBit = false, bool extra = false, int monoChannel = 0) {
  EncoderOptions o;
  o.channels = channels;
  o.jointStereo = joint;
  o.eightBit = eightBit;
  o.extra = extra;
  o.monoChannel = monoChannel;
  return o;
}

struct Decoded {
  std::vector<uint8_t> output;
  DecodeReport report;
  std::string error;  // of a FatalError, "" when none
};

Decoded DecodeFrom(ByteSource& source, DecodeOptions options = {}) {
  Decoded d;
  MemorySink sink;
  try {
    d.report = DecodeStream(source, sink, options, nullptr);
  } catch (const FatalError& e) {
    d.error = e.Text();
  }
  sink.Flush();
  d.output = sink.Data();
  return d;
}

Decoded DecodeBytes(const std::vector<uint8_t>& stream, DecodeOptions options = {}) {
  MemorySource source(stream);
  return DecodeFrom(source, options);
}

// A WAV file whose header and chunks the saved bytes cannot hold, so its
// stream carries the WAV block before the integrity block.
std::vector<uint8_t> WavWithChunks(const std::vector<uint8_t>& pcm) {
  const auto little = [](std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto chunk = [&](std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& data) {
    b.insert(b.end(), tag, tag + 4);
    little(b, static_cast<uint32_t>(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) b.push_back(0);
  };
  std::vector<uint8_t> format;
  little(format, 1, 2);
  little(format, 2, 2);
  little(format, 44100, 4);
  little(format, 44100 * 4, 4);
  little(format, 4, 2);
  little(format, 16, 2);
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  chunk(body, "bext", std::vector<uint8_t>(301, 'b'));
  chunk(body, "fmt ", format);
  chunk(body, "data", pcm);
  chunk(body, "LIST", std::vector<uint8_t>(13, 'l'));
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  little(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> EncodeWav(const std::vector<uint8_t>& file, const EncoderOptions& options) {
  MemorySource source(file);
  MemorySink sink;
  EncodeFile(source, sink, options, true, nullptr);
  sink.Flush();
  return sink.Data();
}

// The digests come from another lossless audio tool's encoding of the same
// audio (its stored MD5).
TEST(Integrity, TheMd5IsTheAudiosAsOtherToolsStoreIt) {
  const struct {
    const char* name;
    std::vector<uint8_t> input;
    EncoderOptions options;
    bool wav;
    const char* md5;
  } cases[] = {
      {"mono", ExcerptBytes("guitar-44k-mono.raw", 1 << 20), {}, false, "8fc65da6d36410a9ff20b37fc5a8d23c"},
      {"stereo", ExcerptBytes("drums-44k-stereo.raw", 1 << 20), Options(2, false), false,
       "f7263bbf08be7485f5d727772d8e46d8"},
      {"joint", ExcerptBytes("drums-44k-stereo.raw", 1 << 20), Options(2, true), false,
       "f7263bbf08be7485f5d727772d8e46d8"},
      {"-e", ExcerptBytes("synth-44k-stereo.raw", 1 << 20), Options(2, true, false, true), false,
       "68ecf8de74fa25367531578ae2f90952"},
      {"8-bit", ExcerptBytes("moh-8k-mono.raw", 1 << 20), Options(1, false, true), false,
       "86b5eafa00860e9d0925cc6637582dd5"},
      {"8-bit joint", ExcerptBytes("moh-8k-mono.raw", 1 << 20), Options(2, true, true), false,
       "86b5eafa00860e9d0925cc6637582dd5"},
      {"-m 1", ExcerptBytes("orchestra-44k-stereo.raw", 1 << 20), Options(2, false, false, false, 1), false,
       "3a210ae9a67f44134055af80f2df3eaa"},
      {"-m 2", ExcerptBytes("orchestra-44k-stereo.raw", 1 << 20), Options(2, false, false, false, 2), false,
       "27f630308169dc5c2a1ef2772d4a555d"},
      {"WAV", ReadFileBytes(DataPath("../../samples/chord.wav")), Options(0, true), true, "2ce16477a52ba2c458b7d312af724439"},
      {"WAV with chunks", WavWithChunks(ExcerptBytes("drums-44k-stereo.raw", 1 << 20)), Options(0, true), true,
       "f7263bbf08be7485f5d727772d8e46d8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = c.wav ? EncodeWav(c.input, c.options) : Encode(c.input, c.options);
    const Decoded d = DecodeBytes(stream);
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.report.checked);
    EXPECT_EQ(Hex(d.report.audioMd5), c.md5);
    // The final frames are partial: none of the excerpts fills its last.
  }
}

// Damage of every kind anywhere in streams of every kind: each copy is
// refused with a message or gives the original back, never other audio.
TEST(Integrity, EveryDamagedCopyIsRefusedOrRestoresExactly) {
  const std::vector<uint8_t> stereo = ExcerptBytes("drums-44k-stereo.raw", 90000);
  const struct {
    const char* name;
    std::vector<uint8_t> input;
    EncoderOptions options;
    bool wav;
  } kinds[] = {
      {"stereo", stereo, Options(2, false), false},
      {"joint", stereo, Options(2, true), false},
      {"-e", stereo, Options(2, true, false, true), false},
      {"mono", ExcerptBytes("guitar-44k-mono.raw", 70000), {}, false},
      {"8-bit", ExcerptBytes("moh-8k-mono.raw", 50000), Options(2, true, true), false},
      {"WAV with chunks", WavWithChunks(stereo), Options(0, true), true},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> stream = k.wav ? EncodeWav(k.input, k.options) : Encode(k.input, k.options);
    const std::vector<uint8_t> original = DecodeBytes(stream).output;
    ASSERT_EQ(original, k.input);
    const size_t n = stream.size();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> copies;
    // Flips across the stream, and in every byte of its last hundred (the blocks).
    for (size_t at = 0; at < n; at += at + 100 < n ? n / 61 + 1 : 1) {
      std::vector<uint8_t> flipped = stream;
      flipped[at] ^= static_cast<uint8_t>(1 << (at % 8));
      copies.push_back({"flip at " + std::to_string(at), flipped});
    }
    for (size_t length = 0; length < n; length += length + 80 < n ? n / 29 + 1 : 1) {
      copies.push_back({"cut to " + std::to_string(length), {stream.begin(), stream.begin() + static_cast<long>(length)}});
    }
    for (size_t at = 3; at < n; at += n / 11) {
      std::vector<uint8_t> inserted = stream, deleted = stream;
      inserted.insert(inserted.begin() + static_cast<long>(at), 0x5A);
      deleted.erase(deleted.begin() + static_cast<long>(at));
      copies.push_back({"byte inserted at " + std::to_string(at), inserted});
      copies.push_back({"byte deleted at " + std::to_string(at), deleted});
    }
    for (const auto& [what, copy] : copies) {
      const Decoded d = DecodeBytes(copy);
      if (d.error.empty()) {
        ASSERT_EQ(d.output, original) << what << ": other audio without a message";
      }
    }
  }
}

// The middle byte of segment k, by the integrity block's index.
size_t InSegment(const std::vector<uint8_t>& stream, size_t k) {
  const auto big = [&](size_t at) {
    return static_cast<size_t>(stream[at]) << 24 | static_cast<size_t>(stream[at + 1]) << 16 |
           static_cast<size_t>(stream[at + 2]) << 8 | stream[at + 3];
  };
  const size_t entries = stream.size() - big(stream.size() - 8) + 32;
  size_t start = 0;
  for (size_t j = 0; j < k; ++j) start += big(entries + 8 * j);
  return start + big(entries + 8 * k) / 2;
}

// The segment's samples by their place in the output.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& pcm, size_t firstSample, size_t samples, int channels) {
  const size_t from = std::min(pcm.size(), firstSample * 2 * channels);
  const size_t to = std::min(pcm.size(), (firstSample + samples) * 2 * channels);
  return {pcm.begin() + static_cast<long>(from), pcm.begin() + static_cast<long>(to)};
}

TEST(Integrity, RecoveryKeepsEveryGoodSampleInPlace) {
  const std::vector<uint8_t> input = ExcerptBytes("orchestra-44k-stereo.raw", 1 << 20);  // 110250 pairs
  const std::vector<uint8_t> stream = Encode(input, Options(2, true));
  // Segments of 32768 samples: damage in the second and the fourth.
  std::vector<uint8_t> damaged = stream;
  damaged[InSegment(stream, 1)] ^= 0x10;
  damaged[InSegment(stream, 3)] ^= 0x01;
  const Decoded plain = DecodeBytes(damaged);
  EXPECT_NE(plain.error.find("samples 32768 to 65535 are damaged"), std::string::npos) << plain.error;
  const Decoded recovered = DecodeBytes(damaged, {false, 1, true});
  ASSERT_EQ(recovered.error, "");
  ASSERT_EQ(recovered.output.size(), input.size());
  ASSERT_EQ(recovered.report.damaged.size(), 2u);
  EXPECT_EQ(recovered.report.damaged[0].first, 32768u);
  EXPECT_EQ(recovered.report.damaged[0].last, 65535u);
  EXPECT_EQ(recovered.report.damaged[1].first, 98304u);
  EXPECT_EQ(recovered.report.damaged[1].last, 110249u);
  EXPECT_EQ(Slice(recovered.output, 0, 32768, 2), Slice(input, 0, 32768, 2));
  EXPECT_EQ(Slice(recovered.output, 32768, 32768, 2), std::vector<uint8_t>(4 * 32768, 0));
  EXPECT_EQ(Slice(recovered.output, 65536, 32768, 2), Slice(input, 65536, 32768, 2));
  EXPECT_EQ(Slice(recovered.output, 98304, 11946, 2), std::vector<uint8_t>(4 * 11946, 0));
  // Every thread count gives the same.
  EXPECT_EQ(DecodeBytes(damaged, {false, 4, true}).output, recovered.output);
}

TEST(Integrity, AReaderThatCannotSeekChecksWhenTheBlockArrives) {
  const std::vector<uint8_t> input = ExcerptBytes("drums-44k-stereo.raw", 1 << 20);
  const std::vector<uint8_t> stream = Encode(input, Options(2, true));
  PipeSource pipe(stream);
  const Decoded intact = DecodeFrom(pipe);
  ASSERT_EQ(intact.error, "");
  EXPECT_TRUE(intact.report.checked);
  EXPECT_EQ(intact.output, input);
  // A flip the records' decoding does not notice is found by the segment's
  // CRC at the end; one in the block by its own.
  std::vector<uint8_t> lsb = stream;
  lsb[200] ^= 0x01;
  PipeSource records(lsb);
  EXPECT_NE(DecodeFrom(records).error.find("damaged"), std::string::npos);
  std::vector<uint8_t> block = stream;
  block[stream.size() - 30] ^= 0x01;
  PipeSource trailing(block);
  EXPECT_NE(DecodeFrom(trailing).error.find("the integrity block after the audio is damaged"), std::string::npos);
  // Without a block (-p) nothing is checked.
  EncoderOptions plain = Options(2, true);
  plain.plain = 1;
  const std::vector<uint8_t> old = Encode(input, plain);
  PipeSource unchecked(old);
  const Decoded d = DecodeFrom(unchecked);
  EXPECT_EQ(d.error, "");
  EXPECT_FALSE(d.report.checked);
}

TEST(Integrity, AHeaderOrBlockThatDisagreesIsReported) {
  const std::vector<uint8_t> stream = Encode(ExcerptBytes("guitar-44k-mono.raw", 100000), {});
  std::vector<uint8_t> count = stream;
  count[3] ^= 0x10;  // a million samples more: more segments than the block has
  EXPECT_NE(DecodeBytes(count).error.find("the header does not agree with the integrity block"), std::string::npos);
  std::vector<uint8_t> block = stream;
  block[stream.size() - 20] ^= 0x04;
  EXPECT_NE(DecodeBytes(block).error.find("the integrity block after the audio is damaged"), std::string::npos);
  std::vector<uint8_t> audio = stream;
  audio[InSegment(stream, 1)] ^= 0x04;
  EXPECT_NE(DecodeBytes(audio).error.find("samples 32768 to 49999 are damaged"), std::string::npos);
}

// With the sample rate of a WAV file, the damaged samples' times.
TEST(Integrity, TheDamagedSamplesOfAWavFileAreNamedWithTheirTimes) {
  const std::vector<uint8_t> stream = EncodeWav(WavWithChunks(ExcerptBytes("drums-44k-stereo.raw", 1 << 20)),
                                                Options(0, true));
  std::vector<uint8_t> damaged = stream;
  damaged[InSegment(stream, 1)] ^= 0x08;
  EXPECT_NE(DecodeBytes(damaged).error.find("samples 32768 to 65535 (0:00.7 to 0:01.5) are damaged"),
            std::string::npos)
      << DecodeBytes(damaged).error;
}

}  // namespace
}  // namespace zevo::test
