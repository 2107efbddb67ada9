// Adaptive block-length planning: cuts a frame of one channel into zero,
// constant and transform sub-blocks by their estimated cost in bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/channel_plan.h"
#include "transform/dct.h"

namespace zevo {

int IsZeroBlock(const int16_t* samples, int n);
// The first sample when all n are equal, else 0.
int16_t ConstantBlockValue(const int16_t* samples, int n);

// Owns the planner's working storage, made once and remade only when N or
// the depth changes.
class BlockPlanner {
 public:
  // N samples of one channel at depth 1..3; fills plan (records, TK and
  // CB, no lag; the residuals are left to compute for the records chosen),
  // returns its cost in bits.
  int32_t PlanFrame(int N, int depth, const int16_t* samples, ChannelPlan& plan);

 private:
  // A candidate sub-block: F, H0, M, H1, Q0..Q3.
  struct Position {
    int start = 0;
    int length = 0;
    int logm = 0;
    bool zero = false;
    int16_t value = 0;  // constant value, 0 when not constant
    int32_t cost = 0;
    std::vector<int32_t> TK;
    std::vector<int8_t> CB;

    bool IsTransform() const { return !zero && value == 0; }
    PlannedRecord Record() const;
  };
  void Prepare(int N, int depth);
  void ClassifyPositions(int N, int depth, const int16_t* samples);
  int32_t PlanWholeFrame(const int16_t* samples, ChannelPlan& plan);
  void EvaluatePositions(int depth, const int16_t* samples);
  int32_t PartitionCost(int partition) const;
  int ChoosePartition(int depth) const;
  void WritePlan(int partition, ChannelPlan& plan) const;

  int preparedN_ = 0;
  int preparedDepth_ = 0;
  std::array<Position, 8> positions_;
  // Each transform candidate's samples, converted here and transformed in place.
  std::vector<double> Temp_;
  DctWorkspace dct_;
};

}  // namespace zevo
