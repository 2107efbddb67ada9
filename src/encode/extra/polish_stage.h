// The last and slowest stage of -e's search of a sub-block, for the records
// of the cuts a frame keeps: the record searched at more prices
// (tuning::kPolishPriceScales), then corrected by the steps and, when they
// kept a moved rounding, confirmed; from the prices' runner-up too when it
// is within 1/tuning::kRunnerUpMargin of the smallest, the smaller polished
// record kept (from two starts the steps end further apart than the
// starts were).
#pragma once

#include "encode/extra/block_record.h"
#include "encode/extra/confirm_stage.h"
#include "encode/extra/price_search.h"
#include "encode/extra/steps_stage.h"

namespace zevo {

class PolishStage {
 public:
  // Refined -> Final, for the samples the record was made of; never larger.
  // A record of any other stage is left as it is.
  void Run(const int16_t* samples, BlockRecord& record);

 private:
  // The steps and the confirmation from one start (Refined -> Final).
  void PolishFrom(const int16_t* samples, BlockRecord& record);

  PriceSearch prices_;
  StepsStage steps_;
  ConfirmStage confirm_;
  // The second start; the start being polished, its fallback. (Copied, not
  // swapped: each record keeps vectors of its own length.)
  BlockRecord runnerUp_, start_;
};

}  // namespace zevo
