#include "analysis/quantise.h"

#include <cmath>

#include "analysis/floor_log2.h"
#include "common/numeric.h"
#include "entropy/band_codes.h"

namespace zevo {
namespace {

constexpr int kMaxBands = (1 << kMaxLogm) / kBandSize;

// fold(-v) without overflowing for v = INT32_MIN: 2v - 1 above 0, -2v else.
uint32_t NegatedFold(int32_t v) {
  return v > 0 ? 2u * static_cast<uint32_t>(v) - 1u : 2u * (0u - static_cast<uint32_t>(v));
}

// Sum of (index >> k) + 1 + k; 64-bit shifts so that any k below 64 is defined.
template <typename Index>
int32_t RiceLength(const int32_t* values, int count, int k, Index index) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += static_cast<int64_t>(uint64_t{index(values[i])} >> k) + 1 + k;
  return static_cast<int32_t>(total);
}

}  // namespace

int32_t RiceCodeLength(const int32_t* values, int count, int k) {
  return RiceLength(values, count, k, Fold);
}

int32_t NegatedRiceCodeLength(const int32_t* values, int count, int k) {
  return RiceLength(values, count, k, NegatedFold);
}

int32_t TernaryCodeLength(const int32_t* values, int count) {
  int32_t total = 0;
  for (int i = 0; i < count; ++i) total += values[i] == 0 ? 1 : 2;
  return total;
}

int32_t TernaryPairCodeLength(const int32_t* values, int count) {
  int32_t total = 0;
  for (int i = 0; i + 1 < count; i += 2) total += (values[i] == 0 && values[i + 1] == 0) ? 1 : 4;
  return total;
}

int32_t ChooseBandCode(const int32_t* values, int count, int8_t* code) {
  int32_t largest = values[0];
  int32_t smallest = values[0];
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < count; ++i) {
    const int32_t v = values[i];
    if (v > largest) largest = v;
    if (v < smallest) smallest = v;
    const double dv = v;
    sum += dv;
    sumSquares += dv * dv;
  }
  if (largest == 0 && smallest == 0) {
    *code = -3;
    return 0;
  }
  if (largest <= 1 && smallest >= -1) {
    const int32_t single = TernaryCodeLength(values, count);
    const int32_t pairs = TernaryPairCodeLength(values, count);
    // The pair code must save at least 4 bits.
    if (pairs <= single - 4) {
      *code = -2;
      return pairs;
    }
    *code = -1;
    return single;
  }
  const double mean = sum / count;
  double deviation = std::sqrt(sumSquares / count - mean * mean);
  if (!(deviation >= 1.0)) deviation = 1.0;  // also NaN from a rounded negative variance
  const int k0 = FloorLog2(deviation);
  const int32_t r0 = RiceCodeLength(values, count, k0);
  const int32_t r1 = RiceCodeLength(values, count, k0 + 1);
  if (r1 <= r0) {  // a tie goes to the larger parameter
    *code = static_cast<int8_t>(k0 + 1);
    return r1;
  }
  *code = static_cast<int8_t>(k0);
  return r0;
}

int32_t QuantiseBlock(double* block, int32_t* TK, int logm, int8_t* CB, DctWorkspace& workspace) {
  FDCT(block, logm, workspace);
  const int n = 1 << logm;
  const double step = QuantisationStep(logm);
  for (int i = 0; i < n; ++i) TK[i] = RoundHalfAway(block[i] / step);

  const int bands = n / kBandSize;
  int32_t total = 0;
  for (int b = 0; b < bands; ++b) total += ChooseBandCode(TK + b * kBandSize, kBandSize, &CB[b]);

  // The CB section codes CB[b+1] - CB[b] (the band after the last counts
  // as -1), the negation of these differences.
  int32_t differences[kMaxBands];
  int32_t next = -1;
  for (int b = bands - 1; b >= 0; --b) {
    differences[b] = CB[b] - next;
    next = CB[b];
  }
  total += NegatedRiceCodeLength(differences, bands, 0);
  return total + 32;
}

}  // namespace zevo
