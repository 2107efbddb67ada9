/*
 * Checks how PlanFrame divides a frame into records, what cost it returns and what it writes into
 * the caller's plan. Plans start out filled with marker values, so a test can tell the parts of TK
 * and CB that were written from those left alone. Expected costs are built from the block
 * operations themselves: 8 for a zero block, 24 for a constant one and QuantiseBlock's result for
 * the rest. The last test runs one planner through changing lengths beside fresh ones, so that
 * anything carried over between frames would show.
 */
#include "encode/block_planner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encode/quantise.h"
#include "test_support.h"

namespace zevo {
namespace {

using Samples = std::vector<int16_t>;
constexpr int32_t kUntouched = 0x5A5A5A5A;

Samples Noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-3000, 3000);
  Samples s(n);
  for (auto& v : s) v = static_cast<int16_t>(value(random));
  return s;
}

// Sized as the planner's output is laid out: one TK entry for each sample and one CB entry for
// each band of 32, so N = 512 gives 16 codes.
ChannelPlan FreshPlan(int N) {
  ChannelPlan plan;
  plan.TK.assign(N, kUntouched);
  plan.CB.assign(N / 32, 0x5A);
  return plan;
}

// Reads the first count records only; this and the two helpers below give the plan's records in
// frame order, ready to compare with a list.
std::vector<int> Logms(const ChannelPlan& plan) {
  std::vector<int> logms;
  for (int j = 0; j < plan.count; ++j) logms.push_back(plan.records[j].logm);
  return logms;
}

std::vector<RecordKind> Kinds(const ChannelPlan& plan) {
  std::vector<RecordKind> kinds;
  for (int j = 0; j < plan.count; ++j) kinds.push_back(plan.records[j].kind);
  return kinds;
}

std::vector<int16_t> Values(const ChannelPlan& plan) {
  std::vector<int16_t> values;
  for (int j = 0; j < plan.count; ++j) values.push_back(plan.records[j].value);
  return values;
}

// The cost of one candidate on its own, through the public operations.
int32_t CandidateCost(const Samples& samples, int start, int logm) {
  const int n = 1 << logm;
  // Zero must be tested before constant: ConstantBlockValue returns 0 both for silence and for a
  // block that is not constant, so silence would otherwise go on to be quantised.
  if (IsZeroBlock(samples.data() + start, n)) return 8;
  if (ConstantBlockValue(samples.data() + start, n) != 0) return 24;
  std::vector<double> block(samples.begin() + start, samples.begin() + start + n);
  std::vector<int32_t> TK(n);
  std::vector<int8_t> CB(n / 32);
  DctWorkspace workspace;
  return QuantiseBlock(block.data(), TK.data(), logm, CB.data(), workspace);
}

TEST(ZeroAndConstantBlocks, AreRecognisedExactly) {
  const Samples zeros(128, 0), sevens(128, 7);
  Samples almost = sevens;
  // Only the last sample differs, so a scan that stopped early would still call the block
  // constant.
  almost[127] = 6;
  EXPECT_EQ(IsZeroBlock(zeros.data(), 128), 1);
  EXPECT_EQ(IsZeroBlock(sevens.data(), 128), 0);
  EXPECT_EQ(ConstantBlockValue(sevens.data(), 128), 7);
  EXPECT_EQ(ConstantBlockValue(almost.data(), 128), 0);
  EXPECT_EQ(ConstantBlockValue(zeros.data(), 128), 0);
}

TEST(PlanFrame, UniformFramesAreOneRecordAtEveryDepth) {
  BlockPlanner planner;
  for (const int N : {512, 2048, 4096}) {
    for (int depth = 1; depth <= 3; ++depth) {
      for (const int16_t value : {0, -5}) {
        ChannelPlan plan = FreshPlan(N);
        const int32_t cost = planner.PlanFrame(N, depth, Samples(N, value).data(), plan);
        EXPECT_EQ(cost, value == 0 ? 8 : 24);
        ASSERT_EQ(plan.count, 1);
        EXPECT_EQ(plan.records[0].logm, std::countr_zero(unsigned(N)));
        EXPECT_EQ(plan.records[0].kind, value == 0 ? kZeroRecord : kConstantRecord);
        EXPECT_EQ(plan.records[0].value, value);
        // Zero and constant records carry no coefficients, so TK must keep its markers throughout.
        EXPECT_EQ(plan.TK, std::vector<int32_t>(N, kUntouched));
      }
    }
  }
}

TEST(PlanFrame, EqualPartitionsKeepTheLowerIndex) {
  // Q0 zero, Q1..Q3 constant: (Q0, M, Q3) and (Q0, Q1, H1) both cost 56.
  Samples frame(2048, 9);
  std::fill(frame.begin(), frame.begin() + 512, 0);
  BlockPlanner planner;
  ChannelPlan plan = FreshPlan(2048);
  // 8 + 24 + 24 either way: the middle half M and the second half H1 are each one constant record
  // of 1024 samples.
  EXPECT_EQ(planner.PlanFrame(2048, 3, frame.data(), plan), 56);
  ASSERT_EQ(plan.count, 3);
  // The tie shows in the order: (Q0, Q1, H1) would give 9, 9, 10 instead.
  EXPECT_EQ(Logms(plan), (std::vector<int>{9, 10, 9}));
  EXPECT_EQ(Kinds(plan), (std::vector<RecordKind>{kZeroRecord, kConstantRecord, kConstantRecord}));
  EXPECT_EQ(Values(plan), (std::vector<int16_t>{0, 9, 9}));
  EXPECT_EQ(plan.TK, std::vector<int32_t>(2048, kUntouched));
}

TEST(PlanFrame, QuarterOf128IsQuantisedIntoItsPlace) {
  // N = 512 at depth 3: a noisy first quarter and silence. (Q0, M, Q3) ties
  // with (Q0, Q1, H1) and wins; Q0 has logm 7 and 4 bands.
  Samples frame(512, 0);
  const Samples noise = Noise(128, 1);
  std::copy(noise.begin(), noise.end(), frame.begin());
  BlockPlanner planner;
  ChannelPlan plan = FreshPlan(512);
  const int32_t cost = planner.PlanFrame(512, 3, frame.data(), plan);
  ASSERT_EQ(plan.count, 3);
  EXPECT_EQ(Logms(plan), (std::vector<int>{7, 8, 7}));
  EXPECT_EQ(Kinds(plan), (std::vector<RecordKind>{kTransformRecord, kZeroRecord, kZeroRecord}));

  std::vector<double> block(noise.begin(), noise.end());
  std::vector<int32_t> TK(128);
  std::vector<int8_t> CB(4);
  DctWorkspace workspace;
  // The 16 is the two silent records at 8 each.
  EXPECT_EQ(cost, QuantiseBlock(block.data(), TK.data(), 7, CB.data(), workspace) + 16);
  EXPECT_EQ(std::vector<int32_t>(plan.TK.begin(), plan.TK.begin() + 128), TK);
  EXPECT_EQ(std::vector<int8_t>(plan.CB.begin(), plan.CB.begin() + 4), CB);
  // Past the first quarter nothing may be written: 512 - 128 = 384 coefficients and 16 - 4 = 12
  // codes keep their markers.
  EXPECT_EQ(std::vector<int32_t>(plan.TK.begin() + 128, plan.TK.end()), std::vector<int32_t>(384, kUntouched));
  EXPECT_EQ(std::vector<int8_t>(plan.CB.begin() + 4, plan.CB.end()), std::vector<int8_t>(12, 0x5A));
}

TEST(PlanFrame, HalvesOnlyWhenStrictlyCheaper) {
  // Depth 2, N = 512: an impulse of height h in the first half, silence in
  // the second. Sweep h for frames where the halves cost less than, as much
  // as and more than the whole frame.
  BlockPlanner planner;
  bool seen[3] = {};
  for (int h = 1; h <= 4000; h += 1) {
    Samples frame(512, 0);
    frame[100] = static_cast<int16_t>(h);
    frame[101] = static_cast<int16_t>(-h / 2);
    const int32_t whole = CandidateCost(frame, 0, 9);
    // The silent second half is a zero record and adds 8.
    const int32_t halves = CandidateCost(frame, 0, 8) + 8;
    ChannelPlan plan = FreshPlan(512);
    const int32_t cost = planner.PlanFrame(512, 2, frame.data(), plan);
    // A tie must stay one record, so the comparison is strict.
    ASSERT_EQ(plan.count, halves < whole ? 2 : 1) << h;
    ASSERT_EQ(cost, std::min(whole, halves)) << h;
    // Index 0 is halves cheaper, 1 a tie, 2 the whole frame cheaper.
    seen[(halves > whole) - (halves < whole) + 1] = true;
  }
  // Without this the sweep could pass and never have met a tie, the case that tells a strict
  // comparison from a loose one.
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(PlanFrame, StorageRemadeForNewLengthsGivesTheSameResults) {
  const Samples music = test::ReadChannel(test::DataPath("excerpts/orchestra-44k-stereo.raw"), 2, 0);
  BlockPlanner reused;
  const struct {
    int N;
    // The lengths shrink, grow, return to an earlier one, repeat and change again, with the depth
    // varying too, so storage is met both at a new size and at the size it already has.
    int depth;
  } sequence[] = {{2048, 3}, {512, 1}, {4096, 2}, {2048, 3}, {2048, 3}, {1024, 3}};
  size_t start = 40000;
  for (const auto& step : sequence) {
    BlockPlanner fresh;
    ChannelPlan a = FreshPlan(step.N), b = FreshPlan(step.N);
    const int32_t costA = reused.PlanFrame(step.N, step.depth, music.data() + start, a);
    const int32_t costB = fresh.PlanFrame(step.N, step.depth, music.data() + start, b);
    EXPECT_EQ(costA, costB);
    EXPECT_EQ(a.count, b.count);
    // Whole arrays are compared, markers included, so a stale value written where the fresh
    // planner writes nothing would show as well.
    EXPECT_EQ(a.TK, b.TK);
    EXPECT_EQ(a.CB, b.CB);
    // The step is the longest N, so no two frames share samples and results left from one frame
    // would not fit the next.
    start += 4096;
  }
}

}  // namespace
}  // namespace zevo
