#include "analysis/frame_search.h"

#include <algorithm>
#include <bit>

namespace zevo {

namespace {

constexpr int kMinLogm = 7;
constexpr int kMaxCells = 8;  // grid cells per frame
constexpr int kMaxLengths = 4;

int32_t RecordBytes(const BlockRecord& record, int lagBytes) {
  return record.bytes + (record.kind == BlockKind::Transform ? lagBytes : 0);
}

}  // namespace

BlockRecord& FrameSearcher::Candidate(int lengthIndex, int startIndex) {
  return candidates_[static_cast<size_t>(lengthIndex) * kMaxCells + startIndex];
}

FramePlan FrameSearcher::Search(const int16_t* samples, int N, int maxRecords, int lagBytes) {
  const int logN = std::bit_width(static_cast<unsigned>(N)) - 1;
  // Tilings of N by at most maxRecords powers of two use lengths of at
  // least N / 2^(maxRecords - 1), all starting on multiples of the smallest.
  const int cellLogm = std::max(kMinLogm, logN - (maxRecords == 4 ? 3 : maxRecords == 2 ? 1 : 0));
  const int cells = 1 << (logN - cellLogm);
  const int lengths = logN - cellLogm + 1;
  candidates_.resize(kMaxLengths * kMaxCells + 1);
  for (int l = 0; l < lengths; ++l) {
    const int span = 1 << l;  // in cells
    for (int c = 0; c + span <= cells; ++c) {
      SearchBlock(samples + (c << cellLogm), cellLogm + l, false, Candidate(l, c), scratch_);
    }
  }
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
        if (c + span > cells || best[c + span][r - 1] >= kNone) continue;
        const int32_t total = RecordBytes(Candidate(l, c), lagBytes) + best[c + span][r - 1];
        if (total < best[c][r]) {
          best[c][r] = total;
          pick[c][r] = static_cast<int8_t>(l);
        }
      }
    }
  }
  FramePlan plan;
  plan.bytes = best[0][maxRecords];
  bool anyTransform = false;
  for (int c = 0, r = maxRecords; c < cells; --r) {
    const int l = pick[c][r];
    plan.records[plan.recordCount++] = &Candidate(l, c);
    anyTransform = anyTransform || Candidate(l, c).kind == BlockKind::Transform;
    c += 1 << l;
  }
  if (lagBytes > 0 && !anyTransform) {
    // Only a transform record can carry the lag: the first becomes one.
    BlockRecord& forced = candidates_.back();
    SearchBlock(samples, plan.records[0]->logm, true, forced, scratch_);
    plan.bytes += RecordBytes(forced, lagBytes) - plan.records[0]->bytes;
    plan.records[0] = &forced;
  }
  return plan;
}

}  // namespace zevo
