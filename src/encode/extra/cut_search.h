// The smallest cut of one channel's frame into one to maxRecords records of
// power-of-two lengths from 128: dynamic programming over a grid of start
// positions, every candidate sub-block priced by what the search is
// expected to make of it (BlockRecord::ExpectedBytes), and the records of
// the best cut refined until it holds refined records only. The cut's
// records can then be polished, the slowest search of all, which the
// caller spends on the cuts worth it (extra_search.h).
//
// A CutSearch owns everything of its frame: the samples, the candidates'
// records and the cut (by candidate, not by address), so that two of them
// can be swapped whole. The stages' workspaces are the caller's, shared by
// its cut searches.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/channel_plan.h"
#include "encode/extra/block_record.h"
#include "encode/extra/estimate_stage.h"
#include "encode/extra/polish_stage.h"
#include "encode/extra/refine_stage.h"

namespace zevo {

// Whether a sub-block of span cells starting at cell start is part of some
// cut of cells cells into at most maxRecords power-of-two spans: the cells
// before and after it need at least as many records as the ones in the
// binary form of their numbers.
bool InSomeCut(int cells, int maxRecords, int start, int span);

// The stages of a sub-block's search, each with its workspace.
struct RecordStages {
  EstimateStage estimate;
  RefineStage refine;
  PolishStage polish;
};

class CutSearch {
 public:
  // The frame's N samples (copied), cut into at most maxRecords (1, 2 or
  // 4) records by every candidate's quick record. lagBytes: 1 when every
  // transform record carries a lag byte; such a cut then holds at least
  // one. Returns the cut's estimated bytes.
  int32_t Quick(const int16_t* samples, int N, int maxRecords, int lagBytes, RecordStages& stages);
  // The quick cut's candidates' searches estimated, and the best cut's
  // records refined until it holds refined records only (once: a refined
  // or polished cut stays as it is). Returns its bytes.
  int32_t Refine(RecordStages& stages);
  // Quick, then Refine.
  int32_t Search(const int16_t* samples, int N, int maxRecords, int lagBytes, RecordStages& stages);
  // The cut refined, then its records polished (once). Returns its bytes.
  int32_t Polish(RecordStages& stages);
  // The cut's records into plan, each transform record carrying lag. The
  // cut must be refined or polished: a quick cut's records hold no
  // residual.
  void Plan(int lag, ChannelPlan& plan) const;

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
  // The cut: candidates (indices into candidates_) in sample order.
  struct Cut {
    int count = 0;
    int candidate[4] = {};
    int32_t bytes = 0;  // all records, lag bytes included
  };
  static int CandidateIndex(int lengthIndex, int startIndex);
  BlockRecord& Record(int i) { return candidates_[static_cast<size_t>(cut_.candidate[i])]; }
  const BlockRecord& Record(int i) const { return candidates_[static_cast<size_t>(cut_.candidate[i])]; }
  // visit(lengthIndex, startIndex) for every candidate of the grid.
  template <typename Visit>
  void ForEachCandidate(Visit visit) const {
    for (int l = 0; l < grid_.Lengths(); ++l) {
      for (int c = 0; c + (1 << l) <= grid_.Cells(); ++c) {
        if (grid_.Usable(l, c)) visit(l, c);
      }
    }
  }
  // The cut with the fewest expected bytes over the candidates as they stand.
  void BestCut();
  // A cut that must carry a lag but holds no transform record gets one in
  // place of its first record: quick, or also refined.
  void CarryLag(bool refine, RecordStages& stages);
  int32_t RecordBytes(const BlockRecord& record) const;

  enum class Stage { Empty, Quick, Refined, Polished };
  Stage stage_ = Stage::Empty;
  Grid grid_{};
  std::vector<int16_t> samples_;
  int lagBytes_ = 0;
  // Every candidate, then the forced transform record.
  std::vector<BlockRecord> candidates_;
  Cut cut_;
};

}  // namespace zevo
