#include "encode/extra/estimate_stage.h"

#include <cstring>

#include "common/cpu.h"
#include "common/lanes.h"
#include "encode/block_planner.h"
#include "encode/extra/residual_cost.h"
#include "encode/extra/tuning.h"
#include "encode/quantise.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

namespace {

// The squared errors are formed four at a time and summed one after the
// other (n is a multiple of 4).
[[gnu::always_inline]] inline double ResidualVarianceLoop(const double* quotients, const int32_t* values, int n) {
  double error = 0;
  for (int i = 0; i < n; i += 4) {
    Quad q;
    Int32Quad v;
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

using ResidualVarianceLoops = CopiesUpTo<CpuLevel::kAvx2, ResidualVarianceLoop>;

// The record's size at plain rounding without coding it: its residual is
// close to a rounded Gaussian of that variance, whose entropy is
// log2(2 pi e variance) / 2 bits per sample; the range byte and the
// adaptive model's learning add a few more.
int32_t EstimatedBytes(int n, double variance, int32_t bits) {
  constexpr int64_t kLog2TwoPiE = 268317;  // in 1/65536 bits
  const int64_t perSample = (kLog2TwoPiE + FixedLog2(static_cast<uint32_t>(variance * 65536)) - (int64_t{16} << 16)) / 2;
  const int64_t residualBits = ((n * perSample) >> 16) + tuning::kEstimateOverheadBits;
  return static_cast<int32_t>(1 + (residualBits / 8 + 1) + (bits + 7) / 8);  // as ExactTrial counts
}

}  // namespace

double ResidualVariance(const double* quotients, const int32_t* values, int n) {
  return ResidualVarianceLoops::Run(quotients, values, n);
}

const CpuCopies<ResidualVarianceFunction>& ResidualVarianceCopies() { return ResidualVarianceLoops::kTable; }

double BasePrice(double plainVariance) {
  constexpr double kBitsPerLogVariance = 11.541560327111707;  // 8 / ln 2
  return kBitsPerLogVariance / plainVariance;
}

void EstimateStage::Quick(const int16_t* samples, int logm, bool forceTransform, BlockRecord& record) {
  const int n = 1 << logm;
  record.logm = logm;
  record.value = 0;
  record.stage = RecordStage::Final;
  record.searchEstimate = 0;
  if (!forceTransform && IsZeroBlock(samples, n)) {
    record.kind = kZeroRecord;
    record.bytes = 1;
    return;
  }
  const int16_t value = ConstantBlockValue(samples, n);
  if (!forceTransform && value != 0) {
    record.kind = kConstantRecord;
    record.value = value;
    record.bytes = 3;
    return;
  }
  coefficients_.resize(n);
  for (int i = 0; i < n; ++i) coefficients_[i] = samples[i];
  record.TK.resize(n);
  record.CB.resize(n / kBandSize);
  const int32_t bits = QuantiseBlock(coefficients_.data(), record.TK.data(), logm, record.CB.data(), dct_) - 32;
  record.quotients.resize(n);
  DivideByStep(coefficients_.data(), n, QuantisationStep(logm), record.quotients.data());
  // TK holds plain rounding of the same quotients.
  record.plainVariance = ResidualVariance(record.quotients.data(), record.TK.data(), n);
  record.kind = kTransformRecord;
  record.stage = RecordStage::Quick;
  record.bytes = EstimatedBytes(n, record.plainVariance, bits);
}

void EstimateStage::EstimateSearch(BlockRecord& record) {
  if (record.stage != RecordStage::Quick) return;
  const int logm = record.logm, n = 1 << logm;
  TK_.resize(n);
  CB_.resize(n / kBandSize);
  PrepareBandSearch(record.quotients.data(), logm, bands_);
  const double price = BasePrice(record.plainVariance) * tuning::kEstimatePriceScale;
  const int32_t bits = SearchBandCodes(logm, price, TK_.data(), CB_.data(), bands_);
  record.searchEstimate = EstimatedBytes(n, ResidualVariance(record.quotients.data(), TK_.data(), n), bits);
  record.stage = RecordStage::Estimated;
}

}  // namespace zevo
