#include "analysis/moved_rounding.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace zevo {

int MovedRounding::Bucket(double margin) {
  // Scaling by a power of two is exact, so a value in a bucket above
  // Bucket(bound) has a margin above bound.
  const double scaled = margin * (2 * kBuckets);
  return scaled <= 0 ? 0 : scaled >= kBuckets - 1 ? kBuckets - 1 : static_cast<int>(scaled);
}

void MovedRounding::Set(const double* rebuilt, int n) {
  n_ = n;
  position_.resize(n);
  current_.resize(n);
  margin_.resize(n);
  delta_.resize(n);
  crossed_.resize(n);
  // The margins and buckets in position order (in delta_ and crossed_ for
  // now), then each value in its bucket.
  int start[kBuckets] = {};
  for (int t = 0; t < n; ++t) {
    delta_[t] = 0.5 - std::abs(rebuilt[t] - static_cast<double>(RoundHalfAway(rebuilt[t]))) - 1e-9;
    crossed_[t] = static_cast<uint32_t>(Bucket(delta_[t]));
    ++start[crossed_[t]];
  }
  for (int b = 0, end = 0; b < kBuckets; ++b) {
    end += start[b];
    start[b] = end - start[b];
    bucketEnd_[b] = end;
  }
  for (int t = 0; t < n; ++t) {
    const int i = start[crossed_[t]]++;
    position_[i] = static_cast<uint32_t>(t);
    current_[i] = rebuilt[t];
    margin_[i] = delta_[t];
  }
}

bool MovedRounding::Histogram(const CoefficientDelta& moves, const int16_t* samples, const int16_t* residual,
                              ResidualHistogram& h) {
  const int end = bucketEnd_[Bucket(moves.Bound())];
  std::fill(delta_.begin(), delta_.begin() + end, 0.0);
  moves.AddTo(position_.data(), end, delta_.data());
  int crossed = 0;
  for (int i = 0; i < end; ++i) {
    crossed_[crossed] = static_cast<uint32_t>(i);
    crossed += std::abs(delta_[i]) >= margin_[i];  // else it rounds as before
  }
  // Without branches: a value that rounds as before moves its count from
  // one place to the same; one beyond the limit is counted at the limit
  // and ends the trial.
  bool within = true;
  for (int c = 0; c < crossed; ++c) {
    const uint32_t i = crossed_[c], t = position_[i];
    const int r = RoundHalfAway(current_[i] + delta_[i]) - samples[t];
    within = within && r >= -kMaxResidualMagnitude && r <= kMaxResidualMagnitude;
    --h.counts[residual[t] + kMaxResidualMagnitude];
    ++h.counts[std::clamp(r, -kMaxResidualMagnitude, kMaxResidualMagnitude) + kMaxResidualMagnitude];
  }
  if (!within) return false;
  h.largest = 0;
  for (int v = kMaxResidualMagnitude; v > 0 && h.largest == 0; --v) {
    if (h.counts[kMaxResidualMagnitude + v] + h.counts[kMaxResidualMagnitude - v] > 0) h.largest = v;
  }
  h.nonzero = n_ - h.counts[kMaxResidualMagnitude];
  return true;
}

}  // namespace zevo
