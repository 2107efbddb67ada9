/*
 * Plans how one channel's frame is cut: pieces are tested for silence and constancy, other
 * candidates are quantised to get their cost, and the cheapest tiling is copied into the plan.
 * PlanFrame drives the steps, which pass their results on through positions_, so their order
 * matters: classification decides what needs quantising, and costs must be in place before tilings
 * are compared. Depth 1 has a single tiling and takes a shorter path that writes straight into the
 * plan.
 */
#include "encode/block_planner.h"

#include <algorithm>
#include <bit>
#include <new>
#include <string>

#include "common/buffers.h"
#include "common/fatal.h"
#include "encode/quantise.h"
#include "format/format.h"

namespace zevo {
namespace {

enum PositionIndex { kF, kH0, kM, kH1, kQ0, kQ1, kQ2, kQ3, kPositionCount };

// Where each position lies, in quarters of the frame, and the least depth
// at which it is a candidate.
struct Geometry {
  int firstQuarter;
  int quarters;
  int minDepth;
};
// For example, {1, 2, 3} is the middle half: samples 1024 to 3071 of a 4096-sample frame, a
// candidate only at depth 3.
constexpr Geometry kGeometry[kPositionCount] = {{0, 4, 1}, {0, 2, 2}, {1, 2, 3}, {2, 2, 2},
                                                {0, 1, 3}, {1, 1, 3}, {2, 1, 3}, {3, 1, 3}};

// The tilings in the order of comparison: fewer, longer sub-blocks first,
// so that ties keep them.
struct Partition {
  int count;
  int positions[4];
};
constexpr Partition kPartitions[] = {{1, {kF}},           {2, {kH0, kH1}},      {3, {kH0, kQ2, kQ3}},
                                     {3, {kQ0, kM, kQ3}}, {3, {kQ0, kQ1, kH1}}, {4, {kQ0, kQ1, kQ2, kQ3}}};
// How many leading entries of kPartitions a depth may use. Those entries must name only positions
// that exist at that depth: depth 2 stops before the first tiling with quarters.
constexpr int kPartitionsAtDepth[4] = {0, 1, 2, 6};

constexpr int32_t kZeroCost = 8;       // the one-byte zero record
constexpr int32_t kConstantCost = 24;  // the three-byte constant record

bool Exists(int position, int depth) { return kGeometry[position].minDepth <= depth; }

// logm of the whole frame.
int FrameLogm(int N, int depth) {
  if (depth == 1) return std::bit_width(static_cast<unsigned>(N)) - 1;
  switch (N) {
    case 4096: return 12;
    case 2048: return 11;
    case 1024: return 10;
    default: return 9;
  }
}

template <typename T>
void Release(std::vector<T>& buffer) {
  // Swapping with an empty temporary gives up the capacity too, which clear() would keep.
  std::vector<T>().swap(buffer);
}


}  // namespace

int IsZeroBlock(const int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) {
    if (samples[i] != 0) return 0;
  }
  return 1;
}

// Reads samples[0] unconditionally, so n must be at least 1. An all-zero run also returns 0, so
// callers test for zero first.
int16_t ConstantBlockValue(const int16_t* samples, int n) {
  for (int i = 1; i < n; ++i) {
    if (samples[i] != samples[0]) return 0;
  }
  return samples[0];
}

void BlockPlanner::Prepare(int N, int depth) {
  if (N == preparedN_ && depth == preparedDepth_) return;
  const int L = FrameLogm(N, depth);
  for (int p = 0; p < kPositionCount; ++p) {
    Position& position = positions_[p];
    position.start = kGeometry[p].firstQuarter * (N / 4);
    position.length = kGeometry[p].quarters * (N / 4);
    // Halves lose 1 and quarters lose 2: with L = 12, a quarter has 4 / 1 = 4, two trailing zeros,
    // and so logm 10.
    position.logm = L - std::countr_zero(4u / kGeometry[p].quarters);
    // WritePlan copies these vectors from begin to end, so a size left over from a longer frame
    // would overrun the position's part of the plan.
    Release(position.TK);
    Release(position.CB);
    // At depth 1 the frame is quantised straight into the plan.
    if (depth > 1 && Exists(p, depth)) {
      Grow(position.TK, position.length, "TK");
      Grow(position.CB, position.length / kBandSize, "CB");
    }
  }
  Release(Temp_);
  Grow(Temp_, N, "Temp");
  preparedN_ = N;
  preparedDepth_ = depth;
}

// Tests the smallest pieces of the depth and derives the larger positions.
void BlockPlanner::ClassifyPositions(int N, int depth, const int16_t* samples) {
  // The piece is the shortest position of the depth, so every larger position is a whole number of
  // pieces and each sample is tested in one piece only.
  const int pieceQuarters = depth == 3 ? 1 : depth == 2 ? 2 : 4;
  const int pieceLength = pieceQuarters * (N / 4);
  bool pieceZero[4];
  int16_t pieceValue[4];
  for (int q = 0; q < 4 / pieceQuarters; ++q) {
    const int16_t* piece = samples + q * pieceLength;
    pieceZero[q] = IsZeroBlock(piece, pieceLength) != 0;
    pieceValue[q] = pieceZero[q] ? 0 : ConstantBlockValue(piece, pieceLength);
  }
  for (int p = 0; p < kPositionCount; ++p) {
    if (!Exists(p, depth)) continue;
    // The second half covers pieces 2 and 3 at depth 3, but only piece 1 at depth 2.
    const int first = kGeometry[p].firstQuarter / pieceQuarters;
    const int end = first + kGeometry[p].quarters / pieceQuarters;
    bool zero = true;
    // Pieces valued 5, 5 make a constant position; 5, 7 or a zero piece beside a 5 make a
    // transform one.
    bool constant = pieceValue[first] != 0;
    for (int q = first; q < end; ++q) {
      zero = zero && pieceZero[q];
      constant = constant && pieceValue[q] == pieceValue[first];
    }
    positions_[p].zero = zero;
    positions_[p].value = constant ? pieceValue[first] : 0;
  }
}

PlannedRecord BlockPlanner::Position::Record() const {
  PlannedRecord record;
  record.kind = zero ? kZeroRecord : value != 0 ? kConstantRecord : kTransformRecord;
  record.logm = logm;
  record.value = value;
  return record;
}

int32_t BlockPlanner::PlanWholeFrame(const int16_t* samples, ChannelPlan& plan) {
  const Position& frame = positions_[kF];
  int32_t cost = kZeroCost;
  if (frame.IsTransform()) {
    // QuantiseBlock transforms Temp_ in place, so the samples are copied and stay untouched.
    for (int i = 0; i < frame.length; ++i) Temp_[i] = samples[i];
    cost = QuantiseBlock(Temp_.data(), plan.TK.data(), frame.logm, plan.CB.data(), dct_);
  } else if (frame.value != 0) {
    cost = kConstantCost;
  }
  plan.count = 1;
  plan.records[0] = frame.Record();
  return cost;
}

// Leaves a cost in every position of the depth, and TK and CB in the transform ones. Temp_ is
// refilled for each, since the previous transform overwrote it.
void BlockPlanner::EvaluatePositions(int depth, const int16_t* samples) {
  for (int p = 0; p < kPositionCount; ++p) {
    if (!Exists(p, depth)) continue;
    Position& position = positions_[p];
    if (position.zero) {
      position.cost = kZeroCost;
    } else if (position.value != 0) {
      position.cost = kConstantCost;
    } else {
      // Converting from the samples gives the same doubles as copying a
      // converted frame, without keeping one.
      const int16_t* source = samples + position.start;
      for (int i = 0; i < position.length; ++i) Temp_[i] = source[i];
      position.cost = QuantiseBlock(Temp_.data(), position.TK.data(), position.logm, position.CB.data(), dct_);
    }
  }
}

int32_t BlockPlanner::PartitionCost(int partition) const {
  int32_t total = 0;
  for (int j = 0; j < kPartitions[partition].count; ++j) total += positions_[kPartitions[partition].positions[j]].cost;
  return total;
}

int BlockPlanner::ChoosePartition(int depth) const {
  int best = 0;
  int32_t bestCost = PartitionCost(0);
  // The whole frame is the starting best, and only a strictly lower cost replaces it. A constant
  // frame costs 24 whole and 48 as two halves, so it stays whole.
  for (int partition = 1; partition < kPartitionsAtDepth[depth]; ++partition) {
    const int32_t cost = PartitionCost(partition);
    if (cost < bestCost) {
      best = partition;
      bestCost = cost;
    }
  }
  return best;
}

void BlockPlanner::WritePlan(int partition, ChannelPlan& plan) const {
  plan.count = kPartitions[partition].count;
  for (int j = 0; j < kPartitions[partition].count; ++j) {
    const Position& position = positions_[kPartitions[partition].positions[j]];
    plan.records[j] = position.Record();
    if (!position.IsTransform()) continue;  // its plan entries stay as they were
    std::copy(position.TK.begin(), position.TK.end(), plan.TK.begin() + position.start);
    // CB holds one entry per band, so the sample offset is divided by kBandSize.
    std::copy(position.CB.begin(), position.CB.end(), plan.CB.begin() + position.start / kBandSize);
  }
}

// The depth must be 1 to 3, as it indexes kPartitionsAtDepth.
int32_t BlockPlanner::PlanFrame(int N, int depth, const int16_t* samples, ChannelPlan& plan) {
  Prepare(N, depth);
  plan.Reserve(N);
  plan.lag = kNoLag;
  ClassifyPositions(N, depth, samples);
  // Must come before EvaluatePositions, because Prepare gives positions no TK or CB at depth 1.
  if (depth == 1) return PlanWholeFrame(samples, plan);
  EvaluatePositions(depth, samples);
  const int partition = ChoosePartition(depth);
  WritePlan(partition, plan);
  return PartitionCost(partition);
}

}  // namespace zevo
