// The metadata block: the sample rate and tags travel beside the records
// without changing a restored byte, are read back by a reader that seeks
// and by one that cannot, and a block of a tag no reader knows is skipped
// on both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec/codec_support.h"
#include "format/blocks.h"
#include "format/metadata_block.h"

namespace zevo::test {
namespace {

// A sine of about 203 samples per period (2π / 0.031), the same on each call, so two encodings of
// it can be compared byte for byte.
std::vector<uint8_t> Tone(int samples) {
  std::vector<int16_t> s;
  for (int i = 0; i < samples; ++i) s.push_back(static_cast<int16_t>(std::lround(7000 * std::sin(i * 0.031))));
  return Pcm16(s);
}

// All other options keep their defaults, so a stream made with these differs from one encoded with
// {} in its metadata alone.
EncoderOptions WithMetadata(uint32_t rate, std::vector<std::string> tags) {
  EncoderOptions o;
  o.metadata = {rate, std::move(tags)};
  return o;
}

// After a failure, output still holds what reached the sink before it, while report keeps its
// default values.
struct Restored {
  std::vector<uint8_t> output;
  DecodeReport report;
  std::string error;
};

Restored Restore(ByteSource& source) {
  Restored r;
  MemorySink sink;
  // The report is assigned only when DecodeStream returns; a FatalError leaves its text in error,
  // which is empty on success.
  r.error = FatalText([&] { r.report = DecodeStream(source, sink, {}, nullptr); });
  sink.Flush();
  r.output = sink.Data();
  return r;
}

// Through a source that seeks, and through one that cannot.
std::vector<Restored> RestoreBothWays(const std::vector<uint8_t>& stream) {
  // The order matters: tests that expect different messages take [0] as the seeking read and [1]
  // as the in-order one.
  MemorySource file(stream);
  PipeSource pipe(stream);
  return {Restore(file), Restore(pipe)};
}

// The offset of the integrity block, the last.
size_t IntegrityBlockAt(const std::vector<uint8_t>& stream) {
  // The block's whole length stands big-endian in the first four of the stream's last eight bytes:
  // with 1000 bytes and a length of 100, the block starts at 900.
  return stream.size() - Big32(&stream[stream.size() - 8]);
}

// The length is counted back from the end, so IntegrityBlockAt still finds the block after the
// insertion has moved it.
std::vector<uint8_t> InsertBeforeIntegrity(std::vector<uint8_t> stream, const std::vector<uint8_t>& block) {
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(IntegrityBlockAt(stream)), block.begin(), block.end());
  return stream;
}

TEST(Metadata, TravelsBesideTheRecordsWithoutChangingTheAudio) {
  const std::vector<uint8_t> input = Tone(70000);
  const std::vector<uint8_t> bare = Encode(input, {});
  const StreamMetadata metadata{44100, {"TITLE=A tone", "ARTIST=Ünïcödé", "EMPTY="}};
  const std::vector<uint8_t> tagged = Encode(input, WithMetadata(metadata.sampleRate, metadata.tags));
  // The same records and integrity block, the metadata block before it.
  EXPECT_EQ(tagged, InsertBeforeIntegrity(bare, MakeMetadataBlock(metadata)));
  for (const Restored& r : RestoreBothWays(tagged)) {
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.output, input);
    EXPECT_TRUE(r.report.checked);
    EXPECT_EQ(r.report.metadata.sampleRate, 44100u);
    EXPECT_EQ(r.report.metadata.tags, metadata.tags);
  }
  // The expected text runs across line ends, so it also fixes the order: the rate, the tags as
  // given, then the MD5, with nothing in between.
  const std::string report = ConsoleOf([&](std::FILE* console) { Decode(tagged, false, console); });
  EXPECT_NE(report.find("\nsample rate       : 44100 Hz\ntag               : TITLE=A tone\ntag               : "
                        "ARTIST=Ünïcödé\ntag               : EMPTY=\naudio MD5"),
            std::string::npos)
      << report;
}

// Damage is named with the times that the block's rate gives: found by
// the segment's CRC before its records are read, or, read in order, at the
// end (for a flip that the records' decoding does not notice).
TEST(Metadata, TheRateTimesTheDamagedSamples) {
  const std::vector<uint8_t> stream = Encode(Tone(70000), WithMetadata(48000, {}));
  // At 48000 Hz, sample 32768 falls at 0.683 s and sample 65535 at 1.365 s, rounded to tenths.
  const std::string times = "samples 32768 to 65535 (0:00.7 to 0:01.4) are damaged";
  const size_t contents = IntegrityBlockAt(stream) + 8;
  // The index of 8-byte entries starts 24 bytes into the contents, each entry beginning with its
  // segment's length. Segment 0 starts at byte 0, so its length is also where segment 1 starts:
  // lengths 5000 and 4800 would put segment 1 at bytes 5000 to 9799.
  const size_t segment1 = Big32(&stream[contents + 24]), length1 = Big32(&stream[contents + 32]);
  bool unnoticed = false;
  // A flip that upsets the decoding of the records gives the in-order reader another message, so
  // the search goes on to the next byte. The seeking reader must name the times for each flip
  // tried.
  for (size_t at = segment1; at < segment1 + length1 && !unnoticed; ++at) {
    std::vector<uint8_t> damaged = stream;
    damaged[at] ^= 0x01;
    const std::vector<Restored> both = RestoreBothWays(damaged);
    EXPECT_NE(both[0].error.find(times), std::string::npos) << both[0].error;
    unnoticed = both[1].error.find(times) != std::string::npos;
  }
  EXPECT_TRUE(unnoticed) << "no flip in segment 1 reached the end of an in-order read";
}

TEST(Metadata, AnUnknownBlockIsSkippedAndADamagedOneRefused) {
  const std::vector<uint8_t> input = Tone(5000);
  const std::vector<uint8_t> contents = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> unknown = MakeBlock(MakeTag("ZVXY"), contents);
  const std::vector<uint8_t> stream = InsertBeforeIntegrity(Encode(input, WithMetadata(8000, {"A=b"})), unknown);
  for (const Restored& r : RestoreBothWays(stream)) {
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.output, input);
    EXPECT_EQ(r.report.metadata.tags, std::vector<std::string>{"A=b"});
  }
  // The blocks end the stream in the order metadata, unknown, integrity, so each start is found by
  // subtracting sizes from the last. Offset 9 in the flips below is the second byte of a block's
  // contents, past the 8 bytes ahead of them.
  const size_t unknownAt = IntegrityBlockAt(stream) - unknown.size();
  const size_t metadataAt = unknownAt - MakeMetadataBlock({8000, {"A=b"}}).size();
  const struct {
    size_t at;
    const char* message;
  } flips[] = {
      {unknownAt + 9, "the integrity block after the audio is damaged"},
      {metadataAt + 9, "the metadata block after the audio is damaged"},
  };
  for (const auto& flip : flips) {
    std::vector<uint8_t> damaged = stream;
    damaged[flip.at] ^= 0x40;
    for (const Restored& r : RestoreBothWays(damaged))
      EXPECT_NE(r.error.find(flip.message), std::string::npos) << r.error;
  }
}

TEST(Metadata, WhatCannotBeStoredIsRefusedBeforeAByteIsWritten) {
  const std::vector<uint8_t> input = Tone(1000);
  EncoderOptions plain = WithMetadata(44100, {});
  plain.plain = 1;
  // The rate is 0 in the tag cases, so only the tag can be refused. The NUL case gives its length
  // of 5 explicitly, as a plain literal would end at the NUL and leave the valid tag T=a.
  const struct {
    EncoderOptions options;
    const char* message;
  } cases[] = {
      {plain, "-p writes the records alone"},
      {WithMetadata(0, {"TITLE"}), "invalid tag TITLE: no '=' between its name and its value"},
      {WithMetadata(0, {"=x"}), "an empty name"},
      {WithMetadata(0, {"TI\tTLE=x"}), "a name of other characters than printable ASCII"},
      {WithMetadata(0, {"T=\xFF"}), "a value that is no UTF-8"},
      {WithMetadata(0, {"T=\xC0\x80"}), "a value that is no UTF-8"},  // an overlong NUL
      {WithMetadata(0, {std::string("T=a\0b", 5)}), "a NUL character in its value"},
      {WithMetadata(0, {"T=" + std::string(kMostMetadataBytes, 'x')}), "the tags take"},
  };
  for (const auto& c : cases) {
    MemorySource source(input);
    MemorySink sink;
    EXPECT_NE(FatalText([&] { EncodeFile(source, sink, c.options, false, nullptr); }).find(c.message),
              std::string::npos)
        << c.message;
    // Flushed first, so that bytes still buffered in the sink would show up too.
    sink.Flush();
    EXPECT_TRUE(sink.Data().empty()) << c.message;
  }
}

TEST(Metadata, ContentsRoundTripAndLaterFieldsAreIgnored) {
  const StreamMetadata metadata{96000, {"A=1", "B=two"}};
  const std::vector<uint8_t> block = MakeMetadataBlock(metadata);
  // Strips the 8 bytes ahead of the contents and the 12 after them.
  std::vector<uint8_t> contents(block.begin() + 8, block.end() - 12);
  StreamMetadata read;
  ASSERT_TRUE(ParseMetadataBlock(contents, read));
  EXPECT_EQ(read.sampleRate, 96000u);
  EXPECT_EQ(read.tags, metadata.tags);
  contents.insert(contents.end(), {9, 9, 9});  // a later version's field
  ASSERT_TRUE(ParseMetadataBlock(contents, read));
  // Parsing into the same object again must replace the tags; appending would leave four.
  EXPECT_EQ(read.tags, metadata.tags);
  // The bound is the contents' length before the three extra bytes were added, block.size() - 20.
  // A cut at that length would be complete and parse, so the loop stops one short of it.
  for (size_t cut = 0; cut < block.size() - 20; ++cut) {
    EXPECT_FALSE(ParseMetadataBlock(std::span(contents).first(cut), read)) << cut;
  }
}

}  // namespace
}  // namespace zevo::test
