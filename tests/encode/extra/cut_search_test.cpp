#include "encode/extra/cut_search.h"

#include <gtest/gtest.h>

#include <functional>

namespace zevo {
namespace {

// Every cut of the grid into at most maxRecords power-of-two spans, tried
// one by one: whether one of them holds the given sub-block.
bool SomeCutHolds(int cells, int maxRecords, int start, int span) {
  const std::function<bool(int, int, bool)> cut = [&](int at, int left, bool held) {
    if (at == cells) return held;
    for (int s = 1; s <= cells - at && left > 0; s *= 2) {
      if (cut(at + s, left - 1, held || (at == start && s == span))) return true;
    }
    return false;
  };
  return cut(0, maxRecords, false);
}

// The search skips the sub-blocks that no cut can hold (in a frame of eight
// cells and four records, the two cells from the fourth): exactly those.
TEST(CutSearch, SkipsExactlyTheSubBlocksOfNoCut) {
  int skipped = 0;
  for (const auto& [cells, maxRecords] : {std::pair{1, 1}, {2, 2}, {4, 4}, {8, 4}, {2, 4}, {4, 2}}) {
    for (int span = 1; span <= cells; span *= 2) {
      for (int start = 0; start + span <= cells; ++start) {
        const bool usable = InSomeCut(cells, maxRecords, start, span);
        EXPECT_EQ(usable, SomeCutHolds(cells, maxRecords, start, span))
            << cells << " cells, " << maxRecords << " records, start " << start << " span " << span;
        skipped += !usable;
      }
    }
  }
  EXPECT_GT(skipped, 0);
}

}  // namespace
}  // namespace zevo
