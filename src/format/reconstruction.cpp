/*
 * Scales coefficients, inverts the transform, and combines the rounded result with another 16-bit
 * signal. RoundedMinus serves both directions: a rebuilt 100 minus sample 97 gives residual 3, and
 * 100 minus 3 gives 97 back.
 */
#include "format/reconstruction.h"

#include "common/cpu.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

static_assert(kMaxLogm <= kMaxTransformLogm, "the transform covers every record length");

void ReconstructBlock(const int32_t* TK, int logm, double* Temp, DctWorkspace& workspace) {
  const double step = QuantisationStep(logm);
  // Temp is filled first because FIDCT transforms it in place.
  for (int i = 0; i < (1 << logm); ++i) Temp[i] = TK[i] * step;
  FIDCT(Temp, logm, workspace);
}

namespace {

// Below 2^30 the rounding needs no saturation, so the loop vectorises;
// only a damaged stream reconstructs values beyond it.
[[gnu::always_inline]] inline void RoundedMinusLoop(const double* Temp, const int16_t* other, int n, int16_t* out) {
  const auto minus = [&](auto round) {
    for (int i = 0; i < n; ++i) {
      const auto rebuilt = static_cast<uint16_t>(round(Temp[i]));
      // Unsigned arithmetic makes the difference wrap modulo 2^16.
      out[i] = static_cast<int16_t>(static_cast<uint16_t>(rebuilt - static_cast<uint16_t>(other[i])));
    }
  };
  // The bound keeps the doubled value in RoundInRange within 32 bits. NaN fails the test and takes
  // the saturating loop.
  if (MagnitudesBelow(Temp, n, 0x1p30)) {
    minus([](double x) { return RoundInRange(x); });
  } else {
    minus([](double x) { return RoundHalfAway(x); });
  }
}

using RoundedMinusLoops = CopiesUpTo<CpuLevel::kAvx512, RoundedMinusLoop>;

}  // namespace

void RoundedMinus(const double* Temp, const int16_t* other, int n, int16_t* out) {
  RoundedMinusLoops::Run(Temp, other, n, out);
}

const CpuCopies<RoundedMinusFunction>& RoundedMinusCopies() { return RoundedMinusLoops::kTable; }

}  // namespace zevo
