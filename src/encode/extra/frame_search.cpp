#include "encode/extra/frame_search.h"
#include "format/format.h"

#include <algorithm>
#include <bit>

namespace zevo {

namespace {

constexpr int kMaxCells = 8;  // grid cells per frame
constexpr int kMaxLengths = 4;

int32_t RecordBytes(const BlockRecord& record, int lagBytes) {
  return record.bytes + (record.kind == kTransformRecord ? lagBytes : 0);
}

// What the search will make of a candidate: its size once searched, else
// the estimate of its search when made, else its quick size. (Only
// transform records are left to search.)
int32_t ExpectedBytes(const BlockRecord& record, int lagBytes) {
  if (record.refined) return RecordBytes(record, lagBytes);
  return (record.searchEstimate > 0 ? std::min(record.bytes, record.searchEstimate) : record.bytes) + lagBytes;
}

}  // namespace

bool InSomeCut(int cells, int maxRecords, int start, int span) {
  return std::popcount(static_cast<unsigned>(start)) + 1 + std::popcount(static_cast<unsigned>(cells - start - span)) <=
         maxRecords;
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
  ForEachCandidate([&](int l, int c) {
    QuickBlock(samples + (c << grid_.cellLogm), grid_.cellLogm + l, false, Candidate(l, c), scratch_);
  });
  FramePlan plan = BestCut(lagBytes);
  CarryLag(samples, lagBytes, false, plan);
  return plan;
}

FramePlan FrameSearcher::Refine(const int16_t* samples, int lagBytes) {
  // The search is slow and lowers a record's size, never raises it: it is
  // spent on the records of the best cut until that cut holds searched
  // records only. What it will make of every candidate is estimated
  // first: how much it shrinks a record varies too much for the frame's
  // other records to tell (the whole frame's, with the most to move,
  // shrinks most).
  ForEachCandidate([&](int l, int c) { EstimateSearch(Candidate(l, c), scratch_); });
  FramePlan plan;
  for (bool searched = true; searched;) {
    plan = BestCut(lagBytes);
    searched = false;
    for (int i = 0, start = 0; i < plan.recordCount; start += 1 << plan.records[i++]->logm) {
      if (plan.records[i]->refined) continue;
      RefineBlock(samples + start, *cut_[i], scratch_);
      searched = true;
    }
  }
  CarryLag(samples, lagBytes, true, plan);
  return plan;
}

void FrameSearcher::CarryLag(const int16_t* samples, int lagBytes, bool refine, FramePlan& plan) {
  bool anyTransform = false;
  for (int i = 0; i < plan.recordCount; ++i) anyTransform = anyTransform || plan.records[i]->kind == kTransformRecord;
  if (lagBytes == 0 || anyTransform) return;
  // Only a transform record can carry the lag: the first becomes one.
  BlockRecord& forced = candidates_.back();
  QuickBlock(samples, plan.records[0]->logm, true, forced, scratch_);
  if (refine) RefineBlock(samples, forced, scratch_);
  plan.bytes += RecordBytes(forced, lagBytes) - plan.records[0]->bytes;
  plan.records[0] = cut_[0] = &forced;
}

void FrameSearcher::Polish(const int16_t* samples, int lagBytes, FramePlan& plan) {
  plan.bytes = 0;
  for (int i = 0, start = 0; i < plan.recordCount; start += 1 << plan.records[i++]->logm) {
    PolishBlock(samples + start, *cut_[i], scratch_);
    plan.bytes += RecordBytes(*cut_[i], lagBytes);
  }
}

FramePlan FrameSearcher::BestCut(int lagBytes) {
  const int cells = grid_.Cells(), lengths = grid_.Lengths(), maxRecords = grid_.maxRecords;
  // best[c][r]: the fewest bytes for cells c.. with at most r records.
  constexpr int32_t kNone = INT32_MAX / 2;
  int32_t best[kMaxCells + 1][5];
  int8_t pick[kMaxCells + 1][5];
  for (int r = 0; r <= maxRecords; ++r) best[cells][r] = 0;
  for (int c = cells - 1; c >= 0; --c) {
    best[c][0] = kNone;
    for (int r = 1; r <= maxRecords; ++r) {
      best[c][r] = kNone;
      pick[c][r] = -1;
      // Longer sub-blocks first, so ties keep the fewer records.
      for (int l = lengths - 1; l >= 0; --l) {
        const int span = 1 << l;
        if (c + span > cells || best[c + span][r - 1] >= kNone || !grid_.Usable(l, c)) continue;
        const int32_t total = ExpectedBytes(Candidate(l, c), lagBytes) + best[c + span][r - 1];
        if (total < best[c][r]) {
          best[c][r] = total;
          pick[c][r] = static_cast<int8_t>(l);
        }
      }
    }
  }
  FramePlan plan;
  plan.bytes = best[0][maxRecords];
  for (int c = 0, r = maxRecords; c < cells; --r) {
    const int l = pick[c][r];
    cut_[plan.recordCount] = &Candidate(l, c);
    plan.records[plan.recordCount] = cut_[plan.recordCount];
    ++plan.recordCount;
    c += 1 << l;
  }
  return plan;
}

}  // namespace zevo
