/*
 * Gives a record its exact size, by plain rounding or by Fit when that leaves the residual limit,
 * then lets the price search look for a smaller one. The order matters, since the price search
 * compares its trials with the record's bytes.
 */
#include "encode/extra/refine_stage.h"

#include <algorithm>

#include "encode/extra/band_bits.h"
#include "encode/extra/tuning.h"
#include "format/format.h"

namespace zevo {

void RefineStage::Run(const int16_t* samples, BlockRecord& record) {
  if (record.stage != RecordStage::Quick && record.stage != RecordStage::Estimated) return;
  const int logm = record.logm, n = 1 << logm;
  const ExactTrial::Result plain =
      trial_.Evaluate(samples, record.TK.data(), logm, SectionBits(record.TK.data(), record.CB.data(), n / kBandSize));
  if (plain.bytes == INT32_MAX) {
    Fit(samples, record);
  } else {
    trial_.KeepResidual(plain, record);
  }
  prices_.Run(samples, tuning::kPriceScales, record);
  record.stage = RecordStage::Refined;
}

void RefineStage::Fit(const int16_t* samples, BlockRecord& record) {
  const int logm = record.logm;
  trial_.Dither(samples, record.TK.data(), record.CB.data(), logm);
  // The dither may change the values, so their codes are chosen anew.
  const int32_t bits = ShortestBandCodes(record.TK.data(), logm, record.CB.data(), fitBands_);
  // Capped below at 2^24, an unfitted record still loses to a price that fits, and PolishStage's
  // margin sum cannot overflow.
  ExactTrial::Result fitted = trial_.Evaluate(samples, record.TK.data(), logm, bits);
  // Beyond the limit only when no dither fitted; the writer then refuses it.
  fitted.bytes = std::min(fitted.bytes, int32_t{1} << 24);
  trial_.KeepResidual(fitted, record);
}

}  // namespace zevo
