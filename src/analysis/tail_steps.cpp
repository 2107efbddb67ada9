#include "analysis/tail_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/band_bits.h"
#include "common/numeric.h"
#include "transform/exact_trig.h"

namespace zevo {

namespace {

// Steps that move the sample by less than this part of the most one step
// moves it would fill the proposal's few places for little.
constexpr double kLeastPush = 0.5;

struct Candidate {
  double ratio;  // estimated bits per unit of push
  double cost, push;
  CoefficientStep step;
};

// The position of the one residual of magnitude largest, or -1.
int LoneTail(const RecordState& record) {
  const ResidualHistogram& h = *record.histogram;
  const int M = h.largest;
  if (M == 0 || h.counts[kMaxResidualMagnitude + M] + h.counts[kMaxResidualMagnitude - M] != 1) return -1;
  const int n = 1 << record.logm;
  for (int t = 0; t < n; ++t) {
    if (std::abs(record.residual[t]) == M) return t;
  }
  return -1;
}

// Keeps the kMostTailSteps candidates of the smallest ratio in best
// (sorted, ties keep the earlier), of which count are filled.
void Offer(const Candidate& c, Candidate* best, int& count) {
  if (count == kMostTailSteps && !(c.ratio < best[count - 1].ratio)) return;
  int i = count < kMostTailSteps ? count++ : kMostTailSteps - 1;
  for (; i > 0 && best[i - 1].ratio > c.ratio; --i) best[i] = best[i - 1];
  best[i] = c;
}

}  // namespace

int TailSteps(const RecordState& record, StepRankScratch& scratch, DctWorkspace& dct, CoefficientStep* steps) {
  const int t = LoneTail(record);
  if (t < 0) return 0;
  const int logm = record.logm, n = 1 << logm;
  const ResidualHistogram& h = *record.histogram;
  const int r = record.residual[t];
  const double saved = ResidualMoveGain(h, CheapestCodeLength(h), r, r > 0 ? -1 : 1);
  if (!(saved > 0)) return 0;
  // How far the sample must move, and which way (down when it rounds too
  // high): to just beyond the rounding boundary on that side.
  const double x = record.reconstruction[t];
  const double fraction = x - static_cast<double>(RoundInRange(x));
  const double down = r > 0 ? 1.0 : -1.0;
  const double needed = (0.5 + down * fraction) * (1 + 0x1p-20);
  const double step = QuantisationStep(logm), height = step * std::numbers::sqrt2 / n;
  const ResidualSlopes slopes = ResidualStepGains(record, scratch, dct);
  // cos(k theta), theta = pi (2t + 1) / (2n): the height of basis function
  // k at t, by the recurrence cos((k+1) theta) = 2 cos theta cos(k theta) -
  // cos((k-1) theta), which drifts far less than the estimate needs.
  const double c1 = ExactSinCos(static_cast<double>(2 * t + 1) * (std::numbers::pi / (2 * n))).cos;
  Candidate best[kMostTailSteps];
  int count = 0;
  double previous = 1, current = 1;
  for (int k = 0; k < n; ++k) {
    const double c = k == 0 ? std::numbers::sqrt2 / 2 : current;  // the DC function is lower
    const double next = k == 0 ? c1 : 2 * c1 * current - previous;
    previous = current;
    current = next;
    if (std::abs(c) < kLeastPush) continue;
    const int32_t change = (c > 0) == (down < 0) ? 1 : -1;
    const int32_t bits = StepBits(record.TK, record.CB, k, change);
    if (bits == static_cast<int32_t>(kLongestCode)) continue;
    const double push = height * std::abs(c), cost = bits - slopes.Gain(k, change);
    Offer({cost / push, cost, push, {k, change}}, best, count);
  }
  // The cheapest per push first, until they reach.
  double push = 0, cost = 0;
  int used = 0;
  while (used < count && push < needed) {
    push += best[used].push;
    cost += best[used].cost;
    ++used;
  }
  if (push < needed || !(cost < saved)) return 0;
  for (int i = 0; i < used; ++i) steps[i] = best[i].step;
  std::sort(steps, steps + used, [](const CoefficientStep& a, const CoefficientStep& b) { return a.index < b.index; });
  return used;
}

}  // namespace zevo
