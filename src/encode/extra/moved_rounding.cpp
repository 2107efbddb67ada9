#include "encode/extra/moved_rounding.h"

#include <algorithm>
#include <cmath>

#include "common/cpu.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

void MovedRounding::Take(std::vector<double>& rebuilt, int n) {
  n_ = n;
  rebuilt_.resize(rebuilt.size());
  rebuilt_.swap(rebuilt);
  sorted_ = false;
}

void MovedRounding::Sort() {
  const int n = n_;
  position_.resize(n);
  current_.resize(n);
  margin_.resize(n);
  delta_.resize(n);
  crossed_.resize(n);
  // The margins and buckets in position order (in delta_ and crossed_ for
  // now), then each value in its bucket. A margin lies in [-kTolerance,
  // 0.5), so truncating it scaled is its bucket (and vectorises).
  const auto margins = [&](auto round) {
    for (int t = 0; t < n; ++t) {
      delta_[t] = 0.5 - std::abs(rebuilt_[t] - static_cast<double>(round(rebuilt_[t]))) - kTolerance;
      crossed_[t] = static_cast<uint32_t>(static_cast<int32_t>(delta_[t] * (2 * kBuckets)));
    }
  };
  nearSamples_ = MagnitudesBelow(rebuilt_.data(), n, 0x1p29);
  if (MagnitudesBelow(rebuilt_.data(), n, 0x1p30)) {
    margins([](double x) { return RoundInRange(x); });
  } else {
    margins([](double x) { return RoundHalfAway(x); });
  }
  // Even and odd positions counted and placed apart (the even ones first
  // in each bucket), so that neighbours in one bucket do not wait on one
  // count. n is even.
  int start[2][kBuckets] = {};
  for (int t = 0; t < n; t += 2) {
    ++start[0][crossed_[t]];
    ++start[1][crossed_[t + 1]];
  }
  for (int b = 0, end = 0; b < kBuckets; ++b) {
    const int even = start[0][b], odd = start[1][b];
    start[0][b] = end;
    start[1][b] = end + even;
    end += even + odd;
    bucketEnd_[b] = end;
  }
  const auto place = [&](int t, int i) {
    position_[i] = static_cast<uint32_t>(t);
    current_[i] = rebuilt_[t];
    margin_[i] = delta_[t];
  };
  for (int t = 0; t < n; t += 2) {
    place(t, start[0][crossed_[t]]++);
    place(t + 1, start[1][crossed_[t + 1]]++);
  }
  sorted_ = true;
}

bool MovedRounding::HistogramLoop(const CoefficientDelta& moves, const int16_t* samples, const int16_t* residual,
                                  ResidualHistogram& h) {
  if (!sorted_) Sort();
  const int end = bucketEnd_[Bucket(moves.Bound())];
  moves.Sum(position_.data(), end, delta_.data());
  int crossed = 0;
  for (int i = 0; i < end; ++i) {
    crossed_[crossed] = static_cast<uint32_t>(i);
    crossed += std::abs(delta_[i]) >= margin_[i];  // else it rounds as before
  }
  // Without branches: a value that rounds as before moves its count from
  // one place to the same; one beyond the limit is counted in the slot
  // after the histogram's and ends the trial. The changes go to partial
  // counts in turn, so that values near each other in sample order, whose
  // residuals are alike, do not wait on one count.
  constexpr int kParts = 4;
  constexpr uint32_t kBeyond = kHistogramSize;
  int32_t change[kParts][kBeyond + 1] = {};  // rows of 64: quick to index
  int outside = 0, uncertain = 0;  // counts, not flags: no value waits on the one before
  rounded_.resize(n_);
  const auto update = [&](auto round) {
    for (int c = 0; c < crossed; ++c) {
      const uint32_t i = crossed_[c], t = position_[i];
      const double value = current_[i] + delta_[i];
      const int rounded = round(value);
      uncertain += !(std::abs(value - rounded) < 0.5 - kTolerance);
      const int r = rounded - samples[t];
      rounded_[c] = static_cast<int16_t>(r);
      const uint32_t slot = std::min(static_cast<uint32_t>(r) + kMaxResidual, kBeyond);
      outside += slot == kBeyond;
      int32_t* part = change[c & (kParts - 1)];
      --part[residual[t] + kMaxResidual];
      ++part[slot];
    }
  };
  // The values stay below 2^30 when the reconstruction lies below 2^29
  // and the moves' bound below 2^28.
  if (nearSamples_ && moves.Bound() < 0x1p28) {
    update([](double x) { return RoundInRange(x); });
  } else {
    update([](double x) { return RoundHalfAway(x); });
  }
  crossedCount_ = crossed;
  certain_ = uncertain == 0;
  if (outside > 0) return false;
  for (int v = 0; v < kHistogramSize; ++v) h.counts[v] += (change[0][v] + change[1][v]) + (change[2][v] + change[3][v]);
  h.largest = 0;
  for (int v = kMaxResidual; v > 0 && h.largest == 0; --v) {
    if (h.counts[kMaxResidual + v] + h.counts[kMaxResidual - v] > 0) h.largest = v;
  }
  h.nonzero = n_ - h.counts[kMaxResidual];
  return true;
}

void MovedRounding::ApplyLoop(const CoefficientDelta& moves, int16_t* residual) {
  for (int c = 0; c < crossedCount_; ++c) residual[position_[crossed_[c]]] = rounded_[c];
  if (static_cast<int>(every_.size()) < n_) {
    every_.resize(n_);
    for (int t = 0; t < n_; ++t) every_[t] = static_cast<uint32_t>(t);
  }
  moves.Sum(every_.data(), n_, delta_.data());
  for (int t = 0; t < n_; ++t) rebuilt_[t] += delta_[t];
  sorted_ = false;
}

bool MovedRounding::Histogram(const CoefficientDelta& moves, const int16_t* samples, const int16_t* residual,
                              ResidualHistogram& h) {
  return CopiesUpTo<CpuLevel::kAvx2, &MovedRounding::HistogramLoop>::Run(*this, moves, samples, residual, h);
}

void MovedRounding::Apply(const CoefficientDelta& moves, int16_t* residual) {
  CopiesUpTo<CpuLevel::kAvx2, &MovedRounding::ApplyLoop>::Run(*this, moves, residual);
}

const CpuCopies<MovedRounding::HistogramFunction>& MovedRounding::HistogramCopies() {
  return CopiesUpTo<CpuLevel::kAvx2, &MovedRounding::HistogramLoop>::kTable;
}

const CpuCopies<MovedRounding::ApplyFunction>& MovedRounding::ApplyCopies() {
  return CopiesUpTo<CpuLevel::kAvx2, &MovedRounding::ApplyLoop>::kTable;
}

}  // namespace zevo
