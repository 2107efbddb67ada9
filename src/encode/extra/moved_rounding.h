// The reconstruction of a record being polished, and what a few coefficient
// moves would make of its residual: a value moves by at most the moves'
// bound (CoefficientDelta::Bound), so only the values whose distance from a
// rounding boundary is within it can round differently, and only those are
// looked at (kept in buckets of that distance, sorted once per
// reconstruction, when a trial first needs them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/cpu.h"
#include "encode/extra/coefficient_delta.h"
#include "encode/extra/residual_cost.h"

namespace zevo {

class MovedRounding {
 public:
  // The record's reconstruction before rounding: the first n values of
  // rebuilt, whose storage it takes, leaving its own (of the same size).
  void Take(std::vector<double>& rebuilt, int n);
  // The reconstruction it holds, in sample order (n doubles).
  const double* Reconstruction() const { return rebuilt_.data(); }
  // h: the histogram of residual (the rounded reconstruction minus the
  // samples), changed to the one after the moves. Returns false, leaving h
  // as it was, when a residual leaves the limit.
  bool Histogram(const CoefficientDelta& moves, const int16_t* samples, const int16_t* residual,
                 ResidualHistogram& h);
  // Whether the last histogram is certain: every value it rounded anew lies
  // more than kTolerance from a rounding boundary, as every other value
  // does by its margin. Then its counts are those of the exact
  // reconstruction, which the one held may differ from by up to kTolerance.
  bool Certain() const { return certain_; }
  // Takes the moves of the last histogram, which was certain: residual
  // changes where values round anew, and the reconstruction held moves by
  // the moves' sum rather than being transformed anew. Its drift from the
  // exact one stays near 1e-11 (two transforms' rounding, plus the sums'),
  // far below kTolerance.
  void Apply(const CoefficientDelta& moves, int16_t* residual);
  static constexpr double kTolerance = 1e-7;
  // Their copies for each processor level (common/cpu.h), which Histogram
  // and Apply choose among; tests run each.
  using HistogramFunction = bool (*)(MovedRounding&, const CoefficientDelta&, const int16_t*, const int16_t*,
                                     ResidualHistogram&);
  using ApplyFunction = void (*)(MovedRounding&, const CoefficientDelta&, int16_t*);
  static const CpuCopies<HistogramFunction>& HistogramCopies();
  static const CpuCopies<ApplyFunction>& ApplyCopies();

 private:
  static constexpr int kBuckets = 64;  // of the margin, 1/128 wide
  static int Bucket(double margin) {
    // Scaling by a power of two is exact, so a value in a bucket above
    // Bucket(bound) has a margin above bound.
    return static_cast<int>(std::clamp(margin * (2 * kBuckets), 0.0, kBuckets - 1.0));
  }
  // Histogram's and Apply's bodies, compiled into their copies; Sort, into
  // Histogram's.
  [[gnu::always_inline]] inline bool HistogramLoop(const CoefficientDelta& moves, const int16_t* samples,
                                                   const int16_t* residual, ResidualHistogram& h);
  [[gnu::always_inline]] inline void ApplyLoop(const CoefficientDelta& moves, int16_t* residual);
  [[gnu::always_inline]] inline void Sort();

  int n_ = 0;
  std::vector<double> rebuilt_;  // in position order
  bool sorted_ = false;
  bool nearSamples_ = false;  // every value below 2^29 in magnitude
  // In bucket order: each value's position, reconstruction and margin (how
  // far it may move before it could round differently, less kTolerance).
  std::vector<uint32_t> position_;
  std::vector<double> current_, margin_;
  int bucketEnd_[kBuckets] = {};
  std::vector<double> delta_;      // a trial's change, in the same order
  std::vector<uint32_t> crossed_;  // indices of the values it may round anew
  std::vector<int16_t> rounded_;   // their residuals after it, in the same order
  int crossedCount_ = 0;
  bool certain_ = false;
  std::vector<uint32_t> every_;  // 0 .. n - 1, the positions Apply sums at
};

}  // namespace zevo
