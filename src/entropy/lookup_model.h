// A fixed model prepared for decoding. The decoder's symbol is the number
// of bounds floor(range * cum[i] / total), i >= 1, above its offset
// (value - low); it falls as the offset grows and rises with the range. So
// over a cell of states (range and offset cut to their leading bits) it
// lies between its values at two corners, and for most cells those differ
// by at most one: a table gives the smaller one, and one bound decides.
// The other cells take the model's full search. Either way the symbol is
// exactly the search's.
#pragma once

#include <cstdint>
#include <vector>

#include "entropy/ac.h"
#include "entropy/count_groups.h"

namespace zevo {

class LookupModel {
 public:
  // The counts of a fixed model (any alphabet; up to 255 symbols use the
  // table).
  explicit LookupModel(const SymbolModel& model);

 private:
  friend struct CoderLoops;

  static constexpr int kRangeShift = 10;
  static constexpr int kOffsetShift = 8;
  static constexpr int kColumns = 0x10000 >> kOffsetShift;   // offset < range <= 2^16
  static constexpr int kRows = (0x10000 >> kRangeShift) + 1;  // range = 2^16 included
  // A cell whose states take the full search.
  static constexpr uint8_t kSearch = 0xFF;

  static int Cell(uint32_t range, uint32_t offset) {
    return static_cast<int>(((range >> kRangeShift) * kColumns) | (offset >> kOffsetShift));
  }
  void FillRow(int row);

  int symbolCount_;
  CountGroups cum_;             // the model's cumulative counts, and 0 at n + 1 for the bound above the last symbol's
  std::vector<uint8_t> cells_;  // kRows x kColumns: the smaller symbol, or kSearch
};

}  // namespace zevo
