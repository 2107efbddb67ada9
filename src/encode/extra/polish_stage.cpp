/*
 * Polishes a Refined record in place, and its runner-up too when that is close, each by
 * PolishFrom, which saves the start for the confirmation.
 */
#include "encode/extra/polish_stage.h"

#include "encode/extra/tuning.h"

namespace zevo {

void PolishStage::Run(const int16_t* samples, BlockRecord& record) {
  if (record.stage != RecordStage::Refined) return;
  prices_.Run(samples, tuning::kPolishPriceScales, record, &runnerUp_);
  // Compared before PolishFrom can change record.bytes; without a runner-up, its INT32_MAX bytes
  // fail the test.
  const bool close = runnerUp_.bytes <= record.bytes + record.bytes / tuning::kRunnerUpMargin;
  PolishFrom(samples, record);
  if (!close) return;
  PolishFrom(samples, runnerUp_);
  if (runnerUp_.bytes < record.bytes) record = runnerUp_;
}

void PolishStage::PolishFrom(const int16_t* samples, BlockRecord& record) {
  start_ = record;
  steps_.Run(samples, record);
  if (record.stage == RecordStage::Moved) confirm_.Run(samples, start_, record);
  record.stage = RecordStage::Final;
}

}  // namespace zevo
