#include "encode/residual_fit.h"

#include <algorithm>

#include "encode/quantise.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"

namespace zevo {

namespace {

constexpr int kMaxAttempts = 8;

// Quantises the block's coefficients with a dither in [-0.5, 0.5) added
// before rounding. That decorrelates the quantisation error from the
// signal: a click whose coefficients all lie below half a step is then
// spread into noise of a few units instead of being dropped whole. The
// dither is an integer sequence scaled by 2^-24, exact in a double, so the
// choice is the same on every machine.
void DitheredQuantise(const int16_t* signal, int logm, uint32_t seed, double* Temp, DctWorkspace& workspace,
                      int32_t* TK) {
  const int n = 1 << logm;
  for (int i = 0; i < n; ++i) Temp[i] = signal[i];
  FDCT(Temp, logm, workspace);
  const double step = QuantisationStep(logm);
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const double dither = static_cast<double>(state >> 8) * 0x1p-24 - 0.5;
    TK[i] = RoundHalfAway(Temp[i] / step + dither);
  }
}

}  // namespace

ResidualSummary ComputeResiduals(const int16_t* signal, const int32_t* TK, int logm, double* Temp,
                                 DctWorkspace& workspace, int16_t* residual) {
  const int n = 1 << logm;
  ReconstructBlock(TK, logm, Temp, workspace);
  RoundedMinus(Temp, signal, n, residual);
  // The extremes in 16 bits, which vectorises (the magnitude of -32768
  // needs 17).
  int16_t smallest = 0, largest = 0;
  int nonzero = 0;
  for (int i = 0; i < n; ++i) {
    smallest = std::min(smallest, residual[i]);
    largest = std::max(largest, residual[i]);
    nonzero += residual[i] != 0;
  }
  return {std::max<int>(largest, -static_cast<int>(smallest)), nonzero};
}

ResidualSummary FitResiduals(const int16_t* signal, int32_t* TK, int8_t* CB, int logm, double* Temp,
                             DctWorkspace& workspace, int16_t* residual) {
  const int n = 1 << logm;
  ResidualSummary summary;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    DitheredQuantise(signal, logm, static_cast<uint32_t>(attempt), Temp, workspace, TK);
    summary = ComputeResiduals(signal, TK, logm, Temp, workspace, residual);
    if (summary.largest <= kMaxResidual) break;
  }
  ChooseBandCodes(TK, n / kBandSize, CB);
  return summary;
}

}  // namespace zevo
