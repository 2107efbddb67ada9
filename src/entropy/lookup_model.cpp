#include "entropy/lookup_model.h"

#include <algorithm>
#include <array>

namespace zevo {

LookupModel::LookupModel(const SymbolModel& model)
    : symbolCount_(static_cast<int>(model.Frequency().size())), cells_(static_cast<size_t>(kRows) * kColumns, kSearch) {
  const std::span<const int16_t> cum = model.CumFrequency();
  cum_.Reset(symbolCount_ + 2);
  std::copy(cum.begin(), cum.end(), cum_.Data());
  if (symbolCount_ >= kSearch) return;
  for (int row = 0; row < kRows; ++row) FillRow(row);
}

// For each cell of the row: the symbol at its largest offset and smallest
// range, and at its smallest offset and largest range.
void LookupModel::FillRow(int row) {
  const int n = symbolCount_;
  const int16_t* cum = cum_.Data();
  const int64_t total = cum[0];
  const int64_t smallest = std::max(row << kRangeShift, 1);
  const int64_t largest = std::min<int64_t>(smallest + (1 << kRangeShift) - 1, 0x10000);
  // The bounds at either range, falling with i.
  std::array<int64_t, kSearch> atSmallest, atLargest;
  for (int i = 1; i < n; ++i) {
    atSmallest[i] = smallest * cum[i] / total;
    atLargest[i] = largest * cum[i] / total;
  }
  int fewest = n - 1, most = n - 1;  // symbols: the bounds above the offset
  for (int column = 0; column < kColumns; ++column) {
    const int64_t first = int64_t{column} << kOffsetShift;
    const int64_t last = first + (1 << kOffsetShift) - 1;
    while (fewest > 0 && atSmallest[fewest] <= last) --fewest;
    while (most > 0 && atLargest[most] <= first) --most;
    if (most - fewest <= 1) cells_[static_cast<size_t>(row) * kColumns + column] = static_cast<uint8_t>(fewest);
  }
}

}  // namespace zevo
