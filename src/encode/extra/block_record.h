// One candidate sub-block's record as -e's search holds it, and how far the
// search has taken it. A transform record passes the stages in order, each
// stage's unit saying what it takes and leaves:
//   Quick -> Estimated -> Refined -> (Moved ->) Final
//   EstimateStage::Quick, EstimateStage::EstimateSearch, RefineStage,
//   StepsStage (inside PolishStage), ConfirmStage, PolishStage.
// Zero and constant records are Final from the start: nothing of them is
// searched.
#pragma once

#include <cstdint>
#include <vector>

#include "format/format.h"

namespace zevo {

enum class RecordStage : uint8_t {
  // Plain rounding with the default's band codes (TK, CB); bytes estimated
  // from the quotients' rounding errors; no residual yet.
  Quick,
  // As Quick, and searchEstimate says what the refine stage is likely to
  // make of it.
  Estimated,
  // Coded exactly and searched at the refine prices: TK, CB, residual,
  // bytes and reconstruction are the record's own.
  Refined,
  // Changed by the steps from a moved rounding: residual and bytes are
  // those of the summed basis functions, reconstruction is of an earlier
  // exact state; ConfirmStage makes it exact.
  Moved,
  // Exact and polished, or a zero or constant record.
  Final,
};

struct BlockRecord {
  RecordKind kind = kZeroRecord;  // zero, constant or transform
  int logm = 0;
  int16_t value = 0;  // of a constant record
  RecordStage stage = RecordStage::Final;
  int32_t bytes = 0;           // without a lag byte; an estimate before Refined
  int32_t searchEstimate = 0;  // of an Estimated record: its likely size once refined
  // A transform record's values, residual (from Refined on) and model.
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;
  bool adaptive = true;
  // TK's reconstruction before rounding, which the polish starts from.
  std::vector<double> reconstruction;
  // The samples' transform over the quantisation step, which every search
  // of the record starts from, and the residual variance that plain
  // rounding of them gives, which prices those searches.
  std::vector<double> quotients;
  double plainVariance = 0;

  // Its size is exact (it was coded).
  bool Coded() const { return stage >= RecordStage::Refined; }
  // Its size in a frame whose transform records carry lagBytes, as the cut
  // search expects it to end: exact once coded, else the smaller of the
  // quick size and the estimate of its search.
  int32_t ExpectedBytes(int lagBytes) const {
    const int32_t lag = kind == kTransformRecord ? lagBytes : 0;
    if (Coded() || stage == RecordStage::Quick) return bytes + lag;
    return (searchEstimate < bytes ? searchEstimate : bytes) + lag;
  }
};

}  // namespace zevo
