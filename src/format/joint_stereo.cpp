/*
 * Subtracts the shifted, mirrored channel and adds it back; both wrap to 16 bits, so the round
 * trip is exact.
 */
#include "format/joint_stereo.h"

namespace zevo {

void DifferenceSignal(int lag, int n, const int16_t* x, const int16_t* y, int16_t* d) {
  for (int i = 0; i < n; ++i) d[i] = static_cast<int16_t>(y[i] - x[MirrorIndex(i + lag, n)]);
}

void RestoreChannel(int lag, int n, const int16_t* x, int16_t* y, const int16_t* d) {
  for (int i = 0; i < n; ++i) y[i] = static_cast<int16_t>(d[i] + x[MirrorIndex(i + lag, n)]);
}

}  // namespace zevo
