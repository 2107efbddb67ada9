// The stream's exact bytes, the encoder's refusals and the decoder's
// handling of foreign and damaged streams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "codec_support.h"
#include "encode/file_encoder.h"
#include "format/pcm.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// Encodes a sine tone and checks the result three ways: against stream bytes worked out by hand,
// by decoding back to the input, and by catching the fatal message when an option, the input or a
// stream byte is bad. Nearly all inputs come from this helper, which yields n * channels samples.
// The index runs across the interleaved samples, so in stereo the two channels are neighbouring
// points of one curve, alike but not equal. The peak of 9000 fits 16 bits, so the cast loses
// nothing.
std::vector<uint8_t> Sine(int n, int channels = 1) {
  std::vector<int16_t> samples;
  for (int i = 0; i < n * channels; ++i) samples.push_back(static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.05))));
  return Pcm16(samples);
}

// The header is six bytes: version 0x10, flags, then the sample count with its high byte first
// (0x1388 = 5000). Low flag bits of 4 mean frames of 128 << 4 = 2048 samples. The seventh byte is
// already the first record: 0x84 has kind 2 in its top two bits and the same length code 4 below.
TEST(StreamFormat, HeaderAndRecordsOfAFixedLengthMonoStream) {
  EncoderOptions o;
  o.adaptationDepth = 1;
  const std::vector<uint8_t> stream = Encode(Sine(5000), o);
  const std::vector<uint8_t> head(stream.begin(), stream.begin() + 7);
  EXPECT_EQ(head, (std::vector<uint8_t>{0x10, 0x04, 0x00, 0x00, 0x13, 0x88, 0x84}));
  // 5000 samples fill two frames of 2048 and 904 samples of a third, so equality also shows that
  // the decoder stops at the header's count.
  EXPECT_EQ(Decode(stream), Sine(5000));
}

// The writers take the base-2 logarithm of the length and store it less 7: 2048 samples (11) give
// 4, 512 samples (9) give 2. A zero record is that one byte. A constant record adds 1 << 6, hence
// 0x42, and the value in two bytes, high byte first: -2 is FF FE. The return value is the number
// of bytes written.
TEST(StreamFormat, ZeroAndConstantRecords) {
  MemorySink sink;
  EXPECT_EQ(WriteZeroRecord(11, sink), 1);
  EXPECT_EQ(WriteConstantRecord(9, -2, sink), 3);
  sink.Flush();
  EXPECT_EQ(sink.Data(), (std::vector<uint8_t>{0x04, 0x42, 0xFF, 0xFE}));
}

TEST(StreamFormat, SavedBytesPrecedeTheRecords) {
  std::vector<uint8_t> input = Sine(3000);
  EncoderOptions o;
  o.savedBytes = 44;
  const std::vector<uint8_t> stream = Encode(input, o);
  EXPECT_EQ(stream[1] & kSavedBytesFlag, kSavedBytesFlag);
  // The number of saved bytes follows the six header bytes, and the bytes themselves take 7 to 50,
  // copied unchanged.
  EXPECT_EQ(stream[6], 44);
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + 44, stream.begin() + 7));
  // 2978 samples after the saved bytes: the first record, a transform record, starts at 51.
  EXPECT_EQ(stream[51] >> 6, kTransformRecord);
  EXPECT_EQ(Decode(stream), input);
}

// A plain stream (-p) here and in the damaged streams below: with the
// integrity block every changed byte is damage, which the tests of
// integrity cover.
EncoderOptions Plain() {
  EncoderOptions o;
  o.plain = 1;
  return o;
}

TEST(StreamFormat, ThePlatformBitNamesSolarisAndOldVersionsAreRefused) {
  std::vector<uint8_t> stream = Encode(Sine(3000), Plain());
  // 0x90 is version 0x10 (16, shown as 1.6) with the top bit set. That bit changes the reported
  // platform but not the samples, as the comparison with the sine shows.
  stream[0] = 0x90;
  std::vector<uint8_t> restored;
  const std::string report = ConsoleOf([&](std::FILE* console) { restored = Decode(stream, false, console); });
  EXPECT_NE(report.find("\nZEVO file version : 1.6 Solaris\naudio data type   : 3000 samples (16 bit)"),
            std::string::npos)
      << report;
  EXPECT_EQ(restored, Sine(3000));
  // 0x0E is 14, below the 16 that the current version writes.
  stream[0] = 0x0E;
  EXPECT_EQ(FatalText([&] { Decode(stream); }), "\nOld file version, program terminated\n");
}

// One block of 4000 bytes serves as 1000 stereo or 2000 mono samples of 16 bits, and as twice as
// many of 8 bits. The reads return the samples per channel.
TEST(PcmSamples, EveryFormatReadsAndWritesBackExactly) {
  std::vector<uint8_t> bytes(4 * 1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
  const std::vector<uint8_t> firstHalf(bytes.begin(), bytes.begin() + 2000);
  // Reading and writing get the same swap flag, so this proves that the two agree, not which byte
  // order either value means.
  for (bool swap : {false, true}) {
    std::vector<int16_t> a(1000), b(1000);
    std::vector<uint8_t> buff, out;
    MemorySource in(bytes);
    ASSERT_EQ(ReadStereo16(a.data(), b.data(), 1000, swap, buff, in), 1000);
    WriteStereo16(a.data(), b.data(), 1000, swap, out);
    EXPECT_EQ(out, bytes);
    MemorySource mono(bytes);
    ASSERT_EQ(ReadMono16(a.data(), 1000, swap, buff, mono), 1000);
    WriteMono16(a.data(), 1000, swap, out);
    // The writers append to `out`, which still holds the 4000 stereo bytes, so the mono result
    // starts at 4000. Clearing `out` in a writer would break this check.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4000, out.end()), firstHalf);
  }
  std::vector<int16_t> a(2000), b(2000);
  std::vector<uint8_t> AWb, out;
  MemorySource in(bytes);
  ASSERT_EQ(ReadStereo8(a.data(), b.data(), 2000, AWb, in), 2000);
  WriteStereo8(a.data(), b.data(), 2000, out);
  EXPECT_EQ(out, bytes);
  MemorySource mono(bytes);
  ASSERT_EQ(ReadMono8(a.data(), 2000, AWb, mono), 2000);
  WriteMono8(a.data(), 2000, out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4000, out.end()), firstHalf);
}

// The three bytes are the middle and both ends of the range, where a wrong offset or a signed
// reading would show.
TEST(PcmSamples, EightBitSamplesAreTheByteMinus128) {
  const std::vector<uint8_t> bytes = {0x80, 0x00, 0xFF};
  std::vector<int16_t> samples(3);
  std::vector<uint8_t> AWb;
  MemorySource in(bytes);
  ReadMono8(samples.data(), 3, AWb, in);
  EXPECT_EQ(samples, (std::vector<int16_t>{0, -128, 127}));
}

TEST(EncoderOptions, EveryRejectedSettingHasItsMessage) {
  using O = EncoderOptions;
  // Each row changes one field of otherwise default options through a pointer to member, so the
  // message can come from that field alone.
  const struct {
    int32_t O::*field;
    int32_t value;
    const char* message;
  } cases[] = {
      {&O::monoChannel, 3, "invalid mono channel number, program terminated"},
      {&O::monoChannel, -1, "invalid mono channel number, program terminated"},
      {&O::channels, 3, "invalid number of channels, program terminated"},
      {&O::sampleCount, 1, "invalid number of samples, program terminated"},
      {&O::sampleCount, -5, "invalid number of samples, program terminated"},
      {&O::discardBytes, -1, "invalid number of discarded bytes, program terminated"},
      {&O::savedBytes, 300, "invalid number of saved bytes, program terminated"},
      {&O::adaptationDepth, 4, "invalid adaptation depth, program terminated"},
      {&O::blockLength, 256, "invalid maximum block length, program terminated"},
      {&O::blockLength, 1000, "invalid maximum block length, program terminated"},
  };
  for (const auto& c : cases) {
    O o;
    o.*c.field = c.value;
    EXPECT_EQ(FatalText([&] { Encode(Sine(100), o); }), std::string("\n") + c.message + "\n") << c.message;
  }
  // At depth 1 the block length has a message of its own, without "maximum".
  O depth1;
  depth1.adaptationDepth = 1;
  depth1.blockLength = 1000;
  EXPECT_EQ(FatalText([&] { Encode(Sine(5000), depth1); }), "\ninvalid block length, program terminated\n");
  // 4096 is a valid length, but an explicit count of 100 samples does not fill one block. The
  // input has 5000 samples, so it is the count that is refused. Without an explicit count, a file
  // just as short is padded instead, as the next test shows.
  depth1.blockLength = 4096;
  depth1.sampleCount = 100;
  EXPECT_EQ(FatalText([&] { Encode(Sine(5000), depth1); }), "\ninvalid block length, program terminated\n");
  O both;
  both.discardBytes = 10;
  both.savedBytes = 44;
  EXPECT_NE(FatalText([&] { Encode(Sine(100), both); }).find("-d and -u cannot be combined"), std::string::npos);
}

TEST(EncoderOptions, AShortFileAtDepthOneIsOnePaddedFrame) {
  EncoderOptions o;
  o.adaptationDepth = 1;
  o.blockLength = 4096;
  const std::vector<uint8_t> stream = Encode(Sine(100), o);
  // 0x85 carries length code 5, and 128 << 5 = 4096. The header's count of 100 keeps the padding
  // out of the decoded output.
  EXPECT_EQ(stream[6], 0x85);  // one transform record of 4096 samples
  EXPECT_EQ(Decode(stream), Sine(100));
}

// 100 mono samples and one byte are 201 bytes, leaving 1 over. 101 samples read as stereo are 202
// bytes: 50 pairs of 4 bytes, leaving 2.
TEST(EncoderInput, BytesThatMakeNoWholeSampleAreRefusedNotDropped) {
  std::vector<uint8_t> odd = Sine(100);
  odd.push_back(7);
  const std::string mono = FatalText([&] { Encode(odd, {}); });
  EXPECT_NE(mono.find("1 byte(s)"), std::string::npos) << mono;
  EXPECT_NE(mono.find("-n"), std::string::npos) << mono;
  EncoderOptions stereo;
  stereo.channels = 2;
  const std::string pair = FatalText([&] { Encode(Sine(101), stereo); });
  EXPECT_NE(pair.find("2 byte(s)"), std::string::npos) << pair;
}

// The 777 filler bytes are read before coding starts. An encoder that rewound would save 0x5A
// bytes instead of audio, and one that took the whole source's size would write a larger sample
// count; either makes the stream differ from that of the audio alone.
TEST(EncoderInput, CodingStartsAtTheReadPositionWithoutRewinding) {
  const std::vector<uint8_t> audio = Sine(3000, 2);
  std::vector<uint8_t> larger(777, 0x5A);
  larger.insert(larger.end(), audio.begin(), audio.end());
  EncoderOptions o;
  o.channels = 2;
  o.savedBytes = 12;
  MemorySource source(larger);
  std::vector<uint8_t> skipped(777);
  ASSERT_EQ(source.Read(skipped.data(), skipped.size()), skipped.size());
  MemorySink sink;
  EncodeFile(source, sink, o, false, nullptr);
  sink.Flush();
  EXPECT_EQ(sink.Data(), Encode(audio, o));
}

// The input holds 200 bytes, less than the 500 to discard.
TEST(EncoderInput, ADiscardLongerThanTheFileIsRefused) {
  EncoderOptions o;
  o.discardBytes = 500;
  EXPECT_NE(FatalText([&] { Encode(Sine(100), o); }).find("fewer than the 500 to be skipped"), std::string::npos);
}

TEST(EncoderInput, MissingSamplesOfAnExplicitCountAreZerosAndSaidSo) {
  EncoderOptions o;
  o.sampleCount = 3000;
  std::vector<uint8_t> restored;
  // The console goes to the encoder, so the notice of missing samples is the encoder's; the
  // decoder sees an ordinary stream of 3000 samples.
  const std::string report = ConsoleOf([&](std::FILE* console) { restored = Decode(Encode(Sine(1000), o, console)); });
  std::vector<uint8_t> expected = Sine(1000);
  expected.resize(6000, 0);
  EXPECT_EQ(restored, expected);
  EXPECT_NE(report.find("only 1000 of the 3000 samples"), std::string::npos) << report;
}

TEST(EncoderStatistics, ReportSizesRatioAndRate) {
  EncoderOptions o;
  o.channels = 2;
  const std::string report = ConsoleOf([&](std::FILE* console) { Encode(Sine(10000, 2), o, console); });
  // rfind from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(report.rfind("\nencoding progress :   0.0 %", 0), 0u) << report;
  // Seven backspaces take the cursor back over the seven characters of the previous percentage,
  // such as "  0.0 %".
  EXPECT_NE(report.find("\b\b\b\b\b\b\b100.0 %"), std::string::npos);
  EXPECT_NE(report.find("\nprocessed data    : 2 x 10000 samples (16 bit)\noriginal size     : 40000 bytes"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\ncompression ratio : "), std::string::npos);
  EXPECT_NE(report.find(" bps"), std::string::npos);
}

// With no samples, a ratio or rate computed by floating-point division would print as nan or inf,
// so the report is searched for both.
TEST(EncoderStatistics, AnEmptyInputDividesByNothing) {
  const std::string report = ConsoleOf([&](std::FILE* console) { Encode({}, {}, console); });
  EXPECT_NE(report.find("original size     : 0 bytes"), std::string::npos) << report;
  EXPECT_EQ(report.find("nan"), std::string::npos) << report;
  EXPECT_EQ(report.find("inf"), std::string::npos) << report;
}

TEST(DamagedStreams, AreRefusedWithAMessage) {
  EncoderOptions o = Plain();
  o.channels = 2;
  o.jointStereo = 1;
  o.blockLength = 512;
  const std::vector<uint8_t> good = Encode(Sine(3000, 2), o);
  // Each damage works on a fresh copy of the good stream. Byte 6 is the first record, and 0x85
  // makes it claim 4096 samples; setting the three low flag bits gives frame length code 7; three
  // bytes are half of the six-byte header.
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  } cases[] = {
      {"record longer than the frame", [](auto& s) { s[6] = 0x85; }, "longer than the frame"},
      {"unknown frame length", [](auto& s) { s[1] |= 0x07; }, "frame length"},
      {"truncated", [](auto& s) { s.resize(s.size() / 2); }, "truncated"},
      {"header only", [](auto& s) { s.resize(3); }, "shorter than its header"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> stream = good;
    c.damage(stream);
    const std::string text = FatalText([&] { Decode(stream); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
  }
}

// Without adaptive blocks each channel of a frame is one record. Channel 1
// shorter than channel 2 leaves samples of channel 1 that no record of the
// frame holds; they would be whatever an earlier frame left.
TEST(DamagedStreams, AChannel2RecordLongerThanChannel1IsRefused) {
  // The byte is 0x41, and the two bytes after it are the value 5. The first frame is sound, with
  // 256 samples in both channels. In the second, channel 1 has code 0 (128 samples) against code 1
  // (256) for channel 2, which must be refused.
  const uint8_t constant5 = kConstantRecord << 6 | 1;  // 256 samples of 5
  const std::vector<uint8_t> records = {constant5, 0, 5, 0x01, 0x00, 0x01};  // then 128 and 256 zeros
  std::vector<uint8_t> stream = {kFormatVersion, kStereoFlag | 1, 0, 0, 2, 0};  // N 256, 512 samples
  stream.insert(stream.end(), records.begin(), records.end());
  EXPECT_NE(FatalText([&] { Decode(stream); }).find("a record of channel 2 is longer than that of channel 1"),
            std::string::npos);
  // The stream is 12 bytes long, so this is byte 10, channel 1's record in the second frame. With
  // that one byte changed the stream decodes, which ties the refusal to the unequal lengths.
  stream[stream.size() - 2] = 0x01;  // channel 1 of the second frame as long: 256 zeros
  std::vector<uint8_t> expected(4 * 256, 0);
  // A stereo sample takes four bytes, channel 1 first with its low byte leading, so the 5 lands on
  // every fourth byte of the first frame.
  for (int i = 0; i < 256; ++i) expected[4 * i] = 5;
  expected.resize(4 * 512, 0);
  EXPECT_EQ(Decode(stream), expected);
}

}  // namespace
}  // namespace zevo::test
