/*
 * Prices a record's values and codes, rebuilds its residual exactly, and lets that comparison
 * decide which record the caller keeps.
 */
#include "encode/extra/confirm_stage.h"

#include <algorithm>

#include "encode/extra/band_bits.h"
#include "format/format.h"

namespace zevo {

void ConfirmStage::Run(const int16_t* samples, const BlockRecord& fallback, BlockRecord& record) {
  const int logm = record.logm, n = 1 << logm;
  const int32_t bits = SectionBits(record.TK.data(), record.CB.data(), n / kBandSize);
  const ExactTrial::Result exact = trial_.Evaluate(samples, record.TK.data(), logm, bits);
  if (std::equal(record.residual.begin(), record.residual.begin() + n, trial_.Residual())) {
    // Equal residuals leave the record's size and values standing; only the reconstruction is
    // replaced.
    record.reconstruction.assign(trial_.Reconstruction().begin(), trial_.Reconstruction().begin() + n);
  } else if (exact.bytes <= fallback.bytes) {
    trial_.KeepResidual(exact, record);
  } else {
    // Overwrites the whole record, values and band codes included.
    record = fallback;
  }
}

}  // namespace zevo
