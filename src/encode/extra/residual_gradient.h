// Which single coefficient steps the residual's code length favours. A step
// of one quantised coefficient moves the reconstruction by its basis
// function, and the residual changes only where a sample lies close enough
// to a rounding boundary to cross it. Weighting each such sample with the
// bits its crossing saves or costs in the residual section (the cheaper
// model, exactly), and correlating the weights with every basis function at
// once (one forward transform), gives every step's first-order gain, from
// which the coefficient bits it costs under its band's code are taken:
// plain rounding leaves the residual bell-shaped, and these steps trim its
// costly tails. The ranking only guides; the caller confirms.
// IEEE basic operations and integer logarithms only, so the ranking is the
// same on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "common/cpu.h"
#include "encode/extra/residual_cost.h"
#include "transform/dct.h"

namespace zevo {

struct CoefficientStep {
  int index;       // into TK
  int32_t change;  // +1 or -1
};

// The record of 2^logm samples as it stands: its reconstruction before
// rounding, its residual with their histogram (coded with the cheaper
// model), its TK and CB and the quotients TK was rounded from.
struct RecordState {
  int logm;
  const double* reconstruction;
  const int16_t* residual;
  const ResidualHistogram* histogram;
  const int32_t* TK;
  const int8_t* CB;
  const double* quotients;
};

// Working storage kept from record to record.
struct StepRankScratch {
  std::vector<double> weights;
  std::vector<double> gains;  // of the steps ranked so far
  std::vector<int> gaining;   // the indices whose steps gain, ascending
};

// Fills steps with at most most steps of predicted gain, the largest gain
// first (ties: the lower index), each toward the other integer neighbour of
// its quotient (most >= 1). Returns their number.
int RankCoefficientSteps(const RecordState& record, int most, StepRankScratch& scratch, DctWorkspace& dct,
                         CoefficientStep* steps);
// Its copies for each processor level (common/cpu.h), which
// RankCoefficientSteps chooses among; tests run each.
using RankCoefficientStepsFunction = decltype(&RankCoefficientSteps);
const CpuCopies<RankCoefficientStepsFunction>& RankCoefficientStepsCopies();

}  // namespace zevo
