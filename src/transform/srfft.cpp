// Split-radix decimation-in-frequency FFT: one half-length and two
// quarter-length transforms per level, output in bit-reversed order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "transform/dct.h"
#include "transform/rotate.h"
#include "transform/tables.h"

namespace zevo {
namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

// z_p - i z_q and z_p + i z_q of one level, for one j or two neighbours.
template <typename T>
struct Ell {
  T pr, pi, qr, qi;
};

// First butterflies of i = j and j + N/4 with their partners in the second
// half (the sums stay in place), then the L-shaped butterfly of
// p = N/2 + j, q = p + N/4, whose results still await their twiddles.
template <typename T>
inline Ell<T> Butterflies(double* re, double* im, size_t j, size_t n2, size_t n4) {
  const size_t p = n2 + j, q = p + n4;
  const T r0 = Load<T>(re + j), i0 = Load<T>(im + j), r1 = Load<T>(re + j + n4), i1 = Load<T>(im + j + n4);
  const T r2 = Load<T>(re + p), i2 = Load<T>(im + p), r3 = Load<T>(re + q), i3 = Load<T>(im + q);
  const T rp = r0 - r2, ip = i0 - i2;
  const T rq = r1 - r3, iq = i1 - i3;
  Store(re + j, r0 + r2);
  Store(im + j, i0 + i2);
  Store(re + j + n4, r1 + r3);
  Store(im + j + n4, i1 + i3);
  return {rp + iq, ip - rq, rp - iq, ip + rq};
}

template <typename T>
inline void StoreEll(double* re, double* im, size_t j, size_t n2, size_t n4, const Ell<T>& e) {
  const size_t p = n2 + j, q = p + n4;
  Store(re + p, e.pr);
  Store(im + p, e.pi);
  Store(re + q, e.qr);
  Store(im + q, e.qi);
}

// j = N/8: z_p by e^(-i pi/4) and z_q by e^(-3i pi/4).
inline void EighthStep(double* re, double* im, size_t j, size_t n2, size_t n4) {
  const Ell<double> e = Butterflies<double>(re, im, j, n2, n4);
  StoreEll<double>(re, im, j, n2, n4,
                   {(e.pi + e.pr) * kSqrtHalf, (e.pi - e.pr) * kSqrtHalf, (e.qi - e.qr) * kSqrtHalf,
                    (e.qi + e.qr) * (-0.7071067811865476)});
}

// The rotation triples of the angles a and 3a, as plain pointers: the
// stores through memcpy might alias a span's members, which would make the
// compiler reload them after every store.
struct Twiddles {
  const double *cos1, *negSum1, *diff1, *cos3, *negSum3, *diff3;
};

// Any other j > 0: z_p and z_q rotated by table entry k.
template <typename T>
inline void TwiddledStep(double* re, double* im, size_t j, size_t n2, size_t n4, Twiddles t, size_t k) {
  Ell<T> e = Butterflies<T>(re, im, j, n2, n4);
  Rotate(e.pr, e.pi, Load<T>(t.cos1 + k), Load<T>(t.negSum1 + k), Load<T>(t.diff1 + k));
  Rotate(e.qr, e.qi, Load<T>(t.cos3 + k), Load<T>(t.negSum3 + k), Load<T>(t.diff3 + k));
  StoreEll(re, im, j, n2, n4, e);
}

// The butterflies and twiddles of one level, N = 2^logm >= 4. Every j is
// independent of the others, so the special ones go first and the rest
// run without branches.
inline void Level(double* re, double* im, int logm) {
  const size_t n = size_t{1} << logm, n2 = n / 2, n4 = n / 4, n8 = n / 8;
  StoreEll(re, im, 0, n2, n4, Butterflies<double>(re, im, 0, n2, n4));  // j = 0: no twiddle
  if (logm == 2) return;
  EighthStep(re, im, n8, n2, n4);
  if (logm == 3) return;
  const SrfftTwiddleTable& table = kSrfftTwiddles[logm];
  const Twiddles t{table.cos1.data(), table.negSum1.data(), table.diff1.data(),
                   table.cos3.data(), table.negSum3.data(), table.diff3.data()};
  const auto below = [&](auto lanes, size_t j) { TwiddledStep<decltype(lanes)>(re, im, j, n2, n4, t, j - 1); };
  const auto above = [&](auto lanes, size_t j) { TwiddledStep<decltype(lanes)>(re, im, j, n2, n4, t, j - 2); };
  // single j first, so that the pairs start on 16-byte boundaries
  below(double{}, 1);
  above(double{}, n8 + 1);
  InPairs(2, n8, below);
  InPairs(n8 + 2, n4, above);
}

// The recursion for a length known at compile time, which the compiler
// unrolls into straight-line code: the leaves of the general recursion.
template <int logm>
void FixedSrfft(double* re, double* im) {
  if constexpr (logm == 1) {
    const double r0 = re[0], i0 = im[0];
    re[0] = r0 + re[1];
    re[1] = r0 - re[1];
    im[0] = i0 + im[1];
    im[1] = i0 - im[1];
  } else if constexpr (logm >= 2) {
    constexpr size_t n2 = size_t{1} << (logm - 1), n4 = n2 / 2;
    Level(re, im, logm);
    FixedSrfft<logm - 1>(re, im);
    FixedSrfft<logm - 2>(re + n2, im + n2);
    FixedSrfft<logm - 2>(re + n2 + n4, im + n2 + n4);
  }
}

constexpr int kLeafLogm = 4;
constexpr auto kLeaves = []<size_t... logm>(std::index_sequence<logm...>) {
  return std::array<void (*)(double*, double*), sizeof...(logm)>{FixedSrfft<logm>...};
}(std::make_index_sequence<kLeafLogm + 1>());

void Srfft(double* re, double* im, int logm) {
  if (logm <= kLeafLogm) {
    kLeaves[logm](re, im);
    return;
  }
  const size_t n2 = size_t{1} << (logm - 1), n4 = n2 / 2;
  Level(re, im, logm);
  Srfft(re, im, logm - 1);
  Srfft(re + n2, im + n2, logm - 2);
  Srfft(re + n2 + n4, im + n2 + n4, logm - 2);
}

// T[k] is the h-bit reversal of k for h = ceil(logm / 2), built by doubling.
using ReverseTable = std::array<uint16_t, 64>;

constexpr ReverseTable BuildReverseTable(int logm) {
  ReverseTable t{0, 1};
  const int h = (logm >> 1) + (logm & 1);
  for (int level = 2; level <= h; ++level) {
    const size_t b = size_t{1} << (level - 1);
    for (size_t k = 0; k < b; ++k) {
      t[k] = static_cast<uint16_t>(2 * t[k]);
      t[k + b] = static_cast<uint16_t>(t[k] + 1);
    }
  }
  return t;
}

constexpr auto kReverseTables = [] {
  std::array<ReverseTable, kMaxTransformLogm + 1> all{};
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) all[logm] = BuildReverseTable(logm);
  return all;
}();

}  // namespace

void SRFFT(double* re, double* im, int logm) {
  CheckLogm("SRFFT", logm);
  Srfft(re, im, logm);
}

void BitReversePermute(double* v, int logm) {
  const size_t r = size_t{1} << (logm / 2);
  if (r <= 1) return;
  const ReverseTable& t = kReverseTables[logm];
  for (size_t j = 1; j < r; ++j) {
    const size_t base = r * t[j];
    std::swap(v[j], v[base]);
    for (size_t i = 1; i < t[j]; ++i) std::swap(v[j + i * r], v[base + t[i]]);
  }
}

void ComplexFft(double* re, double* im, int logm) {
  SRFFT(re, im, logm);
  if (logm > 1) {
    BitReversePermute(re, logm);
    BitReversePermute(im, logm);
  }
}

}  // namespace zevo
