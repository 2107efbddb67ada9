// What one channel's frame is coded as: one to four records in sample
// order, with everything their bytes are made of. Both frame coders fill
// one (the default's planner, -e's search) and write it with the one
// record writer (frame_encoder.h, WriteChannelPlan).
#pragma once

#include <cstdint>
#include <vector>

#include "format/format.h"

namespace zevo {

// A transform record's residual model: the default encoder's rule (the
// fixed model for a dense residual of magnitude 3 up, from its nonzero
// count), or the model a search chose.
enum class ResidualModel : uint8_t { DefaultRule, Adaptive, Fixed };

struct PlannedRecord {
  RecordKind kind = kZeroRecord;  // zero, constant or transform (predicted when the plan has a lag)
  int logm = 0;                   // 2^logm samples
  int16_t value = 0;              // of a constant record
  ResidualModel model = ResidualModel::DefaultRule;  // of a transform record
  int nonzero = 0;                // of a transform record under the default rule: its nonzero residuals

  bool IsTransform() const { return kind == kTransformRecord; }
};

struct ChannelPlan {
  int count = 0;  // records, 1..4
  PlannedRecord records[4];
  int lag = kNoLag;  // carried by every transform record: channel 2 coded as its difference from channel 1
  // Frame-sized: a transform record starting at sample s owns TK[s..],
  // CB[s / kBandSize..] and residual[s..]. Entries of zero and constant
  // records are left alone.
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;

  // Storage for frames of up to N samples (kept, not shrunk).
  void Reserve(int N);
  bool HasTransform() const;
};

}  // namespace zevo
