// The ranking of single coefficient steps by the residual's code length:
// its best steps, tried one by one on plainly rounded music, mostly shrink
// the exact record (a sign or scale slip in the gradient would make them
// grow it), and each goes to the other integer neighbour of its quotient;
// and every copy of it (common/cpu.h) forms every gain as the plain form
// one sample and one step at a time does, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

// What a record's search works on, for n = 2^logm samples.
struct RecordData {
  explicit RecordData(int logm)
      : logm(logm), n(1 << logm), quotients(n), rebuilt(n), TK(n), CB(n / kBandSize), residual(n) {}
  RecordState State() const {
    return {logm, rebuilt.data(), residual.data(), &histogram, TK.data(), CB.data(), quotients.data()};
  }
  int logm, n;
  std::vector<double> quotients, rebuilt;
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;
  ResidualHistogram histogram;
};

// A block of n = 2^logm samples rounded plainly: its codes, its quotients and
// the residual of its exact reconstruction.
struct RoundedBlock : RecordData {
  RoundedBlock(const int16_t* samples, int logm, DctWorkspace& dct) : RecordData(logm) {
    quotients.assign(samples, samples + n);
    QuantiseBlock(quotients.data(), TK.data(), logm, CB.data(), dct);
    for (double& q : quotients) q /= QuantisationStep(logm);
    ComputeResiduals(samples, TK.data(), logm, rebuilt.data(), dct, residual.data());
    histogram = CountResiduals(residual.data(), n);
  }
  int RankSteps(int most, StepRankScratch& scratch, DctWorkspace& dct, CoefficientStep* steps) const {
    return RankCoefficientSteps(State(), most, scratch, dct, steps);
  }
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

// The ranking written one sample and one step at a time: each residual
// value's gain for a move up and down, each sample's weight and the mean
// gain summed in four partial sums (of the samples t with the same t mod
// 4), the weights transformed, each step's gain, and the best `most` of
// those that gain beyond their coefficient bits, best first, ties to the
// lower index.
struct PlainRanking {
  std::vector<double> gains;  // per coefficient, 0 where the step would leave its quotient's neighbours
  std::vector<int> gaining;   // the coefficients whose gain is positive
  std::vector<CoefficientStep> steps;
  std::vector<double> stepGains;  // of the steps, less their coefficient bits
};

// The bits saved when one residual r moves by d: the code lengths of the
// histograms before and after, the largest magnitude counted anew.
double PlainMoveGain(const ResidualHistogram& h, int r, int d) {
  if (std::abs(r + d) > kMaxResidual) return -64.0;
  ResidualHistogram moved = h;
  --moved.counts[r + kMaxResidual];
  ++moved.counts[r + d + kMaxResidual];
  moved.largest = 0;
  for (int v = -kMaxResidual; v <= kMaxResidual; ++v) {
    if (moved.counts[v + kMaxResidual] > 0) moved.largest = std::max(moved.largest, std::abs(v));
  }
  return static_cast<double>(CheapestCodeLength(h) - CheapestCodeLength(moved)) / 65536.0;
}

PlainRanking PlainRank(const RecordState& record, int most, DctWorkspace& dct) {
  const int logm = record.logm, n = 1 << logm;
  const double step = QuantisationStep(logm), reach = step * std::sqrt(2.0) / n;
  const ResidualHistogram& h = *record.histogram;
  PlainRanking plain;
  std::vector<double> w(n);
  double either[4] = {};
  for (int t = 0; t < n; ++t) {
    const double x = record.reconstruction[t], fraction = x - RoundInRange(x);
    const int r = record.residual[t];
    const double up = (0.5 - fraction < reach ? 1.0 : 0.0) * (PlainMoveGain(h, r, 1) / reach);
    const double down = (0.5 + fraction < reach ? 1.0 : 0.0) * (PlainMoveGain(h, r, -1) / reach);
    w[t] = (up - down) * 0.5;
    either[t % 4] += (up + down) * 0.5;
  }
  const double spread = 0.5 * ((either[0] + either[1]) + (either[2] + either[3])) * reach * 0.6366197723675814;
  FDCT(w.data(), logm, dct);
  std::vector<std::pair<double, int>> ranked;
  for (int k = 0; k < n; ++k) {
    const double q = record.quotients[k], v = record.TK[k];
    const double change = q > v ? 1.0 : -1.0;
    const double gain = step / n * w[k] * change + spread;
    plain.gains.push_back(std::abs(q - (v + change)) <= 1.0 ? gain : 0.0);
    if (!(plain.gains[k] > 0)) continue;
    plain.gaining.push_back(k);
    const double less = plain.gains[k] - StepBits(record.TK, record.CB, k, static_cast<int32_t>(change));
    if (less > 0) ranked.emplace_back(less, k);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int i = 0; i < std::min(most, static_cast<int>(ranked.size())); ++i) {
    const int k = ranked[i].second;
    plain.steps.push_back({k, record.quotients[k] > record.TK[k] ? 1 : -1});
    plain.stepGains.push_back(ranked[i].first);
  }
  return plain;
}

// A record of n = 2^logm made up: quotients of the given scale, some
// exactly on an integer or half way, rounded to TK (some a step off, their
// quotients beyond the other neighbour), its band codes, a reconstruction
// with every fraction, some at the reach of a boundary, and a residual
// within `reach` of zero, some at the limit.
struct MadeUpRecord : RecordData {
  MadeUpRecord(std::mt19937& random, int logm, double scale, int reach) : RecordData(logm) {
    const double boundary = 0.5 - QuantisationStep(logm) * std::sqrt(2.0) / n;
    for (int k = 0; k < n; ++k) {
      const double q = std::normal_distribution<double>(0, scale)(random);
      const int kind = static_cast<int>(random() % 8);
      quotients[k] = kind == 0 ? std::round(q) : kind == 1 ? std::floor(q) + 0.5 : q;
      TK[k] = RoundHalfAway(quotients[k]) + (kind == 2 ? 2 : 0);
    }
    for (int b = 0; b < n / kBandSize; ++b) ChooseBandCode(&TK[b * kBandSize], kBandSize, &CB[b]);
    std::uniform_int_distribution<int> r(-reach, reach);
    for (int t = 0; t < n; ++t) {
      const double whole = static_cast<double>(r(random) * 7);
      const int kind = static_cast<int>(random() % 8);
      const double fraction = std::uniform_real_distribution<double>(-0.5, 0.5)(random);
      rebuilt[t] = whole + (kind == 0 ? boundary : kind == 1 ? -boundary : fraction);
      residual[t] = static_cast<int16_t>(t % 64 == 5 ? (t % 128 == 5 ? reach : -reach) : r(random));
    }
    histogram = CountResiduals(residual.data(), n);
  }
};

// Every copy against the plain ranking, bit for bit in every gain, on
// plainly rounded music and on made-up records: residuals all zero,
// small, and at the limit (moves beyond it), quotients small and large.
TEST(ResidualGradient, EveryCopyRanksAsThePlainForm) {
  std::vector<std::pair<std::string, RecordState>> records;
  const std::vector<int16_t> music = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
  DctWorkspace dct;
  std::vector<std::unique_ptr<RoundedBlock>> rounded;
  for (const int logm : {7, 10, 12}) {
    for (size_t start = 0; start + (size_t{1} << logm) <= music.size() && start < 6u * 4096; start += 4096) {
      rounded.push_back(std::make_unique<RoundedBlock>(&music[start], logm, dct));
      records.emplace_back("music logm " + std::to_string(logm) + " at " + std::to_string(start), rounded.back()->State());
    }
  }
  const struct {
    const char* what;
    double scale;
    int reach;
  } madeUp[] = {{"zero residuals", 2.0, 0}, {"small residuals", 0.7, 2}, {"at the limit", 30.0, kMaxResidual},
                {"large quotients", 5000.0, 6}};
  std::mt19937 random(31);
  std::vector<std::unique_ptr<MadeUpRecord>> made;
  for (const auto& m : madeUp) {
    for (const int logm : {7, 8, 12}) {
      made.push_back(std::make_unique<MadeUpRecord>(random, logm, m.scale, m.reach));
      records.emplace_back(std::string(m.what) + " logm " + std::to_string(logm), made.back()->State());
    }
  }
  for (const auto& [what, record] : records) {
    for (const int most : {1, 10, 200}) {
      const PlainRanking plain = PlainRank(record, most, dct);
      for (CpuLevel level : test::CopyLevels(RankCoefficientStepsCopies())) {
        const std::string where = std::string(CpuLevelName(level)) + " " + what + " most " + std::to_string(most);
        StepRankScratch scratch;
        std::vector<CoefficientStep> steps(most);
        const int count = RankCoefficientStepsCopies().At(level)(record, most, scratch, dct, steps.data());
        ASSERT_EQ(count, static_cast<int>(plain.steps.size())) << where;
        for (int k = 0; k < (1 << record.logm); ++k) {
          ASSERT_EQ(std::bit_cast<uint64_t>(scratch.weights[k]), std::bit_cast<uint64_t>(plain.gains[k]))
              << where << " coefficient " << k << ": " << scratch.weights[k] << " against " << plain.gains[k];
        }
        ASSERT_EQ(std::vector<int>(scratch.gaining.begin(), scratch.gaining.begin() + plain.gaining.size()),
                  plain.gaining)
            << where;
        for (int i = 0; i < count; ++i) {
          ASSERT_EQ(steps[i].index, plain.steps[i].index) << where << " step " << i;
          ASSERT_EQ(steps[i].change, plain.steps[i].change) << where << " step " << i;
          ASSERT_EQ(scratch.gains[i], plain.stepGains[i]) << where << " step " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zevo
