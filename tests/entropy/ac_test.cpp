/*
 * Pins down the arithmetic coder from both ends: exact bytes, bit counts, model halving, fatal
 * errors and round trips. Encode and CountBits run symbols through a real sink and a null one, so
 * stored bytes can be compared with a pure count. Encoder and decoder each own a model; the two
 * must start from the same counts and see the same symbols, or decoding drifts.
 */
#include "entropy/ac.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/fatal.h"
#include "entropy_support.h"

namespace zevo {
namespace {

using test::CatchFatal;

struct Coded {
  std::vector<uint8_t> bytes;
  int32_t bitCount = 0;
};

Coded Encode(int n, const int16_t* initial, bool adaptive, const std::vector<int>& symbols) {
  MemorySink sink;
  SymbolModel model;
  model.StartModel(n, initial, adaptive);
  ArithmeticEncoder encoder;
  encoder.StartEncoding(&sink);
  for (int s : symbols) encoder.EncodeSymbol(model, s);
  // The closing bits are part of the count: with no symbols at all the cases below expect 2 bits
  // and one byte. Flush has to follow them, and Data comes last.
  encoder.DoneEncoding();
  sink.Flush();
  return {sink.Data(), encoder.EncodedBitCount()};
}

int32_t CountBits(int n, const int16_t* initial, bool adaptive, const std::vector<int>& symbols) {
  SymbolModel model;
  model.StartModel(n, initial, adaptive);
  ArithmeticEncoder counter;
  counter.StartEncoding(nullptr);
  for (int s : symbols) counter.EncodeSymbol(model, s);
  counter.DoneEncoding();
  return counter.EncodedBitCount();
}

TEST(ArithmeticCoder, ExactBytesAndCounts) {
  struct Case {
    int n;
    std::vector<int> symbols;
    std::vector<uint8_t> bytes;
    int32_t bitCount;
  };
  // The byte count is (bitCount - 1) / 8 + 1: 3 bits give 1 byte, 16 give 2. With n = 1 a symbol
  // costs nothing, so seven symbols and none both end at 2 bits.
  const Case cases[] = {
      {3, {1}, {0x06}, 3},
      {3, {0}, {0x03}, 3},
      {5, {2, 2, 2, 2}, {0xFE, 0x00}, 16},  // whole bytes: the extra 0x00 is kept and counted
      {1, {0, 0, 0, 0, 0, 0, 0}, {0x02}, 2},
      {1, {}, {0x02}, 2},
  };
  for (const Case& c : cases) {
    const Coded coded = Encode(c.n, nullptr, true, c.symbols);
    EXPECT_EQ(coded.bytes, c.bytes) << "n " << c.n;
    EXPECT_EQ(coded.bitCount, c.bitCount) << "n " << c.n;
    EXPECT_EQ(CountBits(c.n, nullptr, true, c.symbols), c.bitCount);
  }
}

TEST(ArithmeticCoder, HalvesAtTheLimitBeforeTheUpdate) {
  // The sum is 16383, the largest total accepted. Encoding symbol 0 first halves the counts,
  // rounding up (16381 to 8191, 1 to 1), then adds 1 to reach 8192; updating first would end at
  // 8191.
  const int16_t counts[] = {16381, 1, 1};
  SymbolModel model;
  model.StartModel(3, counts, true);
  ArithmeticEncoder counter;
  counter.StartEncoding(nullptr);
  counter.EncodeSymbol(model, 0);
  EXPECT_EQ(model.Frequency(), (std::vector<int16_t>{8192, 1, 1}));
  // Entry i sums the frequencies from i upwards: 8192 + 1 + 1 = 8194, 1 + 1 = 2, 1, and a closing
  // 0.
  EXPECT_EQ(std::vector<int16_t>(model.CumFrequency().begin(), model.CumFrequency().end()),
            (std::vector<int16_t>{8194, 2, 1, 0}));
}

TEST(ArithmeticCoder, FatalErrors) {
  const int16_t tooMany[] = {16382, 1, 1};
  SymbolModel model;
  FatalError error = CatchFatal([&] { model.StartModel(3, tooMany, true); });
  EXPECT_EQ(error.Text(), "ac.cpp:216: error: arithmetic coder model max frequency exceeded\n");
  EXPECT_EQ(error.Stream(), MessageStream::Stderr);
  EXPECT_EQ(error.Status(), 1);

  for (int s : {-1, 3}) {
    model.StartModel(3, nullptr, true);
    ArithmeticEncoder encoder;
    encoder.StartEncoding(nullptr);
    error = CatchFatal([&] { encoder.EncodeSymbol(model, s); });
    EXPECT_EQ(error.Text(), "ac.cpp:266: error: symbol out of range\n");
    EXPECT_EQ(error.Stream(), MessageStream::Stderr);
  }
}

TEST(ArithmeticCoder, DecoderGivesUpAfterFourteenReadsPastTheEnd) {
  // Past the end every bit is 1, which decodes as the rare symbol 0.
  const int16_t counts[] = {1, 1000};
  MemorySource empty(std::span<const uint8_t>{});
  SymbolModel model;
  model.StartModel(2, counts, false);
  ArithmeticDecoder decoder;
  decoder.StartDecoding(empty);
  const FatalError error = CatchFatal([&] {
    // Symbol 0 has 1 chance in 1001, about 10 bits, so the error comes after roughly a dozen
    // symbols and 1000 rounds are ample.
    for (int i = 0; i < 1000; ++i) decoder.DecodeSymbol(model);
  });
  EXPECT_EQ(error.Text(), "ac.cpp:77: error: arithmetic decoder bad input file\n");
  // The count includes the fifteenth read, the one that raised the error.
  EXPECT_EQ(decoder.GarbageBytes(), 15);
}

// Random sequences under adaptive and fixed models decode back, the decoder
// stopping one or two bytes past the section even when the input ends there.
TEST(ArithmeticCoder, RoundTripReadsOneOrTwoBytesAhead) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(random() % 63);
    const bool adaptive = trial % 2 == 0;
    std::vector<int16_t> counts(n);
    // The total is at most 63 * 200 = 12600, below the model's limit of 16383.
    for (int16_t& c : counts) c = static_cast<int16_t>(1 + random() % 200);
    std::geometric_distribution<int> spread(0.3);
    std::vector<int> symbols(random() % 3000);
    for (int& s : symbols) s = std::min(n - 1, spread(random));

    const Coded coded = Encode(n, adaptive ? nullptr : counts.data(), adaptive, symbols);
    ASSERT_EQ(static_cast<size_t>((coded.bitCount - 1) / 8 + 1), coded.bytes.size());
    MemorySource source(coded.bytes);
    SymbolModel model;
    model.StartModel(n, adaptive ? nullptr : counts.data(), adaptive);
    ArithmeticDecoder decoder;
    decoder.StartDecoding(source);
    for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(decoder.DecodeSymbol(model), symbols[i]);
    const int32_t ahead = (decoder.DecodedBitCount() + 7) / 8 - static_cast<int32_t>(coded.bytes.size());
    EXPECT_TRUE(ahead == 1 || ahead == 2) << ahead;
    // The input ends with the section, so each byte read ahead is also one past the end.
    EXPECT_EQ(decoder.GarbageBytes(), ahead);
  }
}

// The block reader measures the section from the decoder's bit count alone;
// this must agree with a counting re-encode for any input, damaged or not.
TEST(ArithmeticCoder, DecodedBitsGiveTheCountingEncodersLength) {
  std::mt19937 random(11);
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> noise(64 + random() % 2000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const int n = 1 + static_cast<int>(random() % 63);
    const int symbolCount = static_cast<int>(random() % 4096);
    MemorySource source(noise);
    SymbolModel decodingModel;
    SymbolModel countingModel;
    decodingModel.StartModel(n, nullptr, true);
    countingModel.StartModel(n, nullptr, true);
    ArithmeticDecoder decoder;
    ArithmeticEncoder counter;
    decoder.StartDecoding(source);
    counter.StartEncoding(nullptr);
    try {
      // Each decoded symbol is encoded again at once; the two models start alike and see the same
      // symbols, so they stay in step.
      for (int i = 0; i < symbolCount; ++i) counter.EncodeSymbol(countingModel, decoder.DecodeSymbol(decodingModel));
    } catch (const FatalError& error) {
      ASSERT_EQ(error.Text(), "ac.cpp:77: error: arithmetic decoder bad input file\n");  // past the end of the noise
      continue;
    }
    counter.DoneEncoding();
    // Both sides are lengths in bytes. An encoder count of 16 gives 15 / 8 + 1 = 2, which the
    // decoder matches with 22 to 29 bits.
    EXPECT_EQ((counter.EncodedBitCount() - 1) / 8 + 1, (decoder.DecodedBitCount() - 14) / 8 + 1);
    ++compared;
  }
  EXPECT_GE(compared, 100);  // 154 of the 300 end inside the noise
}

}  // namespace
}  // namespace zevo
