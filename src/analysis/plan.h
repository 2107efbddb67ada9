// Adaptive block-length planning: cuts a frame of one channel into zero,
// constant and transform sub-blocks by their estimated cost in bits.
#pragma once

#include <cstdint>
#include <vector>

#include "transform/dct.h"

namespace zevo {

struct BlockPlan {
  int16_t subBlockCount = 0;
  int16_t logm[4] = {};
  int16_t isZero[4] = {};
  int16_t constantValue[4] = {};
  // Frame-sized: a transform sub-block starting at sample s owns TK[s..]
  // and CB[s/32..]. Entries of zero and constant sub-blocks are left alone.
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;

  bool IsTransform(int i) const { return isZero[i] == 0 && constantValue[i] == 0; }
};

int IsZeroBlock(const int16_t* samples, int n);
// The first sample when all n are equal, else 0.
int16_t ConstantBlockValue(const int16_t* samples, int n);

// Owns the planner's working storage, made once and remade only when N or
// the depth changes.
class BlockPlanner {
 public:
  // N samples of one channel at depth 1..3; fills plan, returns its cost.
  int32_t PlanFrame(int N, int depth, const int16_t* samples, BlockPlan& plan);

 private:
  struct Position {
    int start = 0;
    int length = 0;
    int logm = 0;
    bool zero = false;
    int16_t value = 0;
    int32_t cost = 0;
    std::vector<int32_t> TK;
    std::vector<int8_t> CB;
  };
  void Prepare(int N, int depth);

  int preparedN_ = 0;
  int preparedDepth_ = 0;
  std::vector<Position> positions_;
  std::vector<double> AWd_;
  std::vector<double> Temp_;
  DctWorkspace dct_;
};

}  // namespace zevo
