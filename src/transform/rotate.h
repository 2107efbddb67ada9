// Helpers shared by the FFT and the DCT-IV kernel.
#pragma once

#include "common/fatal.h"
#include "transform/dct.h"

namespace zevo {

// Multiplies (r, i) by e^(-i theta) with the table triple
// cos theta, -(sin theta + cos theta), sin theta - cos theta:
// three products instead of four, grouped exactly so.
inline void Rotate(double& r, double& i, double cos, double negSum, double diff) {
  const double t = (i + r) * cos;
  const double newI = negSum * r + t;
  r = diff * i + t;
  i = newI;
}

// The transforms' bounds check, before anything is changed.
inline void CheckLogm(const char* routine, int logm) {
  if (logm < 0 || logm > kMaxLogm) {
    FatalPrint(Format("Error: %s: logm = %d is out of bounds [%d, %d]\n", routine, logm, 0, kMaxLogm));
  }
}

}  // namespace zevo
