#include "analysis/frame_search.h"

#include <algorithm>
#include <bit>

namespace zevo {

namespace {

constexpr int kMinLogm = 7;
constexpr int kMaxLengths = 4;
constexpr int32_t kNoCut = INT32_MAX / 4;  // three of them still add up
// A candidate whose search would put it in the best cut if it shrank by a
// twenty-fifth more than expected gets its search estimated (see
// EstimateContenders).
constexpr int kContenderMargin = 25;

int32_t RecordBytes(const BlockRecord& record, int lagBytes) {
  return record.bytes + (record.kind == BlockKind::Transform ? lagBytes : 0);
}

}  // namespace

bool InSomeCut(int cells, int maxRecords, int start, int span) {
  return std::popcount(static_cast<unsigned>(start)) + 1 + std::popcount(static_cast<unsigned>(cells - start - span)) <=
         maxRecords;
}

int32_t FrameSearcher::Shrink::Expected(const BlockRecord& record, int lagBytes) const {
  if (record.refined) return RecordBytes(record, lagBytes);
  if (record.searchEstimate > 0) return std::min(record.bytes, record.searchEstimate) + lagBytes;
  return static_cast<int32_t>(record.bytes * searched / quick) + (record.kind == BlockKind::Transform ? lagBytes : 0);
}

BlockRecord& FrameSearcher::Candidate(int lengthIndex, int startIndex) {
  return candidates_[static_cast<size_t>(lengthIndex) * kMaxCells + startIndex];
}

FramePlan FrameSearcher::Search(const int16_t* samples, int N, int maxRecords, int lagBytes) {
  QuickSearch(samples, N, maxRecords, lagBytes);
  return Refine(samples, lagBytes);
}

FramePlan FrameSearcher::QuickSearch(const int16_t* samples, int N, int maxRecords, int lagBytes) {
  const int logN = std::bit_width(static_cast<unsigned>(N)) - 1;
  // Tilings of N by at most maxRecords powers of two use lengths of at
  // least N / 2^(maxRecords - 1), all starting on multiples of the smallest;
  // a sub-block that is in none of them is neither coded nor cut.
  grid_ = {std::max(kMinLogm, logN - (maxRecords == 4 ? 3 : maxRecords == 2 ? 1 : 0)), logN, maxRecords};
  candidates_.resize(kMaxLengths * kMaxCells + 1);
  for (int l = 0; l < grid_.Lengths(); ++l) {
    for (int c = 0; c + (1 << l) <= grid_.Cells(); ++c) {
      if (grid_.Usable(l, c)) {
        QuickBlock(samples + (c << grid_.cellLogm), grid_.cellLogm + l, false, Candidate(l, c), scratch_);
      }
    }
  }
  shrink_ = {};
  return BestCut(lagBytes);
}

FramePlan FrameSearcher::Refine(const int16_t* samples, int lagBytes) {
  // The search is slow and lowers a record's size, never raises it: it is
  // spent on the records of the best cut until that cut holds searched
  // records only.
  // The whole frame as one record shrinks most in the search (it has the
  // most to move), more than the frame's other records suggest, so its
  // search is estimated first; then the search of every record that the
  // frame's shrink may misjudge enough to matter.
  EstimateSearch(Candidate(grid_.Lengths() - 1, 0), scratch_);
  EstimateContenders(lagBytes);
  FramePlan plan;
  for (bool searched = true; searched;) {
    plan = BestCut(lagBytes);
    searched = false;
    for (int i = 0, start = 0; i < plan.recordCount; start += 1 << plan.records[i++]->logm) {
      if (plan.records[i]->refined) continue;
      RefineBlock(samples + start, *cut_[i], scratch_);
      shrink_.searched += cut_[i]->bytes;
      shrink_.quick += cut_[i]->quickBytes;
      searched = true;
    }
  }
  bool anyTransform = false;
  for (int i = 0; i < plan.recordCount; ++i) anyTransform = anyTransform || plan.records[i]->kind == BlockKind::Transform;
  if (lagBytes > 0 && !anyTransform) {
    // Only a transform record can carry the lag: the first becomes one.
    BlockRecord& forced = candidates_.back();
    QuickBlock(samples, plan.records[0]->logm, true, forced, scratch_);
    RefineBlock(samples, forced, scratch_);
    plan.bytes += RecordBytes(forced, lagBytes) - plan.records[0]->bytes;
    plan.records[0] = cut_[0] = &forced;
  }
  return plan;
}

void FrameSearcher::Polish(const int16_t* samples, int lagBytes, FramePlan& plan) {
  plan.bytes = 0;
  for (int i = 0, start = 0; i < plan.recordCount; start += 1 << plan.records[i++]->logm) {
    PolishBlock(samples + start, *cut_[i], scratch_);
    plan.bytes += RecordBytes(*cut_[i], lagBytes);
  }
}

void FrameSearcher::FillCutTable(bool before, int lagBytes, CutTable& table) {
  const int cells = grid_.Cells(), lengths = grid_.Lengths(), maxRecords = grid_.maxRecords;
  for (int r = 0; r <= maxRecords; ++r) table.bytes[before ? 0 : cells][r] = 0;
  for (int i = 0; i < cells; ++i) {
    const int c = before ? i + 1 : cells - 1 - i;
    table.bytes[c][0] = kNoCut;
    for (int r = 1; r <= maxRecords; ++r) {
      table.bytes[c][r] = kNoCut;
      table.pick[c][r] = -1;
      // Longer sub-blocks first, so ties keep the fewer records.
      for (int l = lengths - 1; l >= 0; --l) {
        const int span = 1 << l;
        const int start = before ? c - span : c, rest = before ? c - span : c + span;
        if (start < 0 || start + span > cells || table.bytes[rest][r - 1] >= kNoCut || !grid_.Usable(l, start)) {
          continue;
        }
        const int32_t total = shrink_.Expected(Candidate(l, start), lagBytes) + table.bytes[rest][r - 1];
        if (total < table.bytes[c][r]) {
          table.bytes[c][r] = total;
          table.pick[c][r] = static_cast<int8_t>(l);
        }
      }
    }
  }
}

FramePlan FrameSearcher::BestCut(int lagBytes) {
  CutTable& after = cutTables_[0];
  FillCutTable(false, lagBytes, after);
  FramePlan plan;
  plan.bytes = after.bytes[0][grid_.maxRecords];
  for (int c = 0, r = grid_.maxRecords; c < grid_.Cells(); --r) {
    const int l = after.pick[c][r];
    cut_[plan.recordCount] = &Candidate(l, c);
    plan.records[plan.recordCount] = cut_[plan.recordCount];
    ++plan.recordCount;
    c += 1 << l;
  }
  return plan;
}

void FrameSearcher::EstimateContenders(int lagBytes) {
  CutTable& after = cutTables_[0];
  CutTable& before = cutTables_[1];
  FillCutTable(false, lagBytes, after);
  FillCutTable(true, lagBytes, before);
  const int cells = grid_.Cells(), maxRecords = grid_.maxRecords;
  const int32_t fewest = after.bytes[0][maxRecords];
  for (int l = 0; l < grid_.Lengths(); ++l) {
    for (int c = 0; c + (1 << l) <= cells; ++c) {
      BlockRecord& candidate = Candidate(l, c);
      if (!grid_.Usable(l, c) || candidate.refined || candidate.kind != BlockKind::Transform ||
          candidate.searchEstimate > 0) {
        continue;
      }
      const int32_t optimistic = static_cast<int32_t>(
          int64_t{shrink_.Expected(candidate, lagBytes)} * (kContenderMargin - 1) / kContenderMargin);
      for (int r = 0; r < maxRecords; ++r) {
        const int32_t head = before.bytes[c][r], tail = after.bytes[c + (1 << l)][maxRecords - 1 - r];
        if (head < kNoCut && tail < kNoCut && head + optimistic + tail < fewest) {
          EstimateSearch(candidate, scratch_);
          break;
        }
      }
    }
  }
}

}  // namespace zevo
