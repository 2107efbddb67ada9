#include "analysis/predict.h"

#include <algorithm>

namespace zevo {
namespace {

constexpr int kNoPrediction = -128;

// Index into x of the mirror-extended x~[m]: each end reflected with the end
// sample repeated (x~[-1] = x[0], x~[n] = x[n-1]).
int MirrorIndex(int m, int n) {
  if (m < 0) return -1 - m;
  if (m >= n) return 2 * n - 1 - m;
  return m;
}

// Squared error of y against x~ shifted by lag. Differences inside the frame
// are exact; those that reach into the mirrored ends wrap to 16 bits.
int64_t LagEnergy(int n, const int16_t* x, const int16_t* y, int lag) {
  const int first = std::max(0, -lag);    // i + lag >= 0 from here
  const int last = std::min(n, n - lag);  // i + lag < n below here
  // |t| <= 65535, so t * t is exact in 32 unsigned bits.
  uint64_t inside = 0;
  for (int i = first; i < last; ++i) {
    const auto t = static_cast<uint32_t>(y[i] - x[i + lag]);
    inside += t * t;
  }
  auto energy = static_cast<int64_t>(inside);
  for (int i = 0; i < first; ++i) {
    const int64_t t = static_cast<int16_t>(y[i] - x[MirrorIndex(i + lag, n)]);
    energy += t * t;
  }
  for (int i = last; i < n; ++i) {
    const int64_t t = static_cast<int16_t>(y[i] - x[MirrorIndex(i + lag, n)]);
    energy += t * t;
  }
  return energy;
}

}  // namespace

int PredictChannel(int n, const int16_t* x, const int16_t* y, int16_t* d) {
  int best = -kMaxLag;
  int64_t bestEnergy = LagEnergy(n, x, y, best);
  for (int lag = -kMaxLag + 1; lag <= kMaxLag; ++lag) {
    const int64_t energy = LagEnergy(n, x, y, lag);
    if (energy < bestEnergy) {  // ties keep the more negative lag
      best = lag;
      bestEnergy = energy;
    }
  }
  int64_t energyY = 0;
  for (int i = 0; i < n; ++i) energyY += int64_t{y[i]} * y[i];
  // 0.5 * Ey > E[best], exactly.
  if (!(energyY > 2 * bestEnergy)) return kNoPrediction;
  for (int i = 0; i < n; ++i) d[i] = static_cast<int16_t>(y[i] - x[MirrorIndex(i + best, n)]);
  return best;
}

void RestoreChannel(int lag, int n, const int16_t* x, int16_t* y, const int16_t* d) {
  for (int i = 0; i < n; ++i) y[i] = static_cast<int16_t>(d[i] + x[MirrorIndex(i + lag, n)]);
}

}  // namespace zevo
