// The searches behind -e: the closed-form size of a residual section
// against the arithmetic coder's, every copy (common/cpu.h) of the residual
// histogram and of the estimate's variance against their plain loops, the
// band search's bit count, values and codes against what the band writer
// really writes, and the record stages' estimates and polish against the
// exact records.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/byte_io.h"
#include "encode/extra/band_bits.h"
#include "encode/extra/band_search.h"
#include "encode/extra/cut_search.h"
#include "encode/extra/estimate_stage.h"
#include "encode/extra/residual_cost.h"
#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "entropy/block_payload.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "test_support.h"

namespace zevo {
namespace {

TEST(ResidualCost, FixedLog2IsExactAtPowersOfTwoAndRisesWithItsArgument) {
  for (int k = 0; k <= 20; ++k) EXPECT_EQ(FixedLog2(1u << k), int64_t{k} << 16);
  EXPECT_EQ(FixedLog2(3), 103872);  // log2(3) = 1.58496... times 65536, truncated
  for (uint32_t v = 1; v < 5000; ++v) EXPECT_LT(FixedLog2(v), FixedLog2(v + 1));
}

// The histogram counted one residual at a time.
ResidualHistogram PlainHistogram(const std::vector<int16_t>& residuals) {
  ResidualHistogram h;
  for (const int v : residuals) {
    h.largest = std::max(h.largest, std::abs(v));
    h.nonzero += v != 0;
    if (std::abs(v) <= kMaxResidual) ++h.counts[v + kMaxResidual];
  }
  return h;
}

// Every length up to a few partial counts' rounds (each copy's tail) and
// whole records, of residuals within the limit, some beyond it (those
// counted at the end only), runs of one value, and the extremes of int16.
TEST(ResidualCost, EveryCopyCountsAsThePlainLoop) {
  const struct {
    const char* what;
    int reach;      // values uniform in -reach .. reach
    int16_t fill;   // every value, where reach is 0
    bool extremes;  // one value of +-32767 or -32768 per record
  } cases[] = {{"within the limit", 31, 0, false}, {"beyond it", 40, 0, false}, {"zeros", 0, 0, false},
               {"a run of -31", 0, -31, false}, {"a run of 31", 0, 31, false}, {"extremes", 3, 0, true}};
  std::mt19937 random(17);
  for (const auto& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      const int n = trial < 24 ? trial : 1 << (7 + trial % 6);
      std::vector<int16_t> residuals(n, c.fill);
      std::uniform_int_distribution<int> value(-c.reach, c.reach);
      if (c.reach > 0) {
        for (int16_t& r : residuals) r = static_cast<int16_t>(value(random));
      }
      if (c.extremes && n > 0) {
        const int16_t extremes[] = {INT16_MIN, INT16_MAX, -INT16_MAX};
        residuals[random() % n] = extremes[random() % std::size(extremes)];
      }
      const ResidualHistogram plain = PlainHistogram(residuals);
      for (CpuLevel level : test::CopyLevels(CountResidualsCopies())) {
        const ResidualHistogram h = CountResidualsCopies().At(level)(residuals.data(), n);
        const std::string where = std::string(CpuLevelName(level)) + " " + c.what + " n " + std::to_string(n);
        ASSERT_EQ(h.largest, plain.largest) << where;
        ASSERT_EQ(h.nonzero, plain.nonzero) << where;
        for (int v = 0; v < kHistogramSize; ++v) ASSERT_EQ(h.counts[v], plain.counts[v]) << where << " value " << v;
      }
    }
  }
}

// The bytes of the range byte and the residual section as written.
int32_t WrittenSection(const std::vector<int16_t>& residuals, int logm, bool adaptive) {
  const int n = 1 << logm;
  std::vector<int8_t> CB(n / 32, -3);
  std::vector<int32_t> TK(n, 0);
  PayloadWorkspace workspace;
  MemorySink withResidual;
  WriteBlockPayloadWithModel(logm, residuals.data(), CB.data(), TK.data(), adaptive, kNoLag, withResidual, workspace);
  withResidual.Flush();
  const std::vector<int16_t> zeros(n, 0);
  MemorySink withZeros;
  WriteBlockPayloadWithModel(logm, zeros.data(), CB.data(), TK.data(), true, kNoLag, withZeros, workspace);
  withZeros.Flush();
  // A zero residual codes as the range byte and one byte.
  return static_cast<int32_t>(withResidual.Data().size() - withZeros.Data().size()) + 2;
}

TEST(ResidualCost, ClosedFormSizeIsWithinTwoBytesOfTheCoder) {
  std::mt19937 random(7);
  for (const int logm : {7, 10, 12}) {
    for (const double sigma : {0.3, 1.2, 3.0, 9.0}) {
      SCOPED_TRACE("logm " + std::to_string(logm) + ", sigma " + std::to_string(sigma));
      std::normal_distribution<double> noise(0, sigma);
      std::vector<int16_t> residuals(1 << logm);
      for (int16_t& r : residuals) r = static_cast<int16_t>(std::clamp(std::lround(noise(random)), -31L, 31L));
      const ResidualHistogram histogram = CountResiduals(residuals.data(), 1 << logm);
      const ResidualSection best = CheapestResidualSection(histogram);
      const int32_t written = WrittenSection(residuals, logm, best.adaptive);
      EXPECT_LE(std::abs(best.bytes - written), 2) << best.bytes << " estimated, " << written << " written";
      if (histogram.largest >= 3) {  // the other model is not smaller
        EXPECT_LE(written, WrittenSection(residuals, logm, !best.adaptive) + 2);
      }
    }
  }
}

// Bits written for CB and TK as the payload writes them, counted exactly
// through a final one-bit.
int32_t WrittenBits(const int32_t* TK, const int8_t* CB, int bands) {
  MemorySink sink;
  BitWriter writer(sink);
  std::vector<int32_t> differences(bands);
  for (int b = 0; b < bands; ++b) differences[b] = (b + 1 < bands ? CB[b + 1] : -1) - CB[b];
  WriteBandValues(writer, differences.data(), 0, bands);
  for (int b = 0; b < bands; ++b) WriteBandValues(writer, TK + 32 * b, CB[b], 32);
  writer.PutBits(1, 1);
  writer.Flush();
  sink.Flush();
  const std::vector<uint8_t>& bytes = sink.Data();
  return static_cast<int32_t>(8 * bytes.size()) - std::countr_zero(static_cast<unsigned>(bytes.back())) - 1;
}

TEST(BandSearch, BitsValuesAndCodesAreWhatTheWriterWrites) {
  std::mt19937 random(9);
  for (const int logm : {7, 9, 12}) {
    const int n = 1 << logm;
    // Coefficients falling with frequency, as in music, with silent bands.
    std::vector<double> quotients(n);
    for (int i = 0; i < n; ++i) {
      const double scale = i % 256 < 32 ? 0.2 : 300.0 / (1 + i / 8);
      quotients[i] = std::normal_distribution<double>(0, scale)(random);
    }
    for (const double lambda : {-1.0, 0.0, 2.0, 8.0, 50.0}) {
      SCOPED_TRACE("logm " + std::to_string(logm) + ", lambda " + std::to_string(lambda));
      std::vector<int32_t> TK(n);
      std::vector<int8_t> CB(n / 32);
      BandSearchScratch scratch;
      PrepareBandSearch(quotients.data(), logm, scratch);
      const int32_t bits = SearchBandCodes(logm, lambda, TK.data(), CB.data(), scratch);
      EXPECT_EQ(bits, WrittenBits(TK.data(), CB.data(), n / 32));
      EXPECT_EQ(SectionBits(TK.data(), CB.data(), n / 32), bits);
      for (int i = 0; i < n; ++i) {
        const int32_t nearest = RoundHalfAway(quotients[i]);
        if (lambda < 0) {
          ASSERT_EQ(TK[i], nearest);
        } else {  // nearest, one step toward zero, zero, or (ternary codes) +-1
          ASSERT_TRUE(TK[i] == nearest || std::abs(TK[i]) <= 1 || std::abs(TK[i]) == std::abs(nearest) - 1) << i;
          ASSERT_TRUE(TK[i] == 0 || (TK[i] > 0) == (nearest > 0)) << i;
        }
      }
      for (int b = 0; b < n / 32; ++b) {
        ASSERT_GE(CB[b], -3);
        ASSERT_LE(CB[b], 30);
      }
      if (lambda < 0) {  // the shortest codes, never longer than the default's choice
        std::vector<int8_t> defaultCB(n / 32);
        for (int b = 0; b < n / 32; ++b) ChooseBandCode(&TK[32 * b], 32, &defaultCB[b]);
        EXPECT_LE(bits, WrittenBits(TK.data(), defaultCB.data(), n / 32));
      }
    }
  }
}

// A scratch that searched other quotients before (of the same length, one
// value apart, or a longer block that starts with the same values) searches
// these as a fresh one does.
TEST(BandSearch, ScratchReusedForOtherQuotientsSearchesAsAFreshOne) {
  std::mt19937 random(5);
  std::vector<double> longer(1 << 9);
  for (double& q : longer) q = std::normal_distribution<double>(0, 3.0)(random);
  std::vector<double> quotients(longer.begin(), longer.begin() + (1 << 8));
  std::vector<double> changed = quotients;
  changed[200] = std::nextafter(changed[200], 10.0) + 1.5;  // another value and other choices
  BandSearchScratch reused;
  const auto search = [](const std::vector<double>& q, BandSearchScratch& scratch) {
    const int logm = std::bit_width(q.size()) - 1;
    std::vector<int32_t> TK(q.size());
    std::vector<int8_t> CB(q.size() / 32);
    PrepareBandSearch(q.data(), logm, scratch);
    const int32_t bits = SearchBandCodes(logm, 2.0, TK.data(), CB.data(), scratch);
    return std::make_tuple(bits, TK, CB);
  };
  for (const auto* q : {&longer, &quotients, &changed, &quotients, &quotients}) {
    BandSearchScratch fresh;
    EXPECT_EQ(search(*q, reused), search(*q, fresh));
  }
}

TEST(BandSearch, ShortestCodesOfGivenValues) {
  // One huge value among zeros: the Rice parameter must keep its code within 128 bits.
  std::vector<int32_t> TK(128, 0);
  TK[5] = 100000;
  TK[40] = 1;
  TK[41] = -1;
  std::vector<int8_t> CB(4);
  BandSearchScratch scratch;
  const int32_t bits = ShortestBandCodes(TK.data(), 7, CB.data(), scratch);
  EXPECT_EQ(bits, WrittenBits(TK.data(), CB.data(), 4));
  EXPECT_LE((Fold(TK[5]) >> CB[0]) + 1 + CB[0], 128u);
  EXPECT_EQ(CB[1], -2);  // the pair code for one nonzero pair
  EXPECT_EQ(CB[2], -3);
}

// One band's code chosen between fixed neighbours: the writer writes the
// bits it counts, and no code of that band is shorter.
TEST(BandBits, BestLocalCodeIsTheShortestBetweenItsNeighbours) {
  std::mt19937 random(4);
  const int logm = 9, n = 1 << logm, bands = n / 32;
  std::vector<double> quotients(n);
  for (int i = 0; i < n; ++i) quotients[i] = std::normal_distribution<double>(0, i % 96 < 32 ? 0.4 : 40.0 / (1 + i / 64))(random);
  std::vector<int32_t> TK(n);
  std::vector<int8_t> CB(bands);
  BandSearchScratch scratch;
  PrepareBandSearch(quotients.data(), logm, scratch);
  SearchBandCodes(logm, 3.0, TK.data(), CB.data(), scratch);
  for (int b = 0; b < bands; ++b) {
    TK[32 * b + 7] += 3;  // the search's code no longer fits exactly
    int8_t code = 0;
    const int32_t local = BestLocalBandCode(TK.data(), CB.data(), b, bands, &code);
    const int32_t others = SectionBits(TK.data(), CB.data(), bands) - LocalBandBits(TK.data(), CB.data(), b, bands);
    for (int c = -3; c <= 30; ++c) {
      std::vector<int8_t> tried(CB);
      tried[b] = static_cast<int8_t>(c);
      if (BandBits(&TK[32 * b], c) < 0) continue;
      ASSERT_GE(LocalBandBits(TK.data(), tried.data(), b, bands), local) << "band " << b << " code " << c;
    }
    CB[b] = code;
    ASSERT_EQ(others + local, WrittenBits(TK.data(), CB.data(), bands)) << "band " << b;
  }
}

// A single value's step priced under its band's code, against the band's
// bits before and after; a code that cannot carry the new value says so.
TEST(BandBits, StepBitsIsTheBandsChange) {
  std::mt19937 random(5);
  for (const int code : {-3, -2, -1, 0, 1, 4, 9}) {
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<int32_t> TK(kBandSize);
      const int spread = code < 0 ? 1 : 3 << code;
      for (int32_t& v : TK) v = code == -3 ? 0 : std::uniform_int_distribution<int>(-spread, spread)(random);
      if (code == -2 || code == -1) {
        for (int32_t& v : TK) v = v % 2 == 0 ? 0 : v > 0 ? 1 : -1;
      }
      const std::vector<int8_t> CB(1, static_cast<int8_t>(code));
      const int k = trial % kBandSize;
      const int32_t change = trial % 3 == 0 ? -1 : 1;
      std::vector<int32_t> stepped(TK);
      stepped[k] += change;
      const int32_t after = BandBits(stepped.data(), code);
      const int32_t bits = StepBits(TK.data(), CB.data(), k, change);
      if (after < 0) {
        ASSERT_EQ(bits, static_cast<int32_t>(kLongestCode)) << "code " << code;
      } else {
        ASSERT_EQ(bits, after - BandBits(TK.data(), code)) << "code " << code << " value " << k;
      }
    }
  }
}

// The variance from the squared errors summed one at a time, in order.
double PlainVariance(const std::vector<double>& quotients, const std::vector<int32_t>& values) {
  double error = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double e = static_cast<double>(values[i]) - quotients[i];
    error += e * e;
  }
  return 16.0 * error / static_cast<double>(values.size()) + 1.0 / 12;
}

// Every record length, and the lengths of one to a few vectors (each
// copy's first and last lanes), of values rounded plainly, a step off,
// at the integer limits against quotients beyond them, and errors large
// enough for the sum to overflow or small enough to be subnormal.
TEST(EstimateStage, EveryCopyOfTheVarianceIsThePlainSum) {
  const struct {
    const char* what;
    double scale;  // of the quotients
    int offset;    // of the values from the quotients' nearest integers
    bool extremes;
  } cases[] = {{"rounded", 40.0, 0, false},   {"a step off", 3.0, 1, false}, {"large", 1e6, -1, false},
               {"overflowing", 1e160, 0, false}, {"at the limits", 1.0, 0, true}, {"subnormal errors", 1e-160, 0, false}};
  std::mt19937 random(23);
  for (const auto& c : cases) {
    for (int trial = 0; trial < 20; ++trial) {
      const int n = trial < 8 ? 4 * (trial + 1) : 1 << (7 + trial % 6);
      std::vector<double> quotients(n);
      std::vector<int32_t> values(n);
      for (int i = 0; i < n; ++i) {
        quotients[i] = std::normal_distribution<double>(0, c.scale)(random);
        values[i] = std::abs(quotients[i]) < 0x1p30 ? RoundHalfAway(quotients[i]) + c.offset : 0;
      }
      if (c.extremes) {
        const int i = static_cast<int>(random() % n);
        values[i] = i % 2 == 0 ? INT32_MIN : INT32_MAX;
        quotients[i] = i % 2 == 0 ? -3e9 : 3e9;
      }
      const double plain = PlainVariance(quotients, values);
      for (CpuLevel level : test::CopyLevels(ResidualVarianceCopies())) {
        const double variance = ResidualVarianceCopies().At(level)(quotients.data(), values.data(), n);
        ASSERT_EQ(std::bit_cast<uint64_t>(variance), std::bit_cast<uint64_t>(plain))
            << CpuLevelName(level) << " " << c.what << " n " << n << ": " << variance << " against " << plain;
      }
    }
  }
}

// The estimate stage's quick record estimates the size of the plainly
// rounded record, which the cut search compares before coding any record,
// and its search estimate what the refine stage will make of it: both
// close to the exact sizes on real music.
TEST(RecordStages, EstimatesAreCloseToTheExactSizes) {
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  RecordStages stages;
  DctWorkspace dct;
  for (const int logm : {9, 10, 11, 12}) {
    const int n = 1 << logm;
    double error = 0, size = 0, searchError = 0, searched = 0;
    for (size_t start = 0; start + n <= music.size(); start += n) {
      BlockRecord record;
      stages.estimate.Quick(&music[start], logm, false, record);
      if (record.kind != kTransformRecord) continue;
      std::vector<double> block(&music[start], &music[start] + n), rebuilt(n);
      std::vector<int32_t> TK(n);
      std::vector<int8_t> CB(n / 32);
      std::vector<int16_t> residual(n);
      const int32_t bits = QuantiseBlock(block.data(), TK.data(), logm, CB.data(), dct) - 32;
      ComputeResiduals(&music[start], TK.data(), logm, rebuilt.data(), dct, residual.data());
      const int32_t exact = 1 + CheapestResidualSection(CountResiduals(residual.data(), n)).bytes + (bits + 7) / 8;
      ASSERT_EQ(record.TK, TK);
      ASSERT_EQ(record.stage, RecordStage::Quick);
      EXPECT_NEAR(record.bytes, exact, 0.03 * exact) << "logm " << logm << ", start " << start;
      error += std::abs(record.bytes - exact);
      size += exact;
      stages.estimate.EstimateSearch(record);
      ASSERT_EQ(record.stage, RecordStage::Estimated);
      const int32_t searchEstimate = record.searchEstimate;
      stages.refine.Run(&music[start], record);
      EXPECT_EQ(record.stage, RecordStage::Refined);
      EXPECT_LE(record.bytes, exact);
      EXPECT_NEAR(searchEstimate, record.bytes, 0.05 * record.bytes) << "logm " << logm << ", start " << start;
      searchError += std::abs(searchEstimate - record.bytes);
      searched += record.bytes;
    }
    EXPECT_LT(error, 0.01 * size) << "logm " << logm;
    EXPECT_LT(searchError, 0.01 * searched) << "logm " << logm;
  }
}

// The polish never enlarges a record, keeps what it records consistent (the
// residual of its TK, its size from its sections) and shrinks real music.
TEST(RecordStages, PolishShrinksRecordsAndKeepsThemConsistent) {
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  RecordStages stages;
  int shrunk = 0;
  for (const int logm : {8, 10, 12}) {
    const int n = 1 << logm;
    for (size_t start = 0; start + n <= music.size() && start < 6u * 4096; start += 4096) {
      SCOPED_TRACE("logm " + std::to_string(logm) + ", start " + std::to_string(start));
      // The reconstruction a record keeps is its values' exact one.
      const auto exactReconstruction = [&](const BlockRecord& record) {
        std::vector<double> rebuilt(n);
        DctWorkspace dct;
        ReconstructBlock(record.TK.data(), logm, rebuilt.data(), dct);
        return record.kind != kTransformRecord || record.reconstruction == rebuilt;
      };
      BlockRecord record;
      stages.estimate.Quick(&music[start], logm, false, record);
      stages.refine.Run(&music[start], record);
      ASSERT_TRUE(exactReconstruction(record));
      const int32_t refined = record.bytes;
      stages.polish.Run(&music[start], record);
      ASSERT_EQ(record.stage, RecordStage::Final);
      ASSERT_LE(record.bytes, refined);
      shrunk += record.bytes < refined;
      if (record.kind != kTransformRecord) continue;
      ASSERT_TRUE(exactReconstruction(record));
      std::vector<double> rebuilt(n);
      std::vector<int16_t> residual(n);
      DctWorkspace dct;
      ComputeResiduals(&music[start], record.TK.data(), logm, rebuilt.data(), dct, residual.data());
      ASSERT_EQ(residual, record.residual);
      const ResidualSection section = CheapestResidualSection(CountResiduals(residual.data(), n));
      EXPECT_EQ(record.bytes, 1 + section.bytes + (WrittenBits(record.TK.data(), record.CB.data(), n / 32) + 7) / 8);
      EXPECT_EQ(record.adaptive, section.adaptive);
    }
  }
  EXPECT_GT(shrunk, 0);
}

}  // namespace
}  // namespace zevo
