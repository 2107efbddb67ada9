// The change that moving a few quantised coefficients makes to a block's
// reconstruction, summed basis function by basis function: far cheaper
// than an inverse transform when few coefficients move, and close to it
// (not bit for bit, so it only guides decisions that an exact
// reconstruction then confirms). Its cosines come from a table of
// correctly rounded values and IEEE basic operations, so its results are
// the same on every machine.
#pragma once

#include <cstdint>

#include "common/cpu.h"

namespace zevo {

class CoefficientDelta {
 public:
  static constexpr int kMostMoves = 8;

  explicit CoefficientDelta(int logm);
  // TK[j] grows by change (at most kMostMoves moves).
  void Add(int j, int32_t change);
  // delta[i] = the reconstruction's change at t = positions[i], for
  // i < count: change * step * sqrt(2) / N * cos(pi (2t + 1) j / (2N))
  // (sqrt(1/2) times that for j = 0), N = 2^logm, 7 <= logm <= 12, summed
  // move after move in the order they were added.
  void Sum(const uint32_t* positions, int count, double* delta) const;
  // Its copies for each processor level (common/cpu.h), which Sum chooses
  // among; tests run each.
  using SumFunction = void (*)(const CoefficientDelta&, const uint32_t*, int, double*);
  static const CpuCopies<SumFunction>& SumCopies();
  // No t's change (summed over the moves) exceeds this in magnitude.
  double Bound() const;

 private:
  [[gnu::always_inline]] inline void SumLoop(const uint32_t* positions, int count, double* delta) const;

  int logm_;
  const double* period_;
  unsigned mask_;
  int count_ = 0;
  double amplitude_[kMostMoves];
  unsigned first_[kMostMoves], stride_[kMostMoves];
};

}  // namespace zevo
