#include "encode/predict.h"

#include <algorithm>
#include <array>

#include "format/format.h"
#include "format/joint_stereo.h"

namespace zevo {
namespace {

// y times a byte of x is below 2^23 in magnitude, so sums over this many
// samples stay within int32.
constexpr int kChunk = 256;

// Sum of y[i] * (256 high[i] + low[i]); multiply-adds of 16-bit lanes.
int64_t ChunkCorrelation(const int16_t* y, const int16_t* high, const int16_t* low, int count) {
  int32_t sumHigh = 0;
  int32_t sumLow = 0;
  for (int i = 0; i < count; ++i) {
    sumHigh += y[i] * high[i];
    sumLow += y[i] * low[i];
  }
  return int64_t{sumHigh} * 256 + sumLow;
}

// C[lag] = sum of y[i] * x[i + lag] over the i with i + lag inside the frame,
// chunk by chunk with x split into its high and low bytes.
void AddCorrelations(int n, const int16_t* x, const int16_t* y, int64_t* C) {
  int16_t high[kChunk + 2 * kMaxLag];
  int16_t low[kChunk + 2 * kMaxLag];
  for (int start = 0; start < n; start += kChunk) {
    const int end = std::min(n, start + kChunk);
    const int base = start - kMaxLag;  // x index of high[0]
    for (int j = std::max(0, base); j < std::min(n, end + kMaxLag); ++j) {
      high[j - base] = static_cast<int16_t>(x[j] >> 8);
      low[j - base] = static_cast<int16_t>(x[j] & 0xFF);
    }
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
      const int first = std::max(start, -lag);
      const int last = std::min(end, n - lag);
      if (first >= last) continue;
      const int offset = first + lag - base;
      C[lag + kMaxLag] += ChunkCorrelation(y + first, high + offset, low + offset, last - first);
    }
  }
}

// Sums of squares of the first and of the last k samples, k = 0..kMaxLag.
struct EdgeEnergies {
  int64_t total = 0;
  std::array<int64_t, kMaxLag + 1> head{};
  std::array<int64_t, kMaxLag + 1> tail{};
};

EdgeEnergies Energies(int n, const int16_t* s) {
  EdgeEnergies e;
  for (int i = 0; i < n; ++i) e.total += int64_t{s[i]} * s[i];
  for (int k = 1; k <= kMaxLag; ++k) {
    e.head[k] = e.head[k - 1] + int64_t{s[k - 1]} * s[k - 1];
    e.tail[k] = e.tail[k - 1] + int64_t{s[n - k]} * s[n - k];
  }
  return e;
}

// Terms that reach into the mirrored ends; their differences wrap to 16 bits.
int64_t MirroredEnergy(int n, const int16_t* x, const int16_t* y, int lag) {
  int64_t energy = 0;
  for (int i = 0; i < -lag; ++i) {
    const int64_t t = static_cast<int16_t>(y[i] - x[MirrorIndex(i + lag, n)]);
    energy += t * t;
  }
  for (int i = std::min(n, n - lag); i < n; ++i) {
    const int64_t t = static_cast<int16_t>(y[i] - x[MirrorIndex(i + lag, n)]);
    energy += t * t;
  }
  return energy;
}

}  // namespace

// Inside the frame (y - x)^2 = y^2 + x^2 - 2xy, summed over the overlap,
// whose squares are the totals less the uncovered ends.
int64_t PredictionEnergies(int n, const int16_t* x, const int16_t* y, int64_t* E) {
  int64_t C[kLagCount] = {};
  AddCorrelations(n, x, y, C);
  const EdgeEnergies ex = Energies(n, x);
  const EdgeEnergies ey = Energies(n, y);
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    const int64_t inY = ey.total - (lag < 0 ? ey.head[-lag] : ey.tail[lag]);
    const int64_t inX = ex.total - (lag < 0 ? ex.tail[-lag] : ex.head[lag]);
    E[lag + kMaxLag] = inY + inX - 2 * C[lag + kMaxLag] + MirroredEnergy(n, x, y, lag);
  }
  return ey.total;
}

int PredictChannel(int n, const int16_t* x, const int16_t* y, int16_t* d) {
  int64_t E[kLagCount];
  const int64_t energyY = PredictionEnergies(n, x, y, E);
  // The first smallest, so ties keep the more negative lag.
  const int best = static_cast<int>(std::min_element(E, E + kLagCount) - E) - kMaxLag;
  // 0.5 * Ey > E[best], exactly.
  if (!(energyY > 2 * E[best + kMaxLag])) return kNoLag;
  DifferenceSignal(best, n, x, y, d);
  return best;
}

}  // namespace zevo
