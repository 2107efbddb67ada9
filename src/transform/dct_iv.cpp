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

// p[0] and p[step]: a pair from strided input, or a lone double.
template <typename T>
inline T Gather(const double* p, ptrdiff_t step) {
  if constexpr (sizeof(T) == sizeof(double)) {
    return p[0];
  } else {
    return T{p[0], p[step]};
  }
}

// Stores lane l of v to p[l * step].
template <typename T>
inline void Scatter(double* p, ptrdiff_t step, T v) {
  if constexpr (sizeof(T) == sizeof(double)) {
    p[0] = v;
  } else {
    p[0] = v[0];
    p[step] = v[1];
  }
}

// A rotation table as plain pointers, like the strided vectors' own: the
// stores through memcpy might alias a span's or a struct's members, which
// would make the compiler reload them after every store.
struct Rotations {
  const double *cos, *negSum, *diff;
};

// z[k] = x[2k] + i x[N - 1 - 2k], multiplied by e^(-i a_k), into re and im;
// two k at a time, each lane as alone.
void SplitAndPreRotate(const Strided& io, double* re, double* im, size_t m, const DctIvTable& table) {
  const size_t n = 2 * m, s = io.inStride;
  const double* in = io.in;
  const Rotations pre{table.preCos.data(), table.preNegSum.data(), table.preDiff.data()};
  const auto twoSteps = static_cast<ptrdiff_t>(2 * s);
  InPairs(0, m, [&](auto lanes, size_t k) {
    using T = decltype(lanes);
    T r = Gather<T>(in + 2 * k * s, twoSteps), i = Gather<T>(in + (n - 1 - 2 * k) * s, -twoSteps);
    Rotate(r, i, Load<T>(pre.cos + k), Load<T>(pre.negSum + k), Load<T>(pre.diff + k));
    Store(re + k, r);
    Store(im + k, i);
  });
}

// Elements i (and i + 1) of the FFT, read from their bit-reversed
// positions, times g e^(-i b_i): X[2i] is the real part, X[N - 1 - 2i]
// minus the imaginary part. Entry e of the sum and difference tables skips
// i = M/2.
// What the post-rotation reads and where it writes, as plain pointers.
struct PostRotation {
  const double *re, *im;
  const uint16_t* fftPosition;
  Rotations rotations;
  double* out;
  size_t outStride;
};

template <typename T>
inline void PostRotate(const PostRotation& post, size_t i, size_t e, size_t n) {
  const uint16_t* p = post.fftPosition + i;
  const size_t s = post.outStride;
  T r, u;
  if constexpr (sizeof(T) == sizeof(double)) {
    r = post.re[p[0]];
    u = post.im[p[0]];
  } else {
    r = T{post.re[p[0]], post.re[p[1]]};
    u = T{post.im[p[0]], post.im[p[1]]};
  }
  const Rotations& b = post.rotations;
  Rotate(r, u, Load<T>(b.cos + i), Load<T>(b.negSum + e), Load<T>(b.diff + e));
  const auto twoSteps = static_cast<ptrdiff_t>(2 * s);
  Scatter(post.out + 2 * i * s, twoSteps, r);
  Scatter(post.out + (n - 1 - 2 * i) * s, -twoSteps, -u);
}

void PostRotateAndInterleave(const Strided& io, const double* re, const double* im, size_t m,
                             const DctIvTable& table) {
  const size_t n = 2 * m, q = m / 2, s = io.outStride;
  const PostRotation post{re, im, table.fftPosition.data(),
                          {table.postCos.data(), table.postNegSum.data(), table.postDiff.data()}, io.out, s};
  InPairs(0, q, [&](auto lanes, size_t i) { PostRotate<decltype(lanes)>(post, i, i, n); });
  const size_t p = table.fftPosition[q];
  const double h = table.postCos[q];
  io.out[2 * q * s] = (im[p] + re[p]) * h;  // b = pi/4: two products
  io.out[(n - 1 - 2 * q) * s] = -((im[p] - re[p]) * h);
  InPairs(q + 1, m, [&](auto lanes, size_t i) { PostRotate<decltype(lanes)>(post, i, i - 1, n); });
}

void DctIv(const Strided& io, int logm, double* re, double* im) {
  if (logm == 0) {  // the scale sqrt(1) leaves the value as it is
    io.out[0] = io.in[0];
    return;
  }
  const DctIvTable& table = kDctIvTables[logm];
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
