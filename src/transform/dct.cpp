// The codec's DCT-II: recursive cores with one half-length DCT-IV per
// level, and the reordering between split order and natural order.
#include <cstddef>
#include <utility>

#include "transform/dct.h"
#include "transform/rotate.h"

namespace zevo {
namespace {

inline void Butterfly(double* v, size_t p, size_t q) {
  const double a = v[p];
  v[p] = a + v[q];
  v[q] = a - v[q];
}

// Sums and differences of mirrored samples of in, the differences in
// natural order, into out (which may be in).
void FoldHalves(double* out, const double* in, size_t n) {
  for (size_t i = 0; i < n / 2; ++i) {
    const double a = in[i], b = in[n - 1 - i];
    out[i] = a + b;
    out[n - 1 - i] = a - b;
  }
  for (size_t i = 0; i < n / 4; ++i) std::swap(out[n / 2 + i], out[n - 1 - i]);
}

void UnfoldHalves(double* v, size_t n) {
  for (size_t i = 0; i < n / 4; ++i) std::swap(v[n / 2 + i], v[n - 1 - i]);
  for (size_t i = 0; i < n / 2; ++i) Butterfly(v, i, n - 1 - i);
}

// Coefficients of in, in split order, into out (which may be in): the odd
// ones from a DCT-IV of the differences, the even ones from the DCT of the
// sums. Reading in directly spares FDCT a copy.
void DctForwardCore(double* out, const double* in, int logm, double* imag) {
  const size_t n = size_t{1} << logm;
  FoldHalves(out, in, n);
  if (logm == 1) return;  // the fold of two points is their butterfly
  FDCTIV2(out + n / 2, logm - 1, imag);
  DctForwardCore(out, out, logm - 1, imag);
}

// Undoes DctForwardCore up to the factor N.
void DctInverseCore(double* v, int logm, double* imag) {
  if (logm == 1) {
    Butterfly(v, 0, 1);
    return;
  }
  const size_t n = size_t{1} << logm;
  FDCTIV2(v + n / 2, logm - 1, imag);
  DctInverseCore(v, logm - 1, imag);
  UnfoldHalves(v, n);
}

// Level L of split order, positions B .. 2B - 1 with B = N / 2^(L+1),
// holds X[2^L (2i + 1)].
void ScatterFromSplitOrder(double* v, const double* w, int logm) {
  const size_t n = size_t{1} << logm;
  for (int level = 0; level < logm; ++level) {
    const size_t b = n >> (level + 1), first = size_t{1} << level;
    for (size_t i = 0; i < b; ++i) v[first + i * 2 * first] = w[b + i];
  }
  v[0] = w[0];
}

void GatherIntoSplitOrder(double* w, const double* v, int logm) {
  const size_t n = size_t{1} << logm;
  for (int level = 0; level < logm; ++level) {
    const size_t b = n >> (level + 1), first = size_t{1} << level;
    for (size_t i = 0; i < b; ++i) w[b + i] = v[first + i * 2 * first];
  }
  w[0] = v[0];
}

}  // namespace

void FDCT(double* v, int logm, DctWorkspace& workspace) {
  CheckLogm("FDCT", logm);
  if (logm == 0) return;
  if (logm == 1) {
    Butterfly(v, 0, 1);
    return;
  }
  double* w = workspace.Work();
  DctForwardCore(w, v, logm, workspace.Imag());
  ScatterFromSplitOrder(v, w, logm);
}

void FIDCT(double* v, int logm, DctWorkspace& workspace) {
  CheckLogm("FIDCT", logm);
  if (logm == 0) return;
  if (logm == 1) {
    const double a = v[0], b = v[1];
    v[0] = (b + a) * 0.5;
    v[1] = (a - b) * 0.5;
    return;
  }
  double* w = workspace.Work();
  const size_t n = size_t{1} << logm;
  GatherIntoSplitOrder(w, v, logm);
  DctInverseCore(w, logm, workspace.Imag());
  const double r = 1.0 / static_cast<double>(n);
  for (size_t i = 0; i < n; ++i) v[i] = w[i] * r;
}

}  // namespace zevo
