// Helpers shared by the FFT, the DCT-IV kernel and the DCT cores.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/fatal.h"
#include "common/lanes.h"
#include "transform/dct.h"

namespace zevo {

// The kernels are written once for T = double and T = Pair (common/lanes.h),
// two doubles in one SSE2 (or NEON) register.
template <typename T>
inline T Load(const double* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // no alignment assumed
  return v;
}

template <typename T>
inline void Store(double* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The lanes swapped; a lone double stays as it is. Loads of mirrored
// elements come out reversed.
template <typename T>
inline T Reversed(T x) {
  if constexpr (sizeof(T) == sizeof(double)) {
    return x;
  } else {
    return __builtin_shufflevector(x, x, 1, 0);
  }
}

// step(Pair{}, i) for i = begin, begin + 2, ... while both i and i + 1 are
// below end, then step(double{}, i) for an odd one out.
template <typename Step>
inline void InPairs(size_t begin, size_t end, Step step) {
  size_t i = begin;
  for (; i + 2 <= end; i += 2) step(Pair{}, i);
  if (i < end) step(double{}, i);
}

// Multiplies (r, i) by e^(-i theta) with the table triple
// cos theta, -(sin theta + cos theta), sin theta - cos theta:
// three products instead of four, grouped exactly so.
template <typename T>
inline void Rotate(T& r, T& i, T cos, T negSum, T diff) {
  const T t = (i + r) * cos;
  const T newI = negSum * r + t;
  r = diff * i + t;
  i = newI;
}

// The transforms' bounds check, before anything is changed.
inline void CheckLogm(const char* routine, int logm) {
  if (logm < 0 || logm > kMaxTransformLogm) {
    FatalPrint(Format("Error: %s: logm = %d is out of bounds [%d, %d]\n", routine, logm, 0, kMaxTransformLogm));
  }
}

}  // namespace zevo
