// A transform record's values coded exactly: reconstructed as the decoder
// will (ReconstructBlock), the residual rounded off and counted, and the
// record priced with the cheaper residual model. Every record -e writes was
// last priced here.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/extra/block_record.h"
#include "encode/extra/residual_cost.h"
#include "transform/dct.h"

namespace zevo {

class ExactTrial {
 public:
  struct Result {
    ResidualHistogram histogram;
    ResidualSection section;
    int32_t bytes = 0;  // INT32_MAX when a residual leaves the limit
  };

  // The record of 2^logm samples with the values TK, whose CB and TK
  // sections take bits.
  Result Evaluate(const int16_t* samples, const int32_t* TK, int logm, int32_t bits);
  // The residual, reconstruction, model and size of result, the last
  // Evaluate's, into record (a transform record whose values are the ones
  // evaluated).
  void KeepResidual(const Result& result, BlockRecord& record) const;
  // The same, and TK and CB, of that result's 2^logm values.
  void Keep(const Result& result, const int32_t* TK, const int8_t* CB, int logm, BlockRecord& record) const;
  // The residual and reconstruction of the last Evaluate.
  const int16_t* Residual() const { return residual_.data(); }
  const std::vector<double>& Reconstruction() const { return rebuilt_; }
  // The reconstruction's storage (room for the longest record), for
  // MovedRounding::Take to exchange with its own: the next Evaluate
  // rebuilds it.
  std::vector<double>& ReconstructionStorage() {
    Grow();
    return rebuilt_;
  }
  // Quantises the samples anew with a dither until the residual fits
  // (FitResiduals), into TK and CB (2^logm values).
  void Dither(const int16_t* samples, int32_t* TK, int8_t* CB, int logm);

 private:
  void Grow();

  std::vector<double> rebuilt_;
  std::vector<int16_t> residual_;
  DctWorkspace dct_;
};

}  // namespace zevo
