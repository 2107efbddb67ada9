// The smallest cut of one channel's frame into one to maxRecords records of
// power-of-two lengths from 128: dynamic programming over a grid of start
// positions, every candidate sub-block priced by an estimate of what the
// search will make of it, and the records of the best cut searched until
// it holds searched records only.
// The cut's records can then be polished, the slowest search of all, which
// the caller spends on the cuts worth it.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/extra/block_search.h"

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
  // visit(lengthIndex, startIndex) for every candidate of the grid.
  template <typename Visit>
  void ForEachCandidate(Visit visit) const {
    for (int l = 0; l < grid_.Lengths(); ++l) {
      for (int c = 0; c + (1 << l) <= grid_.Cells(); ++c) {
        if (grid_.Usable(l, c)) visit(l, c);
      }
    }
  }
  // The cut with the fewest bytes over the candidates as they stand; its
  // records are also left in cut_.
  FramePlan BestCut(int lagBytes);
  // A plan that must carry a lag but holds no transform record gets one
  // in place of its first record: quick, or also searched.
  void CarryLag(const int16_t* samples, int lagBytes, bool refine, FramePlan& plan);

  Grid grid_{};  // of the last QuickSearch
  // Every candidate, then the forced transform record; the plans point
  // here, and swapping two searchers keeps them valid.
  std::vector<BlockRecord> candidates_;
  BlockRecord* cut_[4] = {};
  BlockSearchScratch scratch_;
};

}  // namespace zevo
