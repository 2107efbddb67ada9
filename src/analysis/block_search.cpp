#include "analysis/block_search.h"

#include <algorithm>

#include "analysis/plan.h"
#include "analysis/quantise.h"
#include "analysis/residual_cost.h"
#include "analysis/residual_limit.h"
#include "common/numeric.h"

namespace zevo {

namespace {

// The residual bits one squared quotient error costs, relative to the
// estimate 8 / (ln 2 * residual variance) (see RefineBlock); the best of
// these is kept. The moves raise the variance, so the best price lies
// below the estimate.
constexpr double kPriceScales[] = {0.4, 0.55, 0.75};
constexpr double kBitsPerLogVariance = 11.541560327111707;  // 8 / ln 2

struct Trial {
  ResidualHistogram histogram;
  ResidualSection section;
  int32_t bytes;
};

// Reconstructs TK as the decoder will and prices the record.
Trial Evaluate(const int16_t* samples, int logm, int32_t bits, BlockSearchScratch& s) {
  ComputeResiduals(samples, s.TK.data(), logm, s.rebuilt.data(), s.dct, s.residual.data());
  Trial trial;
  trial.histogram = CountResiduals(s.residual.data(), 1 << logm);
  if (trial.histogram.largest > kMaxResidualMagnitude) {
    trial.bytes = INT32_MAX;
    return trial;
  }
  trial.section = CheapestResidualSection(trial.histogram);
  trial.bytes = 1 + trial.section.bytes + (bits + 7) / 8;
  return trial;
}

void Keep(const Trial& trial, int logm, BlockRecord& record, const BlockSearchScratch& s) {
  const int n = 1 << logm;
  record.kind = BlockKind::Transform;
  record.logm = logm;
  record.value = 0;
  record.adaptive = trial.section.adaptive;
  record.largest = trial.histogram.largest;
  record.bytes = trial.bytes;
  record.TK.assign(s.TK.begin(), s.TK.begin() + n);
  record.CB.assign(s.CB.begin(), s.CB.begin() + n / kBandSize);
  record.residual.assign(s.residual.begin(), s.residual.begin() + n);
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

}  // namespace

void QuickBlock(const int16_t* samples, int logm, bool forceTransform, BlockRecord& record,
                BlockSearchScratch& s) {
  const int n = 1 << logm;
  record.logm = logm;
  record.refined = false;
  if (!forceTransform && IsZeroBlock(samples, n)) {
    record.kind = BlockKind::Zero;
    record.bytes = record.quickBytes = 1;
    record.refined = true;
    return;
  }
  const int16_t value = ConstantBlockValue(samples, n);
  if (!forceTransform && value != 0) {
    record.kind = BlockKind::Constant;
    record.value = value;
    record.bytes = record.quickBytes = 3;
    record.refined = true;
    return;
  }
  s.samples.resize(1 << kMaxLogm);
  s.quotients.resize(1 << kMaxLogm);
  s.rebuilt.resize(1 << kMaxLogm);
  s.TK.resize(1 << kMaxLogm);
  s.CB.resize((1 << kMaxLogm) / kBandSize);
  s.residual.resize(1 << kMaxLogm);
  for (int i = 0; i < n; ++i) s.samples[i] = samples[i];
  const int32_t bits = QuantiseBlock(s.samples.data(), s.TK.data(), logm, s.CB.data(), s.dct) - 32;
  const Trial plain = Evaluate(samples, logm, bits, s);
  if (plain.bytes == INT32_MAX) {
    FitBlock(samples, logm, record, s);
  } else {
    Keep(plain, logm, record, s);
  }
  record.quickBytes = record.bytes;
}

void RefineBlock(const int16_t* samples, BlockRecord& record, BlockSearchScratch& s) {
  if (record.refined) return;
  record.refined = true;
  const int logm = record.logm;
  const int n = 1 << logm;
  for (int i = 0; i < n; ++i) s.samples[i] = samples[i];
  FDCT(s.samples.data(), logm, s.dct);
  const double step = QuantisationStep(logm);
  for (int i = 0; i < n; ++i) s.quotients[i] = s.samples[i] / step;
  // The residual's variance at plain rounding: the quotient errors times
  // step^2 / N = 16 per coefficient, spread over the block, plus the
  // rounding of the reconstruction.
  double error = 0;
  for (int i = 0; i < n; ++i) {
    const double e = static_cast<double>(RoundHalfAway(s.quotients[i])) - s.quotients[i];
    error += e * e;
  }
  const double variance = 16.0 * error / n + 1.0 / 12;
  const double base = kBitsPerLogVariance / variance;
  for (const double scale : kPriceScales) {
    const int32_t bits = SearchBandCodes(s.quotients.data(), logm, base * scale, s.TK.data(), s.CB.data(), s.bands);
    const Trial trial = Evaluate(samples, logm, bits, s);
    if (trial.bytes < record.bytes) Keep(trial, logm, record, s);
  }
}

}  // namespace zevo
