// The change that moving a few quantised coefficients makes to a block's
// reconstruction, summed basis function by basis function: far cheaper
// than an inverse transform when few coefficients move, and close to it
// (not bit for bit, so it only guides decisions that an exact
// reconstruction then confirms). Its cosines come from a table of
// correctly rounded values and IEEE basic operations, so its results are
// the same on every machine.
#pragma once

#include <cstdint>

namespace zevo {

// delta[t] += change * step * sqrt(2) / N * cos(pi (2t + 1) j / (2N)) for
// t = 0 .. N-1, N = 2^logm (7 <= logm <= 12), sqrt(1/2) times that for
// j = 0: the reconstruction's change when TK[j] grows by change.
void AddCoefficientDelta(int logm, int j, int32_t change, double* delta);

}  // namespace zevo
