// The polish's corrections of a record against its exact size, where the
// prices misjudged it: each band that plain rounding leaves within
// tuning::kZeroTrialLimit tried as all zero, from the highest band down,
// then single coefficient steps that the residual's code length favours
// (residual_gradient.h), ranked anew each pass; each change kept when the
// record shrinks. A trial that moves few values is priced first from the
// moved rounding (moved_rounding.h); when that price is certain, a change
// it finds smaller is kept without an inverse transform, and the record
// becomes Moved, for ConfirmStage to make exact.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/extra/block_record.h"
#include "encode/extra/coefficient_delta.h"
#include "encode/extra/exact_trial.h"
#include "encode/extra/moved_rounding.h"
#include "encode/extra/residual_cost.h"
#include "encode/extra/residual_gradient.h"
#include "transform/dct.h"

namespace zevo {

class StepsStage {
 public:
  // record: a Refined transform record of the samples. Leaves it Refined
  // (every change kept was reconstructed exactly) or Moved; never larger.
  void Run(const int16_t* samples, BlockRecord& record);

 private:
  // The record as the trials stand: its bits, residual histogram and
  // length in 1/65536 bits.
  struct Standing {
    int32_t bits;
    ResidualHistogram histogram;
    int64_t fine;
  };
  bool TrySteps(const int16_t* samples, const CoefficientStep* steps, int count, Standing& p, BlockRecord& record);
  bool KeepMoved(const ResidualHistogram& moved, int32_t bits, const CoefficientDelta& delta,
                 const CoefficientStep* steps, int count, Standing& p, BlockRecord& record);
  void ZeroBands(const int16_t* samples, Standing& p, BlockRecord& record);
  void StepCoefficients(const int16_t* samples, Standing& p, BlockRecord& record);

  // The record's values with a trial's changes; as the record's between
  // trials.
  std::vector<int32_t> TK_;
  std::vector<int8_t> CB_;
  std::vector<int8_t> savedCodes_;  // of the bands a trial changes
  MovedRounding moved_;             // the record's reconstruction as the kept changes moved it
  ExactTrial trial_;
  StepRankScratch rank_;
  DctWorkspace dct_;  // the ranking's
};

}  // namespace zevo
