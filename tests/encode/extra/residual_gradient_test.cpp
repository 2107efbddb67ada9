// The ranking of single coefficient steps by the residual's code length:
// its best steps, tried one by one on plainly rounded music, mostly shrink
// the exact record (a sign or scale slip in the gradient would make them
// grow it), and each goes to the other integer neighbour of its quotient.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "encode/extra/band_bits.h"
#include "encode/extra/residual_cost.h"
#include "encode/extra/residual_gradient.h"
#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/numeric.h"
#include "test_support.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// The record's exact length in 1/65536 bits with the codes as they are.
int64_t Length(const int16_t* samples, const std::vector<int32_t>& TK, const std::vector<int8_t>& CB, int logm,
               std::vector<double>& rebuilt, std::vector<int16_t>& residual, DctWorkspace& dct) {
  ComputeResiduals(samples, TK.data(), logm, rebuilt.data(), dct, residual.data());
  const ResidualHistogram h = CountResiduals(residual.data(), 1 << logm);
  int64_t length = AdaptiveCodeLength(h);
  if (h.largest >= 3) length = std::min(length, FixedCodeLength(h));
  return length + (int64_t{SectionBits(TK.data(), CB.data(), (1 << logm) / kBandSize)} << 16);
}

// A block of n = 2^logm samples rounded plainly: its codes, its quotients and
// the residual of its exact reconstruction.
struct RoundedBlock {
  RoundedBlock(const int16_t* samples, int logm, DctWorkspace& dct)
      : logm(logm), n(1 << logm), quotients(samples, samples + n), rebuilt(n), TK(n), CB(n / kBandSize), residual(n) {
    QuantiseBlock(quotients.data(), TK.data(), logm, CB.data(), dct);
    for (double& q : quotients) q /= QuantisationStep(logm);
    ComputeResiduals(samples, TK.data(), logm, rebuilt.data(), dct, residual.data());
    histogram = CountResiduals(residual.data(), n);
  }
  int RankSteps(int most, StepRankScratch& scratch, DctWorkspace& dct, CoefficientStep* steps) const {
    return RankCoefficientSteps({logm, rebuilt.data(), residual.data(), &histogram, TK.data(), CB.data(), quotients.data()},
                                most, scratch, dct, steps);
  }
  int logm, n;
  std::vector<double> quotients, rebuilt;
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;
  ResidualHistogram histogram;
};

TEST(ResidualGradient, BestStepsMostlyShrinkTheRecord) {
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  DctWorkspace dct;
  StepRankScratch scratch;
  int tried = 0, shrunk = 0;
  for (const int logm : {9, 11}) {
    const int n = 1 << logm;
    for (size_t start = 0; start + n <= music.size() && start < 4u * 4096; start += 4096) {
      const int16_t* samples = &music[start];
      const RoundedBlock block(samples, logm, dct);
      const std::vector<double>& quotients = block.quotients;
      const std::vector<int32_t>& TK = block.TK;
      std::vector<double> rebuilt(n);
      std::vector<int16_t> residual(n);
      const int64_t length = Length(samples, TK, block.CB, logm, rebuilt, residual, dct);
      CoefficientStep steps[8];
      const int count = block.RankSteps(8, scratch, dct, steps);
      for (int i = 0; i < count; ++i) {
        const int k = steps[i].index;
        ASSERT_EQ(steps[i].change, quotients[k] > TK[k] ? 1 : -1);
        ASSERT_LE(std::abs(quotients[k] - (TK[k] + steps[i].change)), 1.0);
        std::vector<int32_t> stepped(TK);
        stepped[k] += steps[i].change;
        std::vector<int8_t> codes(block.CB);
        ChooseBandCode(&stepped[k / kBandSize * kBandSize], kBandSize, &codes[k / kBandSize]);
        ++tried;
        shrunk += Length(samples, stepped, codes, logm, rebuilt, residual, dct) < length;
      }
    }
  }
  ASSERT_GT(tried, 20);
  EXPECT_GE(4 * shrunk, 3 * tried) << shrunk << " of " << tried;
}

// The ranking of plainly rounded music, pinned: its weights and gains are
// formed in a fixed order of IEEE operations (four samples at once where the
// processor allows, each lane as alone), so any change in how they are
// formed shows up here. The digest comes from the one-sample-at-a-time form.
TEST(ResidualGradient, RankingIsPinned) {
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  DctWorkspace dct;
  StepRankScratch scratch;
  uint64_t digest = 0xcbf29ce484222325u;
  const auto mix = [&](uint64_t value) { digest = (digest ^ value) * 0x100000001b3u; };
  for (const int logm : {7, 10, 12}) {
    const int n = 1 << logm;
    for (size_t start = 0; start + n <= music.size() && start < 6u * 4096; start += 4096) {
      const int16_t* samples = &music[start];
      CoefficientStep steps[10];
      const int count = RoundedBlock(samples, logm, dct).RankSteps(10, scratch, dct, steps);
      mix(static_cast<uint64_t>(count));
      for (int i = 0; i < count; ++i) {
        mix(static_cast<uint64_t>(steps[i].index) * 4 + static_cast<uint64_t>(steps[i].change + 1));
      }
    }
  }
  EXPECT_EQ(digest, 4133738880396803349u);
}

}  // namespace
}  // namespace zevo
