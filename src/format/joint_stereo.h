// Joint stereo: channel 2 coded as its difference d from channel 1 shifted
// by a lag, channel 1 mirror-extended at both ends of the frame with the end
// sample repeated (x~[-1] = x[0], x~[n] = x[n-1]); 16-bit wrapping.
#pragma once

#include <cstdint>

namespace zevo {

// Index into x (n samples) of the mirror-extended x~[m], |m - n/2| small.
inline int MirrorIndex(int m, int n) {
  if (m < 0) return -1 - m;
  if (m >= n) return 2 * n - 1 - m;
  return m;
}

// d[i] = y[i] - x~[i + lag].
void DifferenceSignal(int lag, int n, const int16_t* x, const int16_t* y, int16_t* d);
// y[i] = d[i] + x~[i + lag]; y and d are separate arrays.
void RestoreChannel(int lag, int n, const int16_t* x, int16_t* y, const int16_t* d);

}  // namespace zevo
