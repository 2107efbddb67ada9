// Inter-channel prediction: channel 2 minus channel 1 shifted by a lag of
// up to 20 samples, channel 1 mirror-extended at both ends of the frame.
#pragma once

#include <cstdint>

namespace zevo {

constexpr int kMaxLag = 20;
constexpr int kLagCount = 2 * kMaxLag + 1;

// The error energies E[lag + 20] of every lag (n >= 20); returns sum y[i]^2.
int64_t PredictionEnergies(int n, const int16_t* x, const int16_t* y, int64_t* E);

// Returns the lag (-20..20) and fills d, or returns -128 and leaves d alone.
int PredictChannel(int n, const int16_t* x, const int16_t* y, int16_t* d);
// y[i] = d[i] + x~[i + lag], 16-bit wrapping; y and d are separate arrays.
void RestoreChannel(int lag, int n, const int16_t* x, int16_t* y, const int16_t* d);

}  // namespace zevo
