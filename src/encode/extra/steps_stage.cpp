#include "encode/extra/steps_stage.h"

#include <algorithm>
#include <cstdlib>

#include "encode/extra/band_bits.h"
#include "encode/extra/tuning.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

namespace {

static_assert(tuning::kMostDirectMoves <= CoefficientDelta::kMostMoves);

// A record's length in 1/65536 bits: the residual's and the bit sections'.
int64_t FineCost(const ResidualHistogram& h, int32_t bits) { return CheapestCodeLength(h) + (int64_t{bits} << 16); }

}  // namespace

void StepsStage::Run(const int16_t* samples, BlockRecord& record) {
  const int logm = record.logm, n = 1 << logm, bands = n / kBandSize;
  TK_.assign(record.TK.begin(), record.TK.end());
  CB_.assign(record.CB.begin(), record.CB.end());
  savedCodes_.resize(bands);
  Standing p;
  p.bits = SectionBits(TK_.data(), CB_.data(), bands);
  p.histogram = CountResiduals(record.residual.data(), n);
  p.fine = FineCost(p.histogram, p.bits);
  std::vector<double>& start = trial_.ReconstructionStorage();
  std::copy(record.reconstruction.begin(), record.reconstruction.end(), start.begin());
  moved_.Take(start, n);
  ZeroBands(samples, p, record);
  StepCoefficients(samples, p, record);
}

// Keeps the steps' values and their bands' codes as they stand in TK_ and
// CB_ when the record, with the residual histogram a certain moved
// rounding gave, is no larger (returns whether): the record's residual
// changes where values round anew, and the reconstruction held moves with
// it.
bool StepsStage::KeepMoved(const ResidualHistogram& moved, int32_t bits, const CoefficientDelta& delta,
                           const CoefficientStep* steps, int count, Standing& p, BlockRecord& record) {
  const ResidualSection section = CheapestResidualSection(moved);
  const int32_t bytes = 1 + section.bytes + (bits + 7) / 8;
  if (bytes > record.bytes) return false;
  p = {bits, moved, FineCost(moved, bits)};
  moved_.Apply(delta, record.residual.data());
  for (int i = 0; i < count; ++i) {
    const int k = steps[i].index;
    record.TK[k] = TK_[k];
    record.CB[k / kBandSize] = CB_[k / kBandSize];
  }
  record.adaptive = section.adaptive;
  record.bytes = bytes;
  record.stage = RecordStage::Moved;
  return true;
}

// Tries the record with the given steps (ascending index; their bands
// each get their best code anew): priced first from the reconstruction's
// change when few values move, then exactly. Keeps them (in TK_, CB_ and
// record) when the record shrinks; returns whether it did.
bool StepsStage::TrySteps(const int16_t* samples, const CoefficientStep* steps, int count, Standing& p,
                          BlockRecord& record) {
  const int logm = record.logm, n = 1 << logm, bands = n / kBandSize;
  int32_t bits = p.bits;
  for (int i = 0; i < count;) {
    const int b = steps[i].index / kBandSize;
    bits -= LocalBandBits(TK_.data(), CB_.data(), b, bands);
    savedCodes_[b] = CB_[b];
    for (; i < count && steps[i].index / kBandSize == b; ++i) TK_[steps[i].index] += steps[i].change;
    bits += BestLocalBandCode(TK_.data(), CB_.data(), b, bands, &CB_[b]);
  }
  bool promising = true;
  if (count <= tuning::kMostDirectMoves) {
    CoefficientDelta delta(logm);
    for (int i = 0; i < count; ++i) delta.Add(steps[i].index, steps[i].change);
    ResidualHistogram moved = p.histogram;
    promising = moved_.Histogram(delta, samples, record.residual.data(), moved) && FineCost(moved, bits) < p.fine;
    if (promising && moved_.Certain()) {
      // The moved counts are the exact ones: no reconstruction needed.
      if (KeepMoved(moved, bits, delta, steps, count, p, record)) return true;
      promising = false;
    }
  }
  if (promising) {
    const ExactTrial::Result trial = trial_.Evaluate(samples, TK_.data(), logm, bits);
    if (trial.bytes <= record.bytes && FineCost(trial.histogram, bits) < p.fine) {
      p = {bits, trial.histogram, FineCost(trial.histogram, bits)};
      trial_.Keep(trial, TK_.data(), CB_.data(), logm, record);
      moved_.Take(trial_.ReconstructionStorage(), n);
      record.stage = RecordStage::Refined;  // exact again
      return true;
    }
  }
  for (int i = 0; i < count; ++i) {
    TK_[steps[i].index] -= steps[i].change;
    CB_[steps[i].index / kBandSize] = savedCodes_[steps[i].index / kBandSize];
  }
  return false;
}

// Band by band from the highest, all zero when plain rounding leaves the
// band within the limit. The rate-moved bands are not tried back at plain
// rounding: the steps do better from the moved values.
void StepsStage::ZeroBands(const int16_t* samples, Standing& p, BlockRecord& record) {
  const int bands = (1 << record.logm) / kBandSize;
  for (int b = bands - 1; b >= 0; --b) {
    CoefficientStep steps[kBandSize];
    int count = 0, largest = 0;
    for (int i = 0; i < kBandSize; ++i) {
      const int k = b * kBandSize + i;
      largest = std::max(largest, std::abs(RoundHalfAway(record.quotients[k])));
      if (TK_[k] != 0) steps[count++] = {k, -TK_[k]};
    }
    if (count > 0 && largest <= tuning::kZeroTrialLimit) TrySteps(samples, steps, count, p, record);
  }
}

// Single coefficient steps that the residual's code length favours, each
// kept when the exact record shrinks.
void StepsStage::StepCoefficients(const int16_t* samples, Standing& p, BlockRecord& record) {
  CoefficientStep steps[tuning::kStepsPerPass];
  for (int pass = 0; pass < tuning::kStepPasses; ++pass) {
    const RecordState state{record.logm,   moved_.Reconstruction(), record.residual.data(), &p.histogram,
                            TK_.data(),    CB_.data(),              record.quotients.data()};
    const int count = RankCoefficientSteps(state, tuning::kStepsPerPass, rank_, dct_, steps);
    const int64_t before = p.fine;
    for (int i = 0; i < count; ++i) TrySteps(samples, &steps[i], 1, p, record);
    if (p.fine == before) return;  // ranking again would find the same
  }
}

}  // namespace zevo
