#include "encode/extra/cut_search.h"

#include <algorithm>
#include <bit>

#include "format/format.h"

namespace zevo {

namespace {

constexpr int kMaxCells = 8;  // grid cells per frame
constexpr int kMaxLengths = 4;
constexpr int kForced = kMaxLengths * kMaxCells;  // the forced transform record's index

}  // namespace

bool InSomeCut(int cells, int maxRecords, int start, int span) {
  return std::popcount(static_cast<unsigned>(start)) + 1 + std::popcount(static_cast<unsigned>(cells - start - span)) <=
         maxRecords;
}

int CutSearch::CandidateIndex(int lengthIndex, int startIndex) { return lengthIndex * kMaxCells + startIndex; }

int32_t CutSearch::RecordBytes(const BlockRecord& record) const {
  return record.bytes + (record.kind == kTransformRecord ? lagBytes_ : 0);
}

int32_t CutSearch::Search(const int16_t* samples, int N, int maxRecords, int lagBytes, RecordStages& stages) {
  Quick(samples, N, maxRecords, lagBytes, stages);
  return Refine(stages);
}

int32_t CutSearch::Quick(const int16_t* samples, int N, int maxRecords, int lagBytes, RecordStages& stages) {
  const int logN = std::bit_width(static_cast<unsigned>(N)) - 1;
  // Tilings of N by at most maxRecords powers of two use lengths of at
  // least N / 2^(maxRecords - 1), all starting on multiples of the smallest;
  // a sub-block that is in none of them is neither coded nor cut.
  grid_ = {std::max(kMinLogm, logN - (maxRecords == 4 ? 3 : maxRecords == 2 ? 1 : 0)), logN, maxRecords};
  samples_.assign(samples, samples + N);
  lagBytes_ = lagBytes;
  candidates_.resize(kForced + 1);
  ForEachCandidate([&](int l, int c) {
    stages.estimate.Quick(&samples_[c << grid_.cellLogm], grid_.cellLogm + l, false, candidates_[CandidateIndex(l, c)]);
  });
  BestCut();
  CarryLag(false, stages);
  stage_ = Stage::Quick;
  return cut_.bytes;
}

int32_t CutSearch::Refine(RecordStages& stages) {
  if (stage_ != Stage::Quick) return cut_.bytes;
  // The refine stage is slow and lowers a record's size, never raises it:
  // it is spent on the records of the best cut until that cut holds
  // refined records only. What it will make of every candidate is
  // estimated first: how much it shrinks a record varies too much for the
  // frame's other records to tell (the whole frame's, with the most to
  // move, shrinks most).
  ForEachCandidate([&](int l, int c) { stages.estimate.EstimateSearch(candidates_[CandidateIndex(l, c)]); });
  for (bool refined = true; refined;) {
    BestCut();
    refined = false;
    for (int i = 0, start = 0; i < cut_.count; start += 1 << Record(i++).logm) {
      if (Record(i).Coded()) continue;
      stages.refine.Run(&samples_[start], Record(i));
      refined = true;
    }
  }
  CarryLag(true, stages);
  stage_ = Stage::Refined;
  return cut_.bytes;
}

void CutSearch::CarryLag(bool refine, RecordStages& stages) {
  bool anyTransform = false;
  for (int i = 0; i < cut_.count; ++i) anyTransform = anyTransform || Record(i).kind == kTransformRecord;
  if (lagBytes_ == 0 || anyTransform) return;
  // Only a transform record can carry the lag: the first becomes one.
  BlockRecord& forced = candidates_[kForced];
  const int32_t replaced = Record(0).bytes;
  stages.estimate.Quick(samples_.data(), Record(0).logm, true, forced);
  if (refine) stages.refine.Run(samples_.data(), forced);
  cut_.bytes += RecordBytes(forced) - replaced;
  cut_.candidate[0] = kForced;
}

int32_t CutSearch::Polish(RecordStages& stages) {
  Refine(stages);
  if (stage_ != Stage::Refined) return cut_.bytes;
  cut_.bytes = 0;
  for (int i = 0, start = 0; i < cut_.count; start += 1 << Record(i++).logm) {
    stages.polish.Run(&samples_[start], Record(i));
    cut_.bytes += RecordBytes(Record(i));
  }
  stage_ = Stage::Polished;
  return cut_.bytes;
}

void CutSearch::BestCut() {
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
        const int32_t total = candidates_[CandidateIndex(l, c)].ExpectedBytes(lagBytes_) + best[c + span][r - 1];
        if (total < best[c][r]) {
          best[c][r] = total;
          pick[c][r] = static_cast<int8_t>(l);
        }
      }
    }
  }
  cut_.count = 0;
  cut_.bytes = best[0][maxRecords];
  for (int c = 0, r = maxRecords; c < cells; --r) {
    const int l = pick[c][r];
    cut_.candidate[cut_.count++] = CandidateIndex(l, c);
    c += 1 << l;
  }
}

void CutSearch::Plan(int lag, ChannelPlan& plan) const {
  plan.Reserve(static_cast<int>(samples_.size()));
  plan.count = cut_.count;
  plan.lag = lag;
  for (int i = 0, pos = 0; i < cut_.count; pos += 1 << Record(i++).logm) {
    const BlockRecord& record = Record(i);
    PlannedRecord& planned = plan.records[i];
    planned.kind = record.kind;
    planned.logm = record.logm;
    planned.value = record.value;
    if (record.kind != kTransformRecord) continue;
    planned.model = record.adaptive ? ResidualModel::Adaptive : ResidualModel::Fixed;
    std::copy(record.TK.begin(), record.TK.end(), plan.TK.begin() + pos);
    std::copy(record.CB.begin(), record.CB.end(), plan.CB.begin() + pos / kBandSize);
    std::copy(record.residual.begin(), record.residual.end(), plan.residual.begin() + pos);
  }
}

}  // namespace zevo
