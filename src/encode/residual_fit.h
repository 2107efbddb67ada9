// The residual of a transform sub-block: the decoder's reconstruction minus
// the samples, modulo 2^16. A record holds residuals of at most 31 in
// magnitude; a lone click in a quiet block can quantise to nothing and leave
// more, so the encoder then quantises that block anew with a dither.
#pragma once

#include <cstdint>

#include "format/format.h"
#include "transform/dct.h"

namespace zevo {

struct ResidualSummary {
  int largest = 0;  // magnitude
  int nonzero = 0;
};

// residual[i] = low 16 bits of the rounded reconstruction, minus signal[i].
// Temp holds 2^logm doubles of scratch.
ResidualSummary ComputeResiduals(const int16_t* signal, const int32_t* TK, int logm, double* Temp,
                                 DctWorkspace& workspace, int16_t* residual);

// Called when ComputeResiduals found a residual beyond kMaxResidual:
// quantises the block's samples again with a dither (a few fixed seeds in
// turn, until the residual fits) and chooses the band codes of the new TK.
// Returns the summary of the final residual, which exceeds kMaxResidual
// only if no seed fitted.
ResidualSummary FitResiduals(const int16_t* signal, int32_t* TK, int8_t* CB, int logm, double* Temp,
                             DctWorkspace& workspace, int16_t* residual);

}  // namespace zevo
