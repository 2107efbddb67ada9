// The smallest cut of one channel's frame into one to maxRecords records of
// power-of-two lengths from 128: dynamic programming over a grid of start
// positions, every candidate sub-block priced by its quick record (whose
// size is estimated) and the records of the best cut searched until it
// holds searched records only.
// The cut's records can then be polished, the slowest search of all, which
// the caller spends on the cuts worth it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/block_search.h"

namespace zevo {

// Whether a sub-block of span cells starting at cell start is part of some
// cut of cells cells into at most maxRecords power-of-two spans: the cells
// before and after it need at least as many records as the ones in the
// binary form of their numbers.
bool InSomeCut(int cells, int maxRecords, int start, int span);

struct FramePlan {
  int recordCount = 0;
  const BlockRecord* records[4] = {};  // in sample order; owned by the searcher
  int32_t bytes = 0;                   // all records, lag bytes included
};

class FrameSearcher {
 public:
  // N samples, maxRecords 1, 2 or 4. lagBytes: 1 when every transform
  // record carries a lag byte; such a plan then has at least one.
  FramePlan Search(const int16_t* samples, int N, int maxRecords, int lagBytes);
  // Search in two halves: the quick record of every candidate and the cut
  // of fewest bytes among them, which is a cheap guess of what the
  // search will find; then the search from there, for the same samples.
  FramePlan QuickSearch(const int16_t* samples, int N, int maxRecords, int lagBytes);
  FramePlan Refine(const int16_t* samples, int lagBytes);
  // Polishes the records of the plan Search or Refine returned last, for
  // the same samples, and updates its bytes.
  void Polish(const int16_t* samples, int lagBytes, FramePlan& plan);

 private:
  static constexpr int kMaxCells = 8;  // grid cells per frame
  // Candidate sub-blocks start on multiples of 2^cellLogm samples and are
  // 2^l cells long.
  struct Grid {
    int cellLogm, logN, maxRecords;
    int Cells() const { return 1 << (logN - cellLogm); }
    int Lengths() const { return logN - cellLogm + 1; }
    bool Usable(int lengthIndex, int startIndex) const {
      return InSomeCut(Cells(), maxRecords, startIndex, 1 << lengthIndex);
    }
  };
  BlockRecord& Candidate(int lengthIndex, int startIndex);
  // The fewest expected bytes of the cells from c to the end (or, before,
  // of the cells before c) in at most r records, and the length index of
  // the first (or last) of them.
  struct CutTable {
    int32_t bytes[kMaxCells + 1][5];
    int8_t pick[kMaxCells + 1][5];
  };
  void FillCutTable(bool before, int lagBytes, CutTable& table);
  // The cut with the fewest bytes over the candidates as they stand; its
  // records are also left in cut_.
  FramePlan BestCut(int lagBytes);
  // The expected shrink misjudges some records by more than it misjudges
  // the frame: those that could join the best cut get their search
  // estimated.
  void EstimateContenders(int lagBytes);

  Grid grid_{};  // of the last QuickSearch
  // Every candidate, then the forced transform record; the plans point
  // here, and swapping two searchers keeps them valid.
  std::vector<BlockRecord> candidates_;
  BlockRecord* cut_[4] = {};
  CutTable cutTables_[2];
  // What the search is likely to make of a record not searched yet: its
  // estimated search (when made), else its quick size shrunk as much as
  // the searched records of the frame shrank.
  struct Shrink {
    int64_t searched = 1, quick = 1;
    int32_t Expected(const BlockRecord& record, int lagBytes) const;
  } shrink_;
  BlockSearchScratch scratch_;
};

}  // namespace zevo
