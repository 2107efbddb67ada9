/*
 * Rebuilds a block from its quantised values, derives the residual and prices the record, leaving
 * both signals in buffers the next call overwrites. A Result carries no samples, so it must be
 * kept before another Evaluate or Dither.
 */
#include "encode/extra/exact_trial.h"

#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/reconstruction.h"

namespace zevo {

// Sized for the longest record; a shorter one uses only the first 2^logm entries.
void ExactTrial::Grow() {
  rebuilt_.resize(1 << kMaxLogm);
  residual_.resize(1 << kMaxLogm);
}

ExactTrial::Result ExactTrial::Evaluate(const int16_t* samples, const int32_t* TK, int logm, int32_t bits) {
  Grow();
  ReconstructBlock(TK, logm, rebuilt_.data(), dct_);
  RoundedMinus(rebuilt_.data(), samples, 1 << logm, residual_.data());
  Result result;
  result.histogram = CountResiduals(residual_.data(), 1 << logm);
  // Returns before a section is chosen, with a size no smaller result can lose to.
  if (result.histogram.largest > kMaxResidual) {
    result.bytes = INT32_MAX;
    return result;
  }
  result.section = CheapestResidualSection(result.histogram);
  // The bits are rounded up to whole bytes: 17 take 3.
  result.bytes = 1 + result.section.bytes + (bits + 7) / 8;
  return result;
}

void ExactTrial::KeepResidual(const Result& result, BlockRecord& record) const {
  const int n = 1 << record.logm;
  record.kind = kTransformRecord;
  record.value = 0;
  record.adaptive = result.section.adaptive;
  record.bytes = result.bytes;
  record.residual.assign(residual_.begin(), residual_.begin() + n);
  record.reconstruction.assign(rebuilt_.begin(), rebuilt_.begin() + n);
}

void ExactTrial::Keep(const Result& result, const int32_t* TK, const int8_t* CB, int logm, BlockRecord& record) const {
  const int n = 1 << logm;
  record.logm = logm;
  record.TK.assign(TK, TK + n);
  record.CB.assign(CB, CB + n / kBandSize);
  // Must follow the logm assignment, which sets how much KeepResidual copies.
  KeepResidual(result, record);
}

void ExactTrial::Dither(const int16_t* samples, int32_t* TK, int8_t* CB, int logm) {
  Grow();
  FitResiduals(samples, TK, CB, logm, rebuilt_.data(), dct_, residual_.data());
}

}  // namespace zevo
