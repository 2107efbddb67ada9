// The codec's DCT-II: recursive cores with one half-length DCT-IV per
// level, each writing its coefficients straight to their natural places.
#include <cstddef>

#include "transform/dct.h"
#include "transform/rotate.h"

namespace zevo {
namespace {

// Sums x[i] + x[N - 1 - i] into the first half of out and differences
// x[i] - x[N - 1 - i] into the second, both in natural order. out may be
// in: i and N/2 - 1 - i read and write the same four slots, so they go
// together (for a pair, i, i + 1 and their mirrors). N >= 4.
void FoldHalves(double* out, const double* in, size_t n) {
  const size_t m = n / 2;
  InPairs(0, n / 4, [&](auto lanes, size_t i) {
    using T = decltype(lanes);
    const size_t j = m - sizeof(T) / sizeof(double) - i;  // the mirrors of i, lowest first
    const T a = Load<T>(in + i), b = Reversed(Load<T>(in + m + j));
    const T c = Reversed(Load<T>(in + j)), d = Load<T>(in + m + i);
    Store(out + i, a + b);
    Store(out + m + i, a - b);
    Store(out + j, Reversed(c + d));
    Store(out + m + j, Reversed(c - d));
  });
}

// Undoes FoldHalves up to the factor 2, from in into out, each result
// through finish (in place when out is in).
template <typename Finish>
void UnfoldHalves(double* out, const double* in, size_t n, Finish finish) {
  const size_t m = n / 2;
  InPairs(0, n / 4, [&](auto lanes, size_t i) {
    using T = decltype(lanes);
    const size_t j = m - sizeof(T) / sizeof(double) - i;
    const T a = Load<T>(in + i), b = Load<T>(in + m + i);
    const T c = Reversed(Load<T>(in + j)), d = Reversed(Load<T>(in + m + j));
    Store(out + i, finish(a + b));
    Store(out + m + j, finish(Reversed(a - b)));
    Store(out + j, finish(Reversed(c + d)));
    Store(out + m + i, finish(c - d));
  });
}

constexpr auto kAsItIs = [](auto x) { return x; };

// The DCT of in into out[k * stride], N = 2^logm >= 2: the odd
// coefficients from a DCT-IV of the differences, the even ones from the
// DCT of the sums, which w holds (N doubles; w may be in). Writing each
// coefficient to its final place spares a reordering pass.
void DctForwardCore(double* out, size_t stride, const double* in, double* w, int logm, DctWorkspace& workspace) {
  if (logm == 1) {
    const double a = in[0], b = in[1];
    out[0] = a + b;
    out[stride] = a - b;
    return;
  }
  const size_t n = size_t{1} << logm;
  FoldHalves(w, in, n);
  StridedDctIv(w + n / 2, 1, out + stride, 2 * stride, logm - 1, workspace.Real(), workspace.Imag());
  DctForwardCore(out, 2 * stride, w, w, logm - 1, workspace);
}

// Undoes DctForwardCore up to the factor N: from the coefficients
// in[k * stride] into v, N doubles, through w (N doubles; w may be v), each
// result through finish.
template <typename Finish = decltype(kAsItIs)>
void DctInverseCore(double* v, const double* in, size_t stride, double* w, int logm, DctWorkspace& workspace,
                    Finish finish = kAsItIs) {
  if (logm == 1) {
    const double a = in[0], b = in[stride];
    v[0] = finish(a + b);
    v[1] = finish(a - b);
    return;
  }
  const size_t n = size_t{1} << logm;
  StridedDctIv(in + stride, 2 * stride, w + n / 2, 1, logm - 1, workspace.Real(), workspace.Imag());
  DctInverseCore(w, in, 2 * stride, w, logm - 1, workspace);
  UnfoldHalves(v, w, n, finish);
}

}  // namespace

void FDCT(double* v, int logm, DctWorkspace& workspace) {
  CheckLogm("FDCT", logm);
  if (logm == 0) return;
  DctForwardCore(v, 1, v, workspace.Work(), logm, workspace);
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
  // The factor 1/N applied as the last level's results are stored.
  const double r = 1.0 / static_cast<double>(size_t{1} << logm);
  DctInverseCore(v, v, 1, workspace.Work(), logm, workspace, [r](auto x) { return x * r; });
}

}  // namespace zevo
