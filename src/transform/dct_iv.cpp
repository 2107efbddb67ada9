// DCT-IV of N points as a complex FFT of N/2 points between a pre- and a
// post-rotation; the scale sqrt(N) sits in the post-rotation table.
#include <cstddef>

#include "transform/dct.h"
#include "transform/rotate.h"
#include "transform/tables.h"

namespace zevo {
namespace {

// x[n] = in[n * inStride], X[k] goes to out[k * outStride]; N = 2^logm.
struct Strided {
  const double* in;
  size_t inStride;
  double* out;
  size_t outStride;
};

void DctIvOfTwo(const Strided& io, const DctIvTable& table) {
  const double a = io.in[0], b = io.in[io.inStride];
  io.out[0] = table.k1 * b + table.k0 * a;
  io.out[io.outStride] = table.k1 * a - b * table.k0;
}

// z[k] = x[2k] + i x[N - 1 - 2k], multiplied by e^(-i a_k), into re and im.
void SplitAndPreRotate(const Strided& io, double* re, double* im, size_t m, const DctIvTable& table) {
  const size_t n = 2 * m, s = io.inStride;
  for (size_t k = 0; k < m; ++k) {
    double r = io.in[2 * k * s], i = io.in[(n - 1 - 2 * k) * s];
    Rotate(r, i, table.preCos[k], table.preNegSum[k], table.preDiff[k]);
    re[k] = r;
    im[k] = i;
  }
}

// Element i of the FFT (read from its bit-reversed position) times
// g e^(-i b_i): X[2i] is its real part, X[N - 1 - 2i] minus its imaginary
// part. Entry e of the sum and difference tables skips i = M/2.
inline void PostRotateOne(const Strided& io, const double* re, const double* im, size_t i, size_t e, size_t n,
                          const DctIvTable& table) {
  const size_t p = table.fftPosition[i], s = io.outStride;
  double r = re[p], u = im[p];
  Rotate(r, u, table.postCos[i], table.postNegSum[e], table.postDiff[e]);
  io.out[2 * i * s] = r;
  io.out[(n - 1 - 2 * i) * s] = -u;
}

void PostRotateAndInterleave(const Strided& io, const double* re, const double* im, size_t m,
                             const DctIvTable& table) {
  const size_t n = 2 * m, q = m / 2, s = io.outStride;
  for (size_t i = 0; i < q; ++i) PostRotateOne(io, re, im, i, i, n, table);
  const size_t p = table.fftPosition[q];
  const double h = table.postCos[q];
  io.out[2 * q * s] = (im[p] + re[p]) * h;  // b = pi/4: two products
  io.out[(n - 1 - 2 * q) * s] = -((im[p] - re[p]) * h);
  for (size_t i = q + 1; i < m; ++i) PostRotateOne(io, re, im, i, i - 1, n, table);
}

void DctIv(const Strided& io, int logm, double* re, double* im) {
  if (logm == 0) {  // the scale sqrt(1) leaves the value as it is
    io.out[0] = io.in[0];
    return;
  }
  const DctIvTable& table = DctIvTables(logm);
  if (logm == 1) {
    DctIvOfTwo(io, table);
    return;
  }
  const size_t m = size_t{1} << (logm - 1);
  SplitAndPreRotate(io, re, im, m, table);
  SRFFT(re, im, logm - 1);
  PostRotateAndInterleave(io, re, im, m, table);
}

}  // namespace

void FDCTIV2(double* v, int logm, double* re, double* im) {
  CheckLogm("FDCTIV2", logm);
  DctIv({v, 1, v, 1}, logm, re, im);
}

void StridedDctIv(const double* in, size_t inStride, double* out, size_t outStride, int logm, double* re,
                  double* im) {
  DctIv({in, inStride, out, outStride}, logm, re, im);
}

}  // namespace zevo
