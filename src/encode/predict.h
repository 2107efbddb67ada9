// Inter-channel prediction: channel 2 minus channel 1 shifted by a lag of
// up to 20 samples, channel 1 mirror-extended at both ends of the frame.
#pragma once

#include <cstdint>

#include "format/format.h"

namespace zevo {

// The error energies E[lag + 20] of every lag (n >= 20); returns sum y[i]^2.
int64_t PredictionEnergies(int n, const int16_t* x, const int16_t* y, int64_t* E);

// Returns the lag (-20..20) and fills d, or returns kNoLag and leaves d alone.
int PredictChannel(int n, const int16_t* x, const int16_t* y, int16_t* d);

}  // namespace zevo
