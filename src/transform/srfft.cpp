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

// First butterflies of i = j and j + N/4 with their partners in the second
// half, then the L-shaped butterfly z_p -/+ i z_q of p = N/2 + j, q = p + N/4.
inline void SplitButterflies(double* re, double* im, size_t j, size_t n2, size_t n4) {
  const size_t p = n2 + j, q = p + n4;
  const double rp = re[j] - re[p], ip = im[j] - im[p];
  const double rq = re[j + n4] - re[q], iq = im[j + n4] - im[q];
  re[j] = re[j] + re[p];
  im[j] = im[j] + im[p];
  re[j + n4] = re[j + n4] + re[q];
  im[j + n4] = im[j + n4] + im[q];
  re[p] = rp + iq;
  re[q] = rp - iq;
  im[p] = ip - rq;
  im[q] = ip + rq;
}

// z_p by e^(-i pi/4) and z_q by e^(-3i pi/4).
inline void RotateEighth(double* re, double* im, size_t p, size_t q) {
  const double rp = re[p], ip = im[p], rq = re[q], iq = im[q];
  re[p] = (ip + rp) * kSqrtHalf;
  im[p] = (ip - rp) * kSqrtHalf;
  re[q] = (iq - rq) * kSqrtHalf;
  im[q] = (iq + rq) * (-0.7071067811865476);
}

void Srfft(double* re, double* im, int logm) {
  if (logm == 0) return;
  if (logm == 1) {
    const double r0 = re[0], i0 = im[0];
    re[0] = r0 + re[1];
    re[1] = r0 - re[1];
    im[0] = i0 + im[1];
    im[1] = i0 - im[1];
    return;
  }
  const size_t n = size_t{1} << logm, n2 = n / 2, n4 = n / 4, n8 = n / 8;
  const SrfftTwiddleTable* table = logm >= 4 ? &SrfftTwiddles(logm) : nullptr;
  for (size_t j = 0; j < n4; ++j) {
    SplitButterflies(re, im, j, n2, n4);
    const size_t p = n2 + j, q = p + n4;
    if (j == 0) continue;
    if (j == n8) {
      RotateEighth(re, im, p, q);
      continue;
    }
    const size_t k = j < n8 ? j - 1 : j - 2;
    Rotate(re[p], im[p], table->cos1[k], table->negSum1[k], table->diff1[k]);
    Rotate(re[q], im[q], table->cos3[k], table->negSum3[k], table->diff3[k]);
  }
  Srfft(re, im, logm - 1);
  if (logm == 2) return;  // the quarters are single points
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
  std::array<ReverseTable, kMaxLogm + 1> all{};
  for (int logm = 0; logm <= kMaxLogm; ++logm) all[logm] = BuildReverseTable(logm);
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
