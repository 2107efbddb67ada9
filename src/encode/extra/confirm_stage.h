// The exact confirmation of a record that the steps kept from a moved
// rounding: reconstructed as the decoder will, it must have the residual
// the moved rounding gave it, as MovedRounding's tolerance ensures. Should
// the two still disagree, the exact record is kept when it is no larger
// than the fallback (the record before the polish), else the fallback.
#pragma once

#include <cstdint>

#include "encode/extra/block_record.h"
#include "encode/extra/exact_trial.h"

namespace zevo {

class ConfirmStage {
 public:
  // record: Moved, of the samples. Leaves it exact, its reconstruction the
  // exact one: the record itself when its residual was right, else the
  // exact record of its values or fallback, whichever is no larger (the
  // exact one on a tie). The stage is left to the caller.
  void Run(const int16_t* samples, const BlockRecord& fallback, BlockRecord& record);

 private:
  ExactTrial trial_;
};

}  // namespace zevo
