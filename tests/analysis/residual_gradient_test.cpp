// The ranking of single coefficient steps by the residual's code length:
// its best steps, tried one by one on plainly rounded music, mostly shrink
// the exact record (a sign or scale slip in the gradient would make them
// grow it), and each goes to the other integer neighbour of its quotient.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/band_bits.h"
#include "analysis/quantise.h"
#include "analysis/residual_cost.h"
#include "analysis/residual_gradient.h"
#include "analysis/residual_limit.h"
#include "common/numeric.h"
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

TEST(ResidualGradient, BestStepsMostlyShrinkTheRecord) {
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  DctWorkspace dct;
  StepRankScratch scratch;
  int tried = 0, shrunk = 0;
  for (const int logm : {9, 11}) {
    const int n = 1 << logm;
    for (size_t start = 0; start + n <= music.size() && start < 4u * 4096; start += 4096) {
      const int16_t* samples = &music[start];
      std::vector<double> coefficients(samples, samples + n), rebuilt(n), quotients(n);
      std::vector<int32_t> TK(n);
      std::vector<int8_t> CB(n / kBandSize);
      std::vector<int16_t> residual(n);
      QuantiseBlock(coefficients.data(), TK.data(), logm, CB.data(), dct);
      for (int i = 0; i < n; ++i) quotients[i] = coefficients[i] / QuantisationStep(logm);
      const int64_t length = Length(samples, TK, CB, logm, rebuilt, residual, dct);
      const ResidualHistogram h = CountResiduals(residual.data(), n);
      const std::vector<double> reconstruction(rebuilt);
      const std::vector<int16_t> kept(residual);
      CoefficientStep steps[8];
      const int count = RankCoefficientSteps({logm, reconstruction.data(), kept.data(), &h, TK.data(), CB.data(), quotients.data()},
                                             8, scratch, dct, steps);
      for (int i = 0; i < count; ++i) {
        const int k = steps[i].index;
        ASSERT_EQ(steps[i].change, quotients[k] > TK[k] ? 1 : -1);
        ASSERT_LE(std::abs(quotients[k] - (TK[k] + steps[i].change)), 1.0);
        std::vector<int32_t> stepped(TK);
        stepped[k] += steps[i].change;
        std::vector<int8_t> codes(CB);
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
      std::vector<double> coefficients(samples, samples + n), rebuilt(n), quotients(n);
      std::vector<int32_t> TK(n);
      std::vector<int8_t> CB(n / kBandSize);
      std::vector<int16_t> residual(n);
      QuantiseBlock(coefficients.data(), TK.data(), logm, CB.data(), dct);
      for (int i = 0; i < n; ++i) quotients[i] = coefficients[i] / QuantisationStep(logm);
      ComputeResiduals(samples, TK.data(), logm, rebuilt.data(), dct, residual.data());
      const ResidualHistogram h = CountResiduals(residual.data(), n);
      CoefficientStep steps[10];
      const int count = RankCoefficientSteps({logm, rebuilt.data(), residual.data(), &h, TK.data(), CB.data(), quotients.data()},
                                             10, scratch, dct, steps);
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
