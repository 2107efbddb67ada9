#include "encode/extra/residual_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/cpu.h"
#include "common/lanes.h"
#include "encode/extra/band_bits.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// A residual beyond the limit makes the record unwritable: priced as a loss
// no step is worth.
constexpr double kBeyondLimit = 64.0;
// The most bits one step saves under a band's code: 2 (Rice code 0), 1
// (larger Rice codes, ternary), 3 (ternary pairs).
constexpr double kMostBitsSaved = 3.0;

// The bits saved when one residual moves from r to r + d (d = +-1), the
// alphabet shrinking or growing with it.
double MoveGain(const ResidualHistogram& h, int64_t length, int r, int d) {
  const int to = r + d;
  if (std::abs(to) > kMaxResidual) return -kBeyondLimit;
  ResidualHistogram moved = h;
  --moved.counts[r + kMaxResidual];
  ++moved.counts[to + kMaxResidual];
  moved.largest = std::max(h.largest, std::abs(to));
  while (moved.largest > 0 && moved.counts[kMaxResidual + moved.largest] == 0 &&
         moved.counts[kMaxResidual - moved.largest] == 0) {
    --moved.largest;
  }
  return static_cast<double>(length - CheapestCodeLength(moved)) / 65536.0;
}

// Per sample, the bits saved per unit the reconstruction moves up (up) and
// down (down): a sample within reach of a rounding boundary crosses it with
// a probability that grows with the move, and saves what its new residual
// saves. Their difference, halved, is the sample's weight in the steps'
// correlation; their mean is what a move of either sign gains there.
// Returns that mean summed over the record.
[[gnu::always_inline]] inline double Weights(const RecordState& record, double reach, double* w) {
  const int n = 1 << record.logm;
  // Per residual value that occurs, per unit reach.
  double upGain[kHistogramSize] = {}, downGain[kHistogramSize] = {};
  const int64_t length = CheapestCodeLength(*record.histogram);
  for (int r = -record.histogram->largest; r <= record.histogram->largest; ++r) {
    if (record.histogram->counts[r + kMaxResidual] == 0) continue;
    upGain[r + kMaxResidual] = MoveGain(*record.histogram, length, r, 1) / reach;
    downGain[r + kMaxResidual] = MoveGain(*record.histogram, length, r, -1) / reach;
  }
  // A record's reconstruction stays near its samples, far within the range
  // of RoundInRange. Four samples at a time, each lane as alone (a test's
  // 1.0 or 0.0 by a mask of its bits), and four partial sums, of the
  // samples t with the same t mod 4.
  const Int64Quad one = reinterpret_cast<Int64Quad>(Quad{1.0, 1.0, 1.0, 1.0});
  Quad either = {};
  for (int t = 0; t < n; t += 4) {  // n is a multiple of 4
    Quad x;
    std::memcpy(&x, record.reconstruction + t, sizeof x);
    const Int32Quad rounded = __builtin_convertvector(x + x, Int32Quad) - __builtin_convertvector(x, Int32Quad);
    const Quad fraction = x - __builtin_convertvector(rounded, Quad);
    const int16_t* residual = record.residual + t;
    const int r0 = residual[0] + kMaxResidual, r1 = residual[1] + kMaxResidual;
    const int r2 = residual[2] + kMaxResidual, r3 = residual[3] + kMaxResidual;
    const Quad up = reinterpret_cast<Quad>(one & (0.5 - fraction < reach)) *
                    Quad{upGain[r0], upGain[r1], upGain[r2], upGain[r3]};
    const Quad down = reinterpret_cast<Quad>(one & (0.5 + fraction < reach)) *
                      Quad{downGain[r0], downGain[r1], downGain[r2], downGain[r3]};
    const Quad weight = (up - down) * 0.5;
    std::memcpy(w + t, &weight, sizeof weight);
    either += (up + down) * 0.5;
  }
  return (either[0] + either[1]) + (either[2] + either[3]);
}

// Each step's gain in place of its weight w (the correlation): scale times
// it, toward the quotient, plus spread; 0 where the step would leave the
// quotient's two neighbours. Lists the indices of those that gain, in
// order, and returns their number. Four at a time, each lane as alone.
[[gnu::always_inline]] inline int Gains(const RecordState& record, double scale, double spread, double* w,
                                        int* gaining) {
  const int n = 1 << record.logm;
  const Quad up = {1.0, 1.0, 1.0, 1.0}, down = -up;
  const Int64Quad magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};  // std::abs, by the sign bit
  int count = 0;
  for (int k = 0; k < n; k += 4) {  // n is a multiple of 4
    Quad q, weight;
    Int32Quad values;
    std::memcpy(&q, record.quotients + k, sizeof q);
    std::memcpy(&values, record.TK + k, sizeof values);
    std::memcpy(&weight, w + k, sizeof weight);
    const Quad v = __builtin_convertvector(values, Quad);
    const Quad change = q > v ? up : down;
    const Quad gain = scale * weight * change + spread;
    const Quad distance = reinterpret_cast<Quad>(reinterpret_cast<Int64Quad>(q - (v + change)) & magnitude);
    const Quad kept = distance <= 1.0 ? gain : Quad{};
    std::memcpy(w + k, &kept, sizeof kept);
    for (int j = 0; j < 4; ++j) {
      gaining[count] = k + j;
      count += kept[j] > 0;
    }
  }
  return count;
}

// The ranking, with the loops above compiled into each of its copies.
[[gnu::always_inline]] inline int RankCoefficientStepsLoop(const RecordState& record, int most,
                                                           StepRankScratch& scratch, DctWorkspace& dct,
                                                           CoefficientStep* steps) {
  const int logm = record.logm, n = 1 << logm;
  const double step = QuantisationStep(logm);
  // The largest move of a sample that a unit step of one coefficient makes.
  const double reach = step * kSqrt2 / n;
  scratch.weights.resize(n);
  scratch.gains.resize(most);
  double* w = scratch.weights.data();
  double* gains = scratch.gains.data();
  // What a step of either sign gains on average: a basis function's mean
  // magnitude is 2 / pi of its height. Counted at half weight, since at
  // full weight it ruled out too many steps that pay.
  const double spread = 0.5 * Weights(record, reach, w) * reach * 0.6366197723675814;
  // FDCT(w)[k] = sqrt(2) sum w[t] cos(...) (sum w[t] for k = 0), so a unit
  // step of coefficient k moves the weighted sum by step / n times it.
  FDCT(w, logm, dct);
  // Each step's gain in place of its weight, less the coefficient bits it
  // costs where the residual gains (none where the step would leave the
  // quotient's two neighbours); then the best most, best first, in index
  // order, so a tie keeps the lower index. The steps that gain are listed
  // first, without branches on the gain, which follows the signal.
  scratch.gaining.resize(n);
  int* gaining = scratch.gaining.data();
  const int gainingCount = Gains(record, step / n, spread, w, gaining);
  int count = 0;
  for (int g = 0; g < gainingCount; ++g) {
    const int k = gaining[g];
    // A step saves at most kMostBitsSaved coefficient bits, so most steps
    // need no count of them.
    const double bound = count == most ? gains[most - 1] : 0.0;
    if (!(w[k] + kMostBitsSaved > bound)) continue;
    const int32_t change = record.quotients[k] > record.TK[k] ? 1 : -1;
    const double gain = w[k] - StepBits(record.TK, record.CB, k, change);
    if (!(gain > bound)) continue;
    int i = count < most ? count++ : most - 1;
    for (; i > 0 && gains[i - 1] < gain; --i) {
      gains[i] = gains[i - 1];
      steps[i] = steps[i - 1];
    }
    gains[i] = gain;
    steps[i] = {k, change};
  }
  return count;
}

using RankCoefficientStepsLoops = CopiesUpTo<CpuLevel::kAvx2, RankCoefficientStepsLoop>;

}  // namespace

int RankCoefficientSteps(const RecordState& record, int most, StepRankScratch& scratch, DctWorkspace& dct,
                         CoefficientStep* steps) {
  return RankCoefficientStepsLoops::Run(record, most, scratch, dct, steps);
}

const CpuCopies<RankCoefficientStepsFunction>& RankCoefficientStepsCopies() {
  return RankCoefficientStepsLoops::kTable;
}

}  // namespace zevo
