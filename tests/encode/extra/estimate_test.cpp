// The estimate of QuantiseBlock is exact: it equals the bits that the band
// writer spends on the CB and TK sections, and those sections read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_io.h"
#include "encode/quantise.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "format/format.h"
#include "format/numeric.h"
#include "test_support.h"

namespace zevo {
namespace {

struct Quantised {
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  int32_t estimate;
};

Quantised Quantise(const int16_t* samples, int logm, DctWorkspace& workspace) {
  const int n = 1 << logm;
  std::vector<double> block(samples, samples + n);
  Quantised q{std::vector<int32_t>(n), std::vector<int8_t>(n / kBandSize), 0};
  q.estimate = QuantiseBlock(block.data(), q.TK.data(), logm, q.CB.data(), workspace);
  return q;
}

// The CB and TK sections as the payload writer forms them, then a 1 marker
// so that the exact bit count survives the padding.
std::vector<uint8_t> WriteSections(const Quantised& q) {
  MemorySink sink;
  BitWriter writer(sink);
  const int bands = static_cast<int>(q.CB.size());
  std::vector<int32_t> dCB(bands);
  int32_t prev = -1;
  for (int b = bands - 1; b >= 0; --b) {
    dCB[b] = prev - q.CB[b];
    prev = q.CB[b];
  }
  WriteBandValues(writer, dCB.data(), 0, bands);
  for (int b = 0; b < bands; ++b) WriteBandValues(writer, q.TK.data() + b * kBandSize, q.CB[b], kBandSize);
  writer.PutBits(1, 1);
  writer.Flush();
  sink.Flush();
  return sink.Data();
}

int64_t BitsBeforeMarker(const std::vector<uint8_t>& bytes) {
  const uint8_t last = bytes.back();
  int trailingZeros = 0;
  while (!((last >> trailingZeros) & 1)) ++trailingZeros;
  return 8 * static_cast<int64_t>(bytes.size()) - trailingZeros - 1;
}

Quantised ReadSections(const std::vector<uint8_t>& bytes, int logm) {
  MemorySource source(bytes);
  BitReader reader(source);
  const int n = 1 << logm;
  const int bands = n / kBandSize;
  Quantised q{std::vector<int32_t>(n), std::vector<int8_t>(bands), 0};
  std::vector<int32_t> dCB(bands);
  ReadBandValues(reader, dCB.data(), 0, bands);
  int32_t prev = -1;
  for (int b = bands - 1; b >= 0; --b) {
    q.CB[b] = static_cast<int8_t>(prev - dCB[b]);
    prev = q.CB[b];
  }
  for (int b = 0; b < bands; ++b) ReadBandValues(reader, q.TK.data() + b * kBandSize, q.CB[b], kBandSize);
  return q;
}

TEST(QuantiseBlock, EstimateIsTheWrittenSizeOfRealBlocks) {
  const struct {
    const char* file;
    int channels;
  } sources[] = {{"moh-8k-mono.raw", 1}, {"orchestra-44k-stereo.raw", 2}, {"drums-44k-stereo.raw", 2}};
  DctWorkspace workspace;
  int blocks = 0;
  for (const auto& source : sources) {
    const std::vector<int16_t> samples = test::ReadChannel(test::DataPath(std::string("excerpts/") + source.file), source.channels, 0);
    for (int logm = 7; logm <= 12; ++logm) {
      const size_t n = size_t{1} << logm;
      // Blocks spread over the file, loud and quiet passages alike.
      for (size_t start = 0; start + n <= samples.size(); start += samples.size() / 7) {
        const Quantised q = Quantise(samples.data() + start, logm, workspace);
        const std::vector<uint8_t> bytes = WriteSections(q);
        ASSERT_EQ(BitsBeforeMarker(bytes), q.estimate - 32) << source.file << " logm " << logm << " at " << start;
        const Quantised back = ReadSections(bytes, logm);
        ASSERT_EQ(back.CB, q.CB);
        ASSERT_EQ(back.TK, q.TK);
        ++blocks;
      }
    }
  }
  EXPECT_GE(blocks, 100);
}

TEST(QuantiseBlock, BlockOfZerosCostsOneBitPerBandPlus36) {
  DctWorkspace workspace;
  for (int logm = 7; logm <= 12; ++logm) {
    const std::vector<int16_t> zeros(size_t{1} << logm, 0);
    const Quantised q = Quantise(zeros.data(), logm, workspace);
    EXPECT_EQ(q.estimate, (1 << logm) / 32 + 36) << logm;
    EXPECT_EQ(q.CB, std::vector<int8_t>(q.CB.size(), -3));
  }
}

TEST(QuantiseBlock, CoefficientsRoundHalfAwayFromZero) {
  // A constant block of u has X[0] = N u, so TK[0] = RoundHalfAway(N u / step);
  // for N = 256 the step is 64 and u = +-10 gives exactly +-40, u = +-8.125
  // gives +-32.5, which rounds to +-33.
  DctWorkspace workspace;
  std::vector<double> block(256);
  std::vector<int32_t> TK(256);
  std::vector<int8_t> CB(8);
  for (const auto& [u, expected] : {std::pair{10.0, 40}, {-10.0, -40}, {8.125, 33}, {-8.125, -33}}) {
    std::fill(block.begin(), block.end(), u);
    QuantiseBlock(block.data(), TK.data(), 8, CB.data(), workspace);
    EXPECT_EQ(TK[0], expected) << u;
  }
}

}  // namespace
}  // namespace zevo
