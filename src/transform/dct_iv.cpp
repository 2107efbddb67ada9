// DCT-IV of N points as a complex FFT of N/2 points between a pre- and a
// post-rotation; the scale sqrt(N) sits in the post-rotation table.
#include <cstddef>

#include "transform/dct.h"
#include "transform/rotate.h"
#include "transform/tables.h"

namespace zevo {
namespace {

void DctIvOfTwo(double* v, const DctIvTable& table) {
  const double a = v[0], b = v[1];
  v[0] = table.k1 * b + table.k0 * a;
  v[1] = table.k1 * a - b * table.k0;
}

// z[k] = x[2k] + i x[N - 1 - 2k]: reals stay in v, imaginary parts go to w.
void Split(double* v, double* w, size_t m) {
  for (size_t k = 0; k < m; ++k) {
    w[m - 1 - k] = v[2 * k + 1];
    v[k] = v[2 * k];
  }
}

void PostRotate(double* v, double* w, size_t m, const DctIvTable& table) {
  const size_t q = m / 2;
  for (size_t i = 0; i < q; ++i) {
    Rotate(v[i], w[i], table.postCos[i], table.postNegSum[i], table.postDiff[i]);
  }
  const double h = table.postCos[q];
  const double t = (w[q] + v[q]) * h;
  w[q] = (w[q] - v[q]) * h;
  v[q] = t;
  for (size_t i = q + 1; i < m; ++i) {
    Rotate(v[i], w[i], table.postCos[i], table.postNegSum[i - 1], table.postDiff[i - 1]);
  }
}

// X[2m] is the real part of element m, X[2m + 1] minus the imaginary part
// of element M - 1 - m; filled from the top so nothing is overwritten early.
void Interleave(double* v, const double* w, size_t m) {
  const size_t n = 2 * m;
  for (size_t k = 0; k < m; ++k) {
    v[n - 2 - 2 * k] = v[m - 1 - k];
    v[n - 1 - 2 * k] = -w[k];
  }
}

}  // namespace

void FDCTIV2(double* v, int logm, double* imag) {
  CheckLogm("FDCTIV2", logm);
  if (logm == 0) return;  // the scale sqrt(1) leaves the value as it is
  const DctIvTable& table = DctIvTables(logm);
  if (logm == 1) {
    DctIvOfTwo(v, table);
    return;
  }
  const size_t m = size_t{1} << (logm - 1);
  Split(v, imag, m);
  for (size_t k = 0; k < m; ++k) {
    Rotate(v[k], imag[k], table.preCos[k], table.preNegSum[k], table.preDiff[k]);
  }
  ComplexFft(v, imag, logm - 1);
  PostRotate(v, imag, m, table);
  Interleave(v, imag, m);
}

}  // namespace zevo
