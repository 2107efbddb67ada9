#include "encode/extra/block_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/avx2_clones.h"
#include "encode/extra/band_bits.h"
#include "encode/extra/coefficient_delta.h"
#include "encode/extra/residual_cost.h"
#include "encode/extra/residual_gradient.h"
#include "encode/extra/tuning.h"
#include "encode/block_planner.h"
#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"

namespace zevo {

namespace {

// Residual bits per unit of log variance: a rounded Gaussian's entropy is
// log2(2 pi e variance) / 2 per sample, 8 / ln 2 per byte.
constexpr double kBitsPerLogVariance = 11.541560327111707;  // 8 / ln 2

struct Trial {
  ResidualHistogram histogram;
  ResidualSection section;
  int32_t bytes;
};

// Reconstructs TK as the decoder will and prices the record.
Trial Evaluate(const int16_t* samples, int logm, int32_t bits, BlockSearchScratch& s) {
  ReconstructBlock(s.TK.data(), logm, s.rebuilt.data(), s.dct);
  RoundedMinus(s.rebuilt.data(), samples, 1 << logm, s.residual.data());
  Trial trial;
  trial.histogram = CountResiduals(s.residual.data(), 1 << logm);
  if (trial.histogram.largest > kMaxResidual) {
    trial.bytes = INT32_MAX;
    return trial;
  }
  trial.section = CheapestResidualSection(trial.histogram);
  trial.bytes = 1 + trial.section.bytes + (bits + 7) / 8;
  return trial;
}

void Keep(const Trial& trial, int logm, BlockRecord& record, const BlockSearchScratch& s) {
  const int n = 1 << logm;
  record.kind = kTransformRecord;
  record.logm = logm;
  record.value = 0;
  record.adaptive = trial.section.adaptive;
  record.largest = trial.histogram.largest;
  record.bytes = trial.bytes;
  record.TK.assign(s.TK.begin(), s.TK.begin() + n);
  record.CB.assign(s.CB.begin(), s.CB.begin() + n / kBandSize);
  record.residual.assign(s.residual.begin(), s.residual.begin() + n);
  record.reconstruction.assign(s.rebuilt.begin(), s.rebuilt.begin() + n);
}

// A block whose residual exceeds the limit at every price: the dithered
// quantiser, with the shortest codes for its values.
void FitBlock(const int16_t* samples, int logm, BlockRecord& record, BlockSearchScratch& s) {
  FitResiduals(samples, s.TK.data(), s.CB.data(), logm, s.rebuilt.data(), s.dct, s.residual.data());
  const int32_t bits = ShortestBandCodes(s.TK.data(), logm, s.CB.data(), s.bands);
  Trial trial = Evaluate(samples, logm, bits, s);
  // Beyond the limit only when no dither fitted; the writer then refuses it.
  trial.bytes = std::min(trial.bytes, int32_t{1} << 24);
  Keep(trial, logm, record, s);
}

// Whether s.TK and s.CB, of n values, are TK and CB.
bool SameValues(const std::vector<int32_t>& TK, const std::vector<int8_t>& CB, int n, const BlockSearchScratch& s) {
  return std::equal(TK.begin(), TK.end(), s.TK.begin(), s.TK.begin() + n) &&
         std::equal(CB.begin(), CB.end(), s.CB.begin(), s.CB.begin() + n / kBandSize);
}

// The record's coefficients divided by the step, in s.quotients.
void Quotients(const BlockRecord& record, BlockSearchScratch& s) {
  DivideByStep(record.coefficients.data(), 1 << record.logm, QuantisationStep(record.logm), s.quotients.data());
}

// The residual's variance when values[i] stands for quotient i: the
// quotient errors times step^2 / N = 16 per coefficient, spread over the
// block, plus the rounding of the reconstruction. The squared errors are
// formed four at a time and summed one after the other (n is a multiple
// of 4).
ZEVO_AVX2_CLONES double Variance(const double* quotients, const int32_t* values, int n) {
  using Quad = double __attribute__((vector_size(32)));
  using Integers = int32_t __attribute__((vector_size(16)));
  double error = 0;
  for (int i = 0; i < n; i += 4) {
    Quad q;
    Integers v;
    std::memcpy(&q, quotients + i, sizeof q);
    std::memcpy(&v, values + i, sizeof v);
    const Quad e = __builtin_convertvector(v, Quad) - q;
    const Quad squares = e * e;
    error += squares[0];
    error += squares[1];
    error += squares[2];
    error += squares[3];
  }
  return 16.0 * error / n + 1.0 / 12;
}

// The record's size at plain rounding without coding it: its residual is
// close to a rounded Gaussian of that variance, whose entropy is
// log2(2 pi e variance) / 2 bits per sample; the range byte and the
// adaptive model's learning add a few more.
int32_t EstimatedBytes(int n, double variance, int32_t bits) {
  constexpr int64_t kLog2TwoPiE = 268317;  // in 1/65536 bits
  const int64_t perSample = (kLog2TwoPiE + FixedLog2(static_cast<uint32_t>(variance * 65536)) - (int64_t{16} << 16)) / 2;
  const int64_t residualBits = ((n * perSample) >> 16) + tuning::kEstimateOverheadBits;
  return static_cast<int32_t>(1 + (residualBits / 8 + 1) + (bits + 7) / 8);  // as Evaluate counts
}

// The record at plain rounding (QuickBlock's TK and CB), coded exactly.
void CodePlainly(const int16_t* samples, BlockRecord& record, BlockSearchScratch& s) {
  const int logm = record.logm, n = 1 << logm;
  std::copy(record.TK.begin(), record.TK.end(), s.TK.begin());
  std::copy(record.CB.begin(), record.CB.end(), s.CB.begin());
  const Trial plain = Evaluate(samples, logm, SectionBits(s.TK.data(), s.CB.data(), n / kBandSize), s);
  if (plain.bytes == INT32_MAX) {
    FitBlock(samples, logm, record, s);
  } else {
    Keep(plain, logm, record, s);
  }
  record.estimated = false;
}

// A record's length in 1/65536 bits: the residual's and the bit sections'.
int64_t FineCost(const ResidualHistogram& h, int32_t bits) { return CheapestCodeLength(h) + (int64_t{bits} << 16); }

static_assert(tuning::kMostDirectMoves <= CoefficientDelta::kMostMoves);

// The record being polished: its bits, residual histogram and length.
struct Polished {
  int32_t bits;
  ResidualHistogram histogram;
  int64_t fine;
};

// Keeps the steps' values and their bands' codes as they stand in s when
// the record, with the residual histogram a certain moved rounding gave, is
// no larger (returns whether): the record's
// residual changes where values round anew, and the reconstruction held
// moves with it (see PolishBands for its final check).
bool KeepMoved(const ResidualHistogram& moved, int32_t bits, const CoefficientDelta& delta,
               const CoefficientStep* steps, int count, Polished& p, BlockRecord& record, BlockSearchScratch& s) {
  const ResidualSection section = CheapestResidualSection(moved);
  const int32_t bytes = 1 + section.bytes + (bits + 7) / 8;
  if (bytes > record.bytes) return false;
  p = {bits, moved, FineCost(moved, bits)};
  s.moved.Apply(delta, record.residual.data());
  for (int i = 0; i < count; ++i) {
    const int k = steps[i].index;
    record.TK[k] = s.TK[k];
    record.CB[k / kBandSize] = s.CB[k / kBandSize];
  }
  record.adaptive = section.adaptive;
  record.largest = moved.largest;
  record.bytes = bytes;
  s.movedSinceExact = true;
  return true;
}

// Tries the record with the given steps (ascending index; their bands
// each get their best code anew): priced first from the
// reconstruction's change when few values move, then exactly. Keeps them
// (in s and in record) when the record shrinks; returns whether it did.
bool TrySteps(const int16_t* samples, const CoefficientStep* steps, int count, Polished& p, BlockRecord& record,
              BlockSearchScratch& s) {
  const int logm = record.logm, n = 1 << logm, bands = n / kBandSize;
  int32_t bits = p.bits;
  for (int i = 0; i < count;) {
    const int b = steps[i].index / kBandSize;
    bits -= LocalBandBits(s.TK.data(), s.CB.data(), b, bands);
    s.savedCodes[b] = s.CB[b];
    for (; i < count && steps[i].index / kBandSize == b; ++i) s.TK[steps[i].index] += steps[i].change;
    bits += BestLocalBandCode(s.TK.data(), s.CB.data(), b, bands, &s.CB[b]);
  }
  bool promising = true;
  if (count <= tuning::kMostDirectMoves) {
    CoefficientDelta delta(logm);
    for (int i = 0; i < count; ++i) delta.Add(steps[i].index, steps[i].change);
    ResidualHistogram moved = p.histogram;
    promising = s.moved.Histogram(delta, samples, record.residual.data(), moved) && FineCost(moved, bits) < p.fine;
    if (promising && s.moved.Certain()) {
      // The moved counts are the exact ones: no reconstruction needed.
      if (KeepMoved(moved, bits, delta, steps, count, p, record, s)) return true;
      promising = false;
    }
  }
  if (promising) {
    const Trial trial = Evaluate(samples, logm, bits, s);
    if (trial.bytes <= record.bytes && FineCost(trial.histogram, bits) < p.fine) {
      p = {bits, trial.histogram, FineCost(trial.histogram, bits)};
      Keep(trial, logm, record, s);
      s.moved.Take(s.rebuilt, n);
      s.movedSinceExact = false;
      return true;
    }
  }
  for (int i = 0; i < count; ++i) {
    s.TK[steps[i].index] -= steps[i].change;
    s.CB[steps[i].index / kBandSize] = s.savedCodes[steps[i].index / kBandSize];
  }
  return false;
}

// Tries band b with the given values in place of its own.
void TryBand(const int16_t* samples, int b, const int32_t* values, Polished& p, BlockRecord& record,
             BlockSearchScratch& s) {
  CoefficientStep steps[kBandSize];
  int count = 0;
  for (int i = 0; i < kBandSize; ++i) {
    const int k = b * kBandSize + i;
    if (values[i] != s.TK[k]) steps[count++] = {k, values[i] - s.TK[k]};
  }
  TrySteps(samples, steps, count, p, record, s);
}


// Single coefficient steps that the residual's code length favours (see
// residual_gradient.h), each kept when the exact record shrinks.
void StepCoefficients(const int16_t* samples, Polished& p, BlockRecord& record, BlockSearchScratch& s) {
  const int logm = record.logm;
  CoefficientStep steps[tuning::kStepsPerPass];
  for (int pass = 0; pass < tuning::kStepPasses; ++pass) {
    const RecordState state{logm, s.moved.Reconstruction(), record.residual.data(), &p.histogram, s.TK.data(),
                            s.CB.data(), s.quotients.data()};
    const int count = RankCoefficientSteps(state, tuning::kStepsPerPass, s.steps, s.dct, steps);
    const int64_t before = p.fine;
    for (int i = 0; i < count; ++i) TrySteps(samples, &steps[i], 1, p, record, s);
    if (p.fine == before) return;  // ranking again would find the same
  }
}

// The record after trials kept from a moved rounding, reconstructed
// exactly: the same residual, as kTolerance ensures. Should it differ, the
// exact record is kept when valid and no larger than before the polish,
// else the record from before the polish.
void ConfirmMoved(const int16_t* samples, const Polished& p, BlockRecord& record, BlockSearchScratch& s) {
  const int logm = record.logm, n = 1 << logm;
  const Trial trial = Evaluate(samples, logm, p.bits, s);
  s.movedSinceExact = false;
  if (std::equal(s.residual.begin(), s.residual.begin() + n, record.residual.begin())) {
    record.reconstruction.assign(s.rebuilt.begin(), s.rebuilt.begin() + n);
    return;
  }
  if (trial.bytes <= s.beforePolish.bytes) {
    Keep(trial, logm, record, s);
  } else {
    record = s.beforePolish;
  }
}

// Band by band from the highest, all zero when plain rounding leaves the
// band within +-1, kept when the exact record shrinks; then single steps.
// The rate-moved bands are not tried back at plain rounding: the steps do
// better from the moved values. The block's quotients are in s.
void PolishBands(const int16_t* samples, BlockRecord& record, BlockSearchScratch& s) {
  const int logm = record.logm, n = 1 << logm, bands = n / kBandSize;
  std::copy(record.TK.begin(), record.TK.end(), s.TK.begin());
  std::copy(record.CB.begin(), record.CB.end(), s.CB.begin());
  Polished p;
  p.bits = SectionBits(s.TK.data(), s.CB.data(), bands);
  p.histogram = CountResiduals(record.residual.data(), n);
  p.fine = FineCost(p.histogram, p.bits);
  std::copy(record.reconstruction.begin(), record.reconstruction.end(), s.rebuilt.begin());
  s.moved.Take(s.rebuilt, n);
  const int32_t zero[kBandSize] = {};
  for (int b = bands - 1; b >= 0; --b) {
    int largest = 0, nonzero = 0;
    for (int i = 0; i < kBandSize; ++i) {
      largest = std::max(largest, std::abs(RoundHalfAway(s.quotients[b * kBandSize + i])));
      nonzero += s.TK[b * kBandSize + i] != 0;
    }
    if (nonzero > 0 && largest <= tuning::kZeroTrialLimit) TryBand(samples, b, zero, p, record, s);
  }
  StepCoefficients(samples, p, record, s);
  if (s.movedSinceExact) ConfirmMoved(samples, p, record, s);
}

// Searches the record's quotients at each price and keeps the smallest
// record (in record) that is smaller than the one it holds; the next
// smallest of them all, the one it held included, in runnerUp when given.
void TryPrices(const int16_t* samples, std::span<const double> scales, BlockRecord& record, BlockSearchScratch& s,
               BlockRecord* runnerUp = nullptr) {
  if (runnerUp != nullptr) runnerUp->bytes = INT32_MAX;
  const int logm = record.logm;
  const int n = 1 << logm;
  Quotients(record, s);
  const double base = kBitsPerLogVariance / record.plainVariance;
  PrepareBandSearch(s.quotients.data(), logm, s.bands);
  for (size_t i = 0; i < scales.size(); ++i) {
    const int32_t bits = SearchBandCodes(logm, base * scales[i], s.TK.data(), s.CB.data(), s.bands);
    // A price that gives the block the last price gave it, or the values
    // the record holds, gives the same bytes, which are not kept (the loop
    // keeps fewer only).
    if (i > 0 && SameValues(s.lastTK, s.lastCB, n, s)) continue;
    if (!SameValues(record.TK, record.CB, n, s)) {
      const Trial trial = Evaluate(samples, logm, bits, s);
      if (trial.bytes < record.bytes) {
        if (runnerUp != nullptr) *runnerUp = record;
        Keep(trial, logm, record, s);
      } else if (runnerUp != nullptr && trial.bytes < runnerUp->bytes) {
        *runnerUp = record;
        Keep(trial, logm, *runnerUp, s);
      }
    }
    s.lastTK.assign(s.TK.begin(), s.TK.begin() + n);
    s.lastCB.assign(s.CB.begin(), s.CB.begin() + n / kBandSize);
  }
}

}  // namespace

void QuickBlock(const int16_t* samples, int logm, bool forceTransform, BlockRecord& record,
                BlockSearchScratch& s) {
  const int n = 1 << logm;
  record.logm = logm;
  record.refined = false;
  record.polished = false;
  record.searchEstimate = 0;
  record.estimated = false;
  if (!forceTransform && IsZeroBlock(samples, n)) {
    record.kind = kZeroRecord;
    record.bytes = 1;
    record.refined = true;
    return;
  }
  const int16_t value = ConstantBlockValue(samples, n);
  if (!forceTransform && value != 0) {
    record.kind = kConstantRecord;
    record.value = value;
    record.bytes = 3;
    record.refined = true;
    return;
  }
  s.quotients.resize(1 << kMaxLogm);
  s.rebuilt.resize(1 << kMaxLogm);
  s.TK.resize(1 << kMaxLogm);
  s.CB.resize((1 << kMaxLogm) / kBandSize);
  s.residual.resize(1 << kMaxLogm);
  s.savedCodes.resize((1 << kMaxLogm) / kBandSize);
  record.coefficients.resize(n);
  for (int i = 0; i < n; ++i) record.coefficients[i] = samples[i];
  record.TK.resize(n);
  record.CB.resize(n / kBandSize);
  const int32_t bits = QuantiseBlock(record.coefficients.data(), record.TK.data(), logm, record.CB.data(), s.dct) - 32;
  Quotients(record, s);
  // TK holds plain rounding of the same quotients.
  record.plainVariance = Variance(s.quotients.data(), record.TK.data(), n);
  record.kind = kTransformRecord;
  record.value = 0;
  record.estimated = true;
  record.bytes = EstimatedBytes(n, record.plainVariance, bits);
}

void EstimateSearch(BlockRecord& record, BlockSearchScratch& s) {
  if (record.refined || record.kind != kTransformRecord) return;
  const int logm = record.logm, n = 1 << logm;
  Quotients(record, s);
  PrepareBandSearch(s.quotients.data(), logm, s.bands);
  const double price = kBitsPerLogVariance / record.plainVariance * tuning::kEstimatePriceScale;
  const int32_t bits = SearchBandCodes(logm, price, s.TK.data(), s.CB.data(), s.bands);
  record.searchEstimate = EstimatedBytes(n, Variance(s.quotients.data(), s.TK.data(), n), bits);
}

void RefineBlock(const int16_t* samples, BlockRecord& record, BlockSearchScratch& s) {
  if (record.refined) return;
  record.refined = true;
  if (record.estimated) CodePlainly(samples, record, s);
  TryPrices(samples, tuning::kPriceScales, record, s);
}

void PolishBlock(const int16_t* samples, BlockRecord& record, BlockSearchScratch& s) {
  if (record.polished || record.kind != kTransformRecord) return;
  record.polished = true;
  TryPrices(samples, tuning::kPolishPriceScales, record, s, &s.runnerUp);  // leaves the quotients in s
  const bool close = s.runnerUp.bytes <= record.bytes + record.bytes / tuning::kRunnerUpMargin;
  s.beforePolish = record;
  PolishBands(samples, record, s);
  if (!close) return;
  // The bands and steps go their own way from each start, so the two
  // polished records differ by more than their starts did. (Copied, not
  // swapped: each record keeps vectors of its own length.)
  s.beforePolish = s.runnerUp;
  PolishBands(samples, s.runnerUp, s);
  if (s.runnerUp.bytes < record.bytes) record = s.runnerUp;
}

}  // namespace zevo
