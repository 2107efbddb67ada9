#include "encode/quantise.h"

#include <cmath>
#include <type_traits>

#include "common/cpu.h"
#include "encode/floor_log2.h"
#include "entropy/band_codes.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {
namespace {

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

// use(i, coefficients[i] / step) for each i. A power-of-two step has an
// exact reciprocal, and x * 2^-j is the same rounding of the same value as
// x / 2^j, for a fraction of the time.
template <typename Use>
inline void EachQuotient(const double* coefficients, int n, double step, Use use) {
  int exponent = 0;
  if (std::frexp(step, &exponent) == 0.5) {
    const double reciprocal = 1.0 / step;
    for (int i = 0; i < n; ++i) use(i, coefficients[i] * reciprocal);
  } else {
    for (int i = 0; i < n; ++i) use(i, coefficients[i] / step);
  }
}

[[gnu::always_inline]] inline void QuantiseLoop(const double* coefficients, int n, double step, int32_t* TK) {
  // Coefficients below 2^29 steps give quotients within 2^29.
  if (MagnitudesBelow(coefficients, n, 0x1p29 * step)) {
    EachQuotient(coefficients, n, step, [TK](int i, double q) { TK[i] = RoundInRange(q); });
  } else {
    EachQuotient(coefficients, n, step, [TK](int i, double q) { TK[i] = RoundHalfAway(q); });
  }
}

struct BandStatistics {
  int32_t smallest;
  int32_t largest;
  double sum;
  double sumSquares;
};

// Below this magnitude and count the sums and the squares' sums are exact
// in int32 and in double, so they equal the sequential double sums.
constexpr int32_t kExactMagnitude = 1 << 21;
constexpr int kExactCount = 1 << 10;

template <typename Count>
bool MomentsExact(const BandStatistics& statistics, Count count) {
  return count <= kExactCount && statistics.smallest > -kExactMagnitude && statistics.largest < kExactMagnitude;
}

// The helpers take the count as int or as a compile-time constant (Count).
// The extremes, and in the same pass the sums in integers, which are the
// moments when MomentsExact (else they may have wrapped, and stay unused).
template <typename Count>
BandStatistics Survey(const int32_t* values, Count count) {
  int32_t largest = values[0];
  int32_t smallest = values[0];
  uint32_t sum = 0;
  uint64_t sumSquares = 0;
  for (int i = 0; i < count; ++i) {
    largest = values[i] > largest ? values[i] : largest;
    smallest = values[i] < smallest ? values[i] : smallest;
    const auto value = static_cast<uint32_t>(values[i]);
    sum += value;
    const uint32_t magnitude = values[i] < 0 ? 0u - value : value;
    sumSquares += uint64_t{magnitude} * magnitude;  // a widening multiply
  }
  BandStatistics statistics{smallest, largest, 0.0, 0.0};
  if (MomentsExact(statistics, count)) {
    statistics.sum = static_cast<int32_t>(sum);
    statistics.sumSquares = static_cast<double>(sumSquares);
  }
  return statistics;
}

// The moments Survey left out: sequential double sums.
template <typename Count>
void AddMoments(const int32_t* values, Count count, BandStatistics& statistics) {
  if (MomentsExact(statistics, count)) return;
  for (int i = 0; i < count; ++i) {
    const double dv = values[i];
    statistics.sum += dv;
    statistics.sumSquares += dv * dv;
  }
}

struct RicePair {
  int32_t atK;
  int32_t aboveK;
};

// Rice lengths for k and k + 1 (k + 1 < 32) in one pass. Unsigned 32-bit
// sums wrap exactly as the 32-bit result of the 64-bit sum does.
template <typename Count>
RicePair RiceLengths(const int32_t* values, Count count, int k) {
  uint32_t atK = 0;
  uint32_t aboveK = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t q = Fold(values[i]) >> k;
    atK += q;
    aboveK += q >> 1;
  }
  const auto n = static_cast<uint32_t>(count);
  return {static_cast<int32_t>(atK + n * (1u + k)), static_cast<int32_t>(aboveK + n * (2u + k))};
}

template <typename Count>
int32_t TernaryLength(const int32_t* values, Count count) {
  int32_t total = 0;
  for (int i = 0; i < count; ++i) total += values[i] == 0 ? 1 : 2;
  return total;
}

template <typename Count>
int32_t TernaryPairLength(const int32_t* values, Count count) {
  int32_t total = 0;
  for (int i = 0; i + 1 < count; i += 2) total += (values[i] == 0 && values[i + 1] == 0) ? 1 : 4;
  return total;
}

template <typename Count>
int32_t ChooseTernaryCode(const int32_t* values, Count count, int8_t* code) {
  const int32_t single = TernaryLength(values, count);
  const int32_t pairs = TernaryPairLength(values, count);
  // The pair code must save at least 4 bits.
  if (pairs <= single - 4) {
    *code = -2;
    return pairs;
  }
  *code = -1;
  return single;
}

// The first of the two Rice parameters a band tries: floor(log2) of the
// values' standard deviation, at least 0.
template <typename Count>
int RiceParameter(const int32_t* values, Count count, BandStatistics& statistics) {
  AddMoments(values, count, statistics);
  const double mean = statistics.sum / count;
  double deviation = std::sqrt(statistics.sumSquares / count - mean * mean);
  if (!(deviation >= 1.0)) deviation = 1.0;  // also NaN from a rounded negative variance
  return FloorLog2(deviation);
}

template <typename Count>
int32_t ChooseRiceCode(const int32_t* values, Count count, int k0, int8_t* code) {
  RicePair lengths;
  if (k0 + 1 < 32) {
    lengths = RiceLengths(values, count, k0);
  } else {
    lengths = {RiceCodeLength(values, count, k0), RiceCodeLength(values, count, k0 + 1)};
  }
  if (lengths.aboveK <= lengths.atK) {  // a tie goes to the larger parameter
    *code = static_cast<int8_t>(k0 + 1);
    return lengths.aboveK;
  }
  *code = static_cast<int8_t>(k0);
  return lengths.atK;
}

enum class BandKind { Zero, Ternary, Rice };

BandKind KindOf(const BandStatistics& statistics) {
  if (statistics.largest == 0 && statistics.smallest == 0) return BandKind::Zero;
  if (statistics.largest <= 1 && statistics.smallest >= -1) return BandKind::Ternary;
  return BandKind::Rice;
}

// k0: the Rice parameter of a Rice band.
template <typename Count>
int32_t ChooseCodeOfKind(const int32_t* values, Count count, BandKind kind, int k0, int8_t* code) {
  if (kind == BandKind::Zero) {
    *code = -3;
    return 0;
  }
  if (kind == BandKind::Ternary) return ChooseTernaryCode(values, count, code);
  return ChooseRiceCode(values, count, k0, code);
}

[[gnu::always_inline]] inline void DivideByStepLoop(const double* coefficients, int n, double step,
                                                    double* quotients) {
  EachQuotient(coefficients, n, step, [quotients](int i, double q) { quotients[i] = q; });
}

// In three passes over the bands, each of independent bands, so that the
// processor overlaps their latencies (the square root and the logarithm
// above all), which band after band it could not. With the count 32 a
// constant, the loops unroll and the divisions by it become exact products.
[[gnu::always_inline]] inline int32_t ChooseBandCodesLoop(const int32_t* TK, int bands, int8_t* CB) {
  constexpr std::integral_constant<int, kBandSize> count{};
  BandStatistics statistics[kMaxBands];
  BandKind kind[kMaxBands];
  int k0[kMaxBands];
  for (int b = 0; b < bands; ++b) {
    statistics[b] = Survey(TK + b * kBandSize, count);
    kind[b] = KindOf(statistics[b]);
  }
  for (int b = 0; b < bands; ++b) {
    k0[b] = kind[b] == BandKind::Rice ? RiceParameter(TK + b * kBandSize, count, statistics[b]) : 0;
  }
  int32_t total = 0;
  for (int b = 0; b < bands; ++b) total += ChooseCodeOfKind(TK + b * kBandSize, count, kind[b], k0[b], &CB[b]);
  return total;
}

// The v4 copies convert doubles to integers faster still; of the band
// choice they would be slower.
using QuantiseLoops = CopiesUpTo<CpuLevel::kAvx512, QuantiseLoop>;
using DivideByStepLoops = CopiesUpTo<CpuLevel::kAvx512, DivideByStepLoop>;
using ChooseBandCodesLoops = CopiesUpTo<CpuLevel::kAvx2, ChooseBandCodesLoop>;

}  // namespace

void Quantise(const double* coefficients, int n, double step, int32_t* TK) {
  QuantiseLoops::Run(coefficients, n, step, TK);
}

void DivideByStep(const double* coefficients, int n, double step, double* quotients) {
  DivideByStepLoops::Run(coefficients, n, step, quotients);
}

int32_t ChooseBandCodes(const int32_t* TK, int bands, int8_t* CB) { return ChooseBandCodesLoops::Run(TK, bands, CB); }

const CpuCopies<QuantiseFunction>& QuantiseCopies() { return QuantiseLoops::kTable; }
const CpuCopies<DivideByStepFunction>& DivideByStepCopies() { return DivideByStepLoops::kTable; }
const CpuCopies<ChooseBandCodesFunction>& ChooseBandCodesCopies() { return ChooseBandCodesLoops::kTable; }

int32_t RiceCodeLength(const int32_t* values, int count, int k) {
  return RiceLength(values, count, k, Fold);
}

int32_t NegatedRiceCodeLength(const int32_t* values, int count, int k) {
  return RiceLength(values, count, k, NegatedFold);
}

int32_t TernaryCodeLength(const int32_t* values, int count) { return TernaryLength(values, count); }

int32_t TernaryPairCodeLength(const int32_t* values, int count) { return TernaryPairLength(values, count); }

int32_t ChooseBandCode(const int32_t* values, int count, int8_t* code) {
  BandStatistics statistics = Survey(values, count);
  const BandKind kind = KindOf(statistics);
  const int k0 = kind == BandKind::Rice ? RiceParameter(values, count, statistics) : 0;
  return ChooseCodeOfKind(values, count, kind, k0, code);
}

int32_t QuantiseBlock(double* block, int32_t* TK, int logm, int8_t* CB, DctWorkspace& workspace) {
  FDCT(block, logm, workspace);
  const int n = 1 << logm;
  Quantise(block, n, QuantisationStep(logm), TK);

  const int bands = n / kBandSize;
  int32_t total = ChooseBandCodes(TK, bands, CB);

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
