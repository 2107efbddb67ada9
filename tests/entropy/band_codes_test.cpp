#include "entropy/band_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "entropy_support.h"
#include "test_support.h"

namespace zevo {
namespace {

using test::CatchFatal;
using test::PackBits;
using test::StdoutMessage;

// The copies of the writer and the reader that run here (common/cpu.h).
const std::vector<CpuLevel>& WriterLevels() {
  static const std::vector<CpuLevel> levels = test::CopyLevels(WriteBandValuesCopies());
  return levels;
}
const std::vector<CpuLevel>& ReaderLevels() {
  static const std::vector<CpuLevel> levels = test::CopyLevels(ReadBandValuesCopies());
  return levels;
}

// Writes the values with every copy of the writer, which must agree.
std::vector<uint8_t> Written(const std::vector<int32_t>& values, int k) {
  std::vector<uint8_t> first;
  for (CpuLevel level : WriterLevels()) {
    MemorySink sink;
    BitWriter writer(sink);
    WriteBandValuesCopies().At(level)(writer, values.data(), k, static_cast<int>(values.size()));
    writer.Flush();
    sink.Flush();
    if (level != WriterLevels()[0]) {
      EXPECT_EQ(sink.Data(), first) << "k " << k << ", " << CpuLevelName(level);
    }
    first = sink.Data();
  }
  return first;
}

// Reads the values back with every copy of the reader, which must agree,
// and checks that exactly the written bytes were taken.
std::vector<int32_t> ReadAll(const std::vector<uint8_t>& bytes, int k, size_t count) {
  std::vector<int32_t> first;
  for (CpuLevel level : ReaderLevels()) {
    MemorySource source(bytes);
    BitReader reader(source);
    std::vector<int32_t> values(count);
    ReadBandValuesCopies().At(level)(reader, values.data(), k, static_cast<int>(count));
    reader.Reset();
    EXPECT_EQ(source.Position(), bytes.size());
    if (level != ReaderLevels()[0]) {
      EXPECT_EQ(values, first) << "k " << k << ", " << CpuLevelName(level);
    }
    first = values;
  }
  return first;
}

// The fold is the format's mapping 0, -1, 1, -2, 2 -> 0, 1, 2, 3, 4 (its
// plain form below) for every value up to the integer limits.
TEST(BandCodes, FoldMapsSignedToUnsigned) {
  const auto plain = [](int32_t v) {
    return v >= 0 ? 2u * static_cast<uint32_t>(v) : 2u * static_cast<uint32_t>(-(v + 1)) + 1u;
  };
  std::vector<int32_t> values = {0, 1, -1, 2, -2, 127, -128, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  std::mt19937 random(17);
  for (int i = 0; i < 1000; ++i) values.push_back(static_cast<int32_t>(random()));
  for (const int32_t v : values) EXPECT_EQ(Fold(v), plain(v)) << v;
  EXPECT_EQ(Fold(-1), 1u);
  EXPECT_EQ(Fold(INT32_MIN), 0xFFFFFFFFu);
}

TEST(BandCodes, CodeStrings) {
  struct Case {
    int k;
    std::vector<int32_t> values;
    std::string bits;
  };
  const Case cases[] = {
      {0, {0}, "0"}, {0, {-1}, "10"}, {0, {1}, "110"}, {0, {-2}, "1110"}, {0, {2}, "11110"},
      {1, {0}, "01"}, {1, {-1}, "00"}, {1, {1}, "101"}, {1, {-2}, "100"}, {1, {2}, "1101"},
      {3, {5}, "10101"}, {3, {-6}, "10001"}, {3, {-1}, "0000"}, {3, {0}, "0100"},
      {-1, {0}, "0"}, {-1, {1}, "10"}, {-1, {-1}, "11"},
      {-2, {0, 0}, "0"}, {-2, {0, 1}, "1000"}, {-2, {1, 0}, "1001"}, {-2, {0, -1}, "1010"},
      {-2, {-1, 0}, "1011"}, {-2, {1, 1}, "1100"}, {-2, {1, -1}, "1101"}, {-2, {-1, 1}, "1110"},
      {-2, {-1, -1}, "1111"},
      // A run of codes crossing byte boundaries.
      {0, {2, -2, 0, 1}, "11110" "1110" "0" "110"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Written(c.values, c.k);
    EXPECT_EQ(bytes, PackBits(c.bits)) << "k " << c.k << " bits " << c.bits;
    EXPECT_EQ(ReadAll(bytes, c.k, c.values.size()), c.values) << "k " << c.k << " bits " << c.bits;
  }
}

TEST(BandCodes, WriterOutsideItsRange) {
  // Values outside the ternary codes are written as -1.
  EXPECT_EQ(Written({2, 0}, -2), PackBits("1111"));
  EXPECT_EQ(Written({5}, -1), PackBits("11"));
  for (int k : {-4, 32}) {
    const FatalError error = CatchFatal([&] { Written({0}, k); });
    EXPECT_EQ(error.Text(), StdoutMessage("coding error, program terminated"));
  }
}

TEST(BandCodes, ZeroBands) {
  const std::vector<int32_t> zeros(32, 0);
  EXPECT_EQ(Written(zeros, -2), std::vector<uint8_t>(2, 0x00));  // 16 zero-bits
  EXPECT_TRUE(Written(zeros, -3).empty());
  const std::vector<uint8_t> unrelated = {0xFF};
  MemorySource source(unrelated);
  BitReader reader(source);
  std::vector<int32_t> values(32, 7);
  ReadBandValues(reader, values.data(), -3, 32);
  EXPECT_EQ(values, zeros);
  EXPECT_EQ(source.Position(), 0u);
}

// Codes far longer than one word: a click after silence (hundreds of bits)
// and a flat band whose parameter stays at 1 (over 11,000 bits per value).
TEST(BandCodes, LongCodesRoundTrip) {
  struct Case {
    int k;
    std::vector<int32_t> values;
    uint64_t bits;
  };
  const Case cases[] = {
      {4, {2900, -2900, 1440, -1440}, 367 + 367 + 185 + 184},
      {1, std::vector<int32_t>(32, 11000), 32 * 11002},
      {1, {-11031, 11031, 0, -1}, 11032 + 11033 + 2 + 2},
      {0, {5000, -5000}, 10001 + 10000},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Written(c.values, c.k);
    EXPECT_EQ(bytes.size(), (c.bits + 7) / 8) << "k " << c.k;
    EXPECT_EQ(ReadAll(bytes, c.k, c.values.size()), c.values) << "k " << c.k;
  }
  // 100 one-bits, the zero-bit, then the sign bit.
  std::vector<uint8_t> expected(12, 0xFF);
  expected.push_back(0xF4);
  EXPECT_EQ(Written({100}, 1), expected);
}

TEST(BandCodes, RandomRoundTripAtEveryParameter) {
  std::mt19937 random(3);
  for (int k = -3; k <= 31; ++k) {
    std::vector<int32_t> values(32);
    for (int32_t& v : values) {
      if (k < 0) {
        v = k == -3 ? 0 : static_cast<int32_t>(random() % 3) - 1;
      } else {
        // Magnitudes around 2^k, with the extremes of 32 bits near k = 31.
        const int shift = k < 2 ? 0 : k - 2;
        v = static_cast<int32_t>(random() >> (31 - std::min(31, shift + 3)));
        if (random() % 2 != 0) v = ~v;  // -v - 1, defined for INT32_MIN too
      }
    }
    if (k == 31) values[0] = INT32_MIN, values[1] = INT32_MAX;
    EXPECT_EQ(ReadAll(Written(values, k), k, values.size()), values) << "k " << k;
  }
}

// Bands of every code one after another, as a record holds them: the codes
// cross the reader's words at every offset, and every cut of the bytes is
// found out (the last byte always holds a bit of the last code).
TEST(BandCodes, MixedBandsAndEveryCut) {
  std::mt19937 random(21);
  std::vector<int> ks;
  std::vector<int32_t> values;
  for (int band = 0; band < 60; ++band) {
    const int k = band % 7 == 0 ? 20 + static_cast<int>(random() % 12) : static_cast<int>(random() % 12) - 2;
    ks.push_back(k);
    std::geometric_distribution<int> magnitude(0.5 / std::ldexp(1.0, std::max(k, 0)));
    for (int i = 0; i < 32; ++i) {
      const int32_t v = k < 0 ? static_cast<int32_t>(random() % 3) - 1 : std::min(magnitude(random), 1 << 30);
      values.push_back(random() % 2 != 0 ? v : -v);
    }
  }
  MemorySink sink;
  BitWriter writer(sink);
  for (size_t b = 0; b < ks.size(); ++b) WriteBandValues(writer, values.data() + 32 * b, ks[b], 32);
  writer.Flush();
  sink.Flush();
  const std::vector<uint8_t>& bytes = sink.Data();
  for (size_t size = 0; size <= bytes.size(); ++size) {
    for (CpuLevel level : ReaderLevels()) {
      const ReadBandValuesFunction read = ReadBandValuesCopies().At(level);
      MemorySource source(std::span<const uint8_t>(bytes.data(), size));
      BitReader reader(source);
      std::vector<int32_t> readValues(values.size());
      const auto readAll = [&] {
        for (size_t b = 0; b < ks.size(); ++b) read(reader, readValues.data() + 32 * b, ks[b], 32);
      };
      if (size < bytes.size()) {
        EXPECT_EQ(CatchFatal(readAll).Text(), StdoutMessage("compressed file is truncated, program terminated"))
            << size << ", " << CpuLevelName(level);
        continue;
      }
      readAll();
      reader.Reset();
      EXPECT_EQ(readValues, values);
      EXPECT_EQ(source.Position(), bytes.size());
    }
  }
}

TEST(BitPacking, WriterFlushAndReaderFields) {
  MemorySink sink;
  BitWriter writer(sink);
  writer.Flush();
  EXPECT_EQ(sink.Position(), 0u);
  writer.PutBits(0b10110011, 8);
  EXPECT_EQ(sink.Position(), 1u);  // a full byte goes out at once
  writer.PutBits(0b101, 3);
  writer.Flush();
  writer.Flush();
  sink.Flush();
  EXPECT_EQ(sink.Data(), (std::vector<uint8_t>{0xB3, 0xA0}));

  const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0x7F, 0xFD, 0x40};
  MemorySource source(bytes);
  BitReader reader(source);
  EXPECT_EQ(reader.ReadBits(12), 0xABCu);
  EXPECT_EQ(reader.ReadBits(4), 0xDu);
  EXPECT_EQ(reader.ReadBit(), 0);
  EXPECT_EQ(reader.ReadUnary(100), 13u);  // 7 ones, then 6 more and the zero
  reader.Reset();                          // drops the last bit of 0xFD, gives back 0x40
  EXPECT_EQ(source.Position(), 4u);
  EXPECT_EQ(reader.ReadBit(), 0);
  reader.Reset();
  EXPECT_EQ(source.Position(), 5u);

  // The reader reads ahead; Reset puts the source right after the current byte.
  MemorySource again(bytes);
  BitReader second(again);
  EXPECT_EQ(second.ReadBits(12), 0xABCu);
  second.Reset();
  EXPECT_EQ(again.Position(), 2u);
  EXPECT_EQ(second.ReadBits(8), 0x7Fu);
}

TEST(BandCodes, DamagedInput) {
  const std::vector<uint8_t> ones(600, 0xFF);
  struct Case {
    int k;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {-4, ones, "invalid band code in compressed file, program terminated"},
      {32, ones, "invalid band code in compressed file, program terminated"},
      {31, {0xC0}, "invalid band value in compressed file, program terminated"},  // 2 > 1 one-bits
      {20, ones, "invalid band value in compressed file, program terminated"},    // > 4095 one-bits
      {0, {}, "compressed file is truncated, program terminated"},
      {5, {0x00}, "compressed file is truncated, program terminated"},
      {0, ones, "compressed file is truncated, program terminated"},
  };
  for (const Case& c : cases) {
    for (CpuLevel level : ReaderLevels()) {
      MemorySource source(c.bytes);
      BitReader reader(source);
      int32_t values[32];
      const FatalError error = CatchFatal([&] { ReadBandValuesCopies().At(level)(reader, values, c.k, 32); });
      EXPECT_EQ(error.Text(), StdoutMessage(c.message)) << "k " << c.k << ", " << CpuLevelName(level);
      EXPECT_EQ(error.Stream(), MessageStream::Stdout);
    }
  }
  // 2^31 - 1 is the largest m(v) at k = 31: one one-bit is still a value.
  const std::vector<uint8_t> largest = {0xBF, 0xFF, 0xFF, 0xFF, 0x80};
  EXPECT_EQ(ReadAll(largest, 31, 1), std::vector<int32_t>{INT32_MAX});
}

}  // namespace
}  // namespace zevo
