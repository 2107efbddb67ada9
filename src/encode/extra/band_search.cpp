#include "encode/extra/band_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/cpu.h"
#include "common/lanes.h"
#include "encode/extra/band_bits.h"
#include "encode/quantise.h"
#include "entropy/band_codes.h"
#include "format/format.h"
#include "format/numeric.h"

namespace zevo {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr int kStates = kLargestRice + 4;  // codes -3 .. 30

using Choices = CoefficientChoices;

// Fills the choices of quotient x, rounded by round (RoundHalfAway or, for
// |x| < 2^30, the same as RoundInRange), but for their prices.
template <typename Round>
void MakeChoices(double x, Round round, Choices& c) {
  // Without branches on the sign, which follows the signal.
  c.a = round(x);
  c.s = (c.a > 0) - (c.a < 0);
  c.t = c.a - c.s;
  c.foldA = Fold(c.a);
  c.foldT = Fold(c.t);
  // The values as doubles: t's from a's, exactly.
  const double a = static_cast<double>(c.a), sign = static_cast<double>(c.s);
  const double t = a - sign;
  const auto distance = [&](double v) {
    const double e = v - x;
    return e * e;
  };
  c.distanceA = distance(a);
  c.distanceT = distance(t);
  c.distanceZero = distance(0.0);
  c.distanceS = distance(sign);
}

[[gnu::always_inline]] inline void Price(Choices* choices, int n, double lambda) {
  if (lambda < 0) {  // the values stay as they are
    for (int i = 0; i < n; ++i) {
      Choices& c = choices[i];
      c.priceA = 0;
      c.priceT = c.t == c.a ? 0 : kNever;
      c.priceZero = c.a == 0 ? 0 : kNever;
      c.priceS = c.s == c.a ? 0 : kNever;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    Choices& c = choices[i];
    c.priceA = lambda * c.distanceA;
    c.priceT = lambda * c.distanceT;
    c.priceZero = lambda * c.distanceZero;
    c.priceS = lambda * c.distanceS;
  }
}

uint32_t RiceBits(uint32_t fold, int k) { return (fold >> k) + 1 + static_cast<uint32_t>(k); }

// The cheapest value of one coefficient under Rice parameter k, and its
// price; ties keep the nearer value.
struct Pick {
  int32_t value;
  double cost;
};

// Both costs formed and the cheaper one selected, without branches on the
// choice (which follows the signal).
Pick PickRice(const Choices& c, int k) {
  Pick best{0, static_cast<double>(1 + k) + c.priceZero};
  const uint32_t bitsT = RiceBits(c.foldT, k);
  const double costT = static_cast<double>(bitsT) + c.priceT;
  const bool t = bitsT <= kLongestCode && costT <= best.cost;
  best = {t ? c.t : best.value, t ? costT : best.cost};
  const uint32_t bitsA = RiceBits(c.foldA, k);
  const double costA = static_cast<double>(bitsA) + c.priceA;
  const bool a = bitsA <= kLongestCode && costA <= best.cost;
  return {a ? c.a : best.value, a ? costA : best.cost};
}

// The band's cost under Rice parameter k: PickRice's, summed.
double RiceCost(const Choices* c, int k) {
  double total = 0;
  for (int i = 0; i < kBandSize; ++i) total += PickRice(c[i], k).cost;
  return total;
}

inline Pair Min(Pair x, Pair y) { return y < x ? y : x; }  // std::min, lane by lane

// Lanes first and first + 1 of v, each read as a signed integer, as doubles.
template <int first>
inline Pair ToDoubles(Uint32Quad v) {
#ifdef __SSE2__
  const __m128i x = std::bit_cast<__m128i>(v);
  return _mm_cvtepi32_pd(first == 0 ? x : _mm_unpackhi_epi64(x, x));
#else
  return Pair{static_cast<double>(static_cast<int32_t>(v[first])),
              static_cast<double>(static_cast<int32_t>(v[first + 1]))};
#endif
}

// The band's costs under the Rice parameters first .. first + Count - 1
// into cost[k + 3], and its cost as a band of zeros. When every value's
// code fits the limit a value's cheapest choice needs no tests; the sums
// run side by side, each in its own order, two values' terms formed at
// once and added one after the other. A quotient fold >> k converts as a
// signed integer: below 2^31 for k >= 1, and for k = 0 the total is used
// only when every fold is at most 127.
template <int Count>
[[gnu::always_inline]] inline double RiceAndZeroCosts(const Choices* c, int first, uint32_t largestFold, double* cost) {
  double total[Count] = {}, zero = 0;
  for (int i = 0; i < kBandSize; i += 2) {
    const Choices &c0 = c[i], &c1 = c[i + 1];
    // The two coefficients' a folds, then their t folds.
    const Uint32Quad folds{c0.foldA, c1.foldA, c0.foldT, c1.foldT};
    const Pair priceA{c0.priceA, c1.priceA}, priceT{c0.priceT, c1.priceT}, priceZero{c0.priceZero, c1.priceZero};
    for (int j = 0; j < Count; ++j) {
      const Uint32Quad quotients = folds >> (first + j);
      const Pair a = ToDoubles<0>(quotients) + priceA;
      const Pair t = ToDoubles<2>(quotients) + priceT;
      const Pair least = Min(Min(a, t), priceZero);
      total[j] += least[0];
      total[j] += least[1];
    }
    zero += c0.priceZero;
    zero += c1.priceZero;
  }
  for (int j = 0; j < Count; ++j) {
    const int k = first + j;
    cost[k + 3] = RiceBits(largestFold, k) <= kLongestCode ? total[j] + kBandSize * (1.0 + k) : RiceCost(c, k);
  }
  return zero;
}

// The values and bits of two neighbours c[0] and c[1] under Rice parameter
// k, each lane's costs and choice as PickRice's, the tests' masks choosing
// without branches (which the compiler makes of PickRice's selections).
// A chosen value's bits are those its cost was formed with.
[[gnu::always_inline]] inline int32_t PickRicePair(const Choices* c, int k, int32_t* values) {
  const Uint32Quad bits =
      (Uint32Quad{c[0].foldA, c[1].foldA, c[0].foldT, c[1].foldT} >> k) + (1u + static_cast<uint32_t>(k));
  const Uint32Quad fits = bits <= kLongestCode;
  const Int64Pair fitA = reinterpret_cast<Int64Pair>(__builtin_shufflevector(fits, fits, 0, 0, 1, 1));
  const Int64Pair fitT = reinterpret_cast<Int64Pair>(__builtin_shufflevector(fits, fits, 2, 2, 3, 3));
  const Int64Pair bitsA = {bits[0], bits[1]}, bitsT = {bits[2], bits[3]}, bitsZero = {1 + k, 1 + k};
  const Pair zero = static_cast<double>(1 + k) + Pair{c[0].priceZero, c[1].priceZero};
  const Pair costT = ToDoubles<2>(bits) + Pair{c[0].priceT, c[1].priceT};
  const Int64Pair t = fitT & (costT <= zero);
  const Pair best = t ? costT : zero;
  const Pair costA = ToDoubles<0>(bits) + Pair{c[0].priceA, c[1].priceA};
  const Int64Pair a = fitA & (costA <= best);
  const Int64Pair value = a ? Int64Pair{c[0].a, c[1].a} : t ? Int64Pair{c[0].t, c[1].t} : Int64Pair{};
  const Int64Pair chosen = a ? bitsA : t ? bitsT : bitsZero;
  values[0] = static_cast<int32_t>(value[0]);
  values[1] = static_cast<int32_t>(value[1]);
  return static_cast<int32_t>(chosen[0] + chosen[1]);
}

// Each count's costs with copies of their own, called through this table
// rather than compiled into the search's copies, where the four bodies
// would crowd its loop over the bands.
constexpr double (*kRiceAndZeroCosts[])(const Choices*, int, uint32_t, double*) = {
    CopiesUpTo<CpuLevel::kAvx2, RiceAndZeroCosts<1>>::Run, CopiesUpTo<CpuLevel::kAvx2, RiceAndZeroCosts<2>>::Run,
    CopiesUpTo<CpuLevel::kAvx2, RiceAndZeroCosts<3>>::Run, CopiesUpTo<CpuLevel::kAvx2, RiceAndZeroCosts<4>>::Run};

Pick PickTernary(const Choices& c) {
  Pick best{0, 1.0 + c.priceZero};
  if (c.s != 0 && 2.0 + c.priceS <= best.cost) best = {c.s, 2.0 + c.priceS};
  return best;
}

// The pair (0, 0) for 1 bit, or each value its cheaper ternary choice for 4.
double PairCost(const Choices& c0, const Choices& c1, int32_t* v0, int32_t* v1) {
  const double zeros = 1.0 + c0.priceZero + c1.priceZero;
  const bool s0 = c0.s != 0 && c0.priceS < c0.priceZero;
  const bool s1 = c1.s != 0 && c1.priceS < c1.priceZero;
  const double other = 4.0 + (s0 ? c0.priceS : c0.priceZero) + (s1 ? c1.priceS : c1.priceZero);
  if ((s0 || s1) && other < zeros) {
    *v0 = s0 ? c0.s : 0;
    *v1 = s1 ? c1.s : 0;
    return other;
  }
  *v0 = 0;
  *v1 = 0;
  return zeros;
}

using Band = BandSearchScratch::Band;

// The band of the values whose largest folded nearest value is largestFold
// and whose folds sum to foldSum.
Band MakeBand(uint32_t largestFold, uint64_t foldSum) {
  // Above the width of the largest index every value codes as a quotient
  // of 0 and each step of k adds a bit per value. A Rice code fits a mean
  // index near 2^k; the moves toward zero favour the smaller parameters.
  const int top = std::min(kLargestRice, static_cast<int>(std::bit_width(largestFold)));
  const int suited = static_cast<int>(std::bit_width(foldSum / kBandSize)) - 1;
  const int first = std::clamp(suited - 2, 0, top);
  return {largestFold, first, std::clamp(suited + 1, first, top)};
}

// Costs of the band under the codes worth trying (kNever for the others):
// zero, and for values within +-3 the ternary codes, and the Rice
// parameters around the one that suits the mean index. Returns the
// largest code tried.
[[gnu::always_inline]] inline int BandCosts(const Choices* c, const Band& band, double* cost) {
  std::fill(cost, cost + kStates, kNever);
  cost[kZeroBand + 3] = kRiceAndZeroCosts[band.lastRice - band.firstRice](c, band.firstRice, band.largestFold, cost);
  if (band.largestFold <= 6) {  // every value within -3..3
    double ternary = 0, pairs = 0;
    for (int i = 0; i < kBandSize; ++i) ternary += PickTernary(c[i]).cost;
    for (int i = 0; i < kBandSize; i += 2) {
      int32_t v0, v1;
      pairs += PairCost(c[i], c[i + 1], &v0, &v1);
    }
    cost[kTernaryPairBand + 3] = pairs;
    cost[kTernaryBand + 3] = ternary;
  }
  return band.lastRice;
}

// Writes the band's values under code and returns their bits.
[[gnu::always_inline]] inline int32_t BandValues(const Choices* c, int code, int32_t* values) {
  int32_t bits = 0;
  if (code == kZeroBand) {
    std::fill(values, values + kBandSize, 0);
  } else if (code == kTernaryPairBand) {
    for (int i = 0; i < kBandSize; i += 2) {
      PairCost(c[i], c[i + 1], &values[i], &values[i + 1]);
      bits += values[i] == 0 && values[i + 1] == 0 ? 1 : 4;
    }
  } else if (code == kTernaryBand) {
    for (int i = 0; i < kBandSize; ++i) {
      values[i] = PickTernary(c[i]).value;
      bits += values[i] == 0 ? 1 : 2;
    }
  } else {
    for (int i = 0; i < kBandSize; i += 2) bits += PickRicePair(&c[i], code, &values[i]);
  }
  return bits;
}

[[gnu::always_inline]] inline void PrepareBandSearchLoop(const double* quotients, int logm,
                                                         BandSearchScratch& scratch) {
  const int n = 1 << logm;
  if (scratch.prepared.size() == static_cast<size_t>(n) &&
      std::memcmp(scratch.prepared.data(), quotients, n * sizeof(double)) == 0) {
    return;
  }
  scratch.prepared.assign(quotients, quotients + n);
  scratch.choices.resize(n);
  scratch.bands.resize(n / kBandSize);
  // Each band's folds summed as its choices are made.
  const auto prepare = [&](auto round) {
    for (int b = 0; b < n / kBandSize; ++b) {
      Choices* c = &scratch.choices[b * kBandSize];
      uint32_t largestFold = 0;
      uint64_t foldSum = 0;
      for (int i = 0; i < kBandSize; ++i) {
        MakeChoices(quotients[b * kBandSize + i], round, c[i]);
        largestFold = std::max(largestFold, c[i].foldA);
        foldSum += c[i].foldA;
      }
      scratch.bands[b] = MakeBand(largestFold, foldSum);
    }
  };
  if (MagnitudesBelow(quotients, n, 0x1p30)) {
    prepare([](double x) { return RoundInRange(x); });
  } else {
    prepare([](double x) { return RoundHalfAway(x); });
  }
}

[[gnu::always_inline]] inline int32_t SearchBandCodesLoop(int logm, double lambda, int32_t* TK, int8_t* CB,
                                                          BandSearchScratch& scratch) {
  const int n = 1 << logm;
  const int bands = n / kBandSize;
  scratch.from.resize(static_cast<size_t>(bands) * kStates);
  Choices* choices = scratch.choices.data();
  Price(choices, n, lambda);

  // Forward over the bands: the least total of bands 0..b ending in each
  // code (kNever for codes not tried), and the codes tried, in order.
  double previous[kStates], band[kStates];
  int previousLast = 0, tried[kStates], triedCount = 0;
  for (int b = 0; b < bands; ++b) {
    const int last = BandCosts(&choices[b * kBandSize], scratch.bands[b], band) + 3;
    int8_t* from = &scratch.from[static_cast<size_t>(b) * kStates];
    for (int s = 0; s <= last; ++s) {
      if (band[s] == kNever || b == 0) continue;
      double best = kNever;
      for (int i = 0; i < triedCount; ++i) {
        const int p = tried[i];
        const double total = previous[p] + DifferenceBits(p - 3, s - 3);
        if (total < best) {
          best = total;
          from[s] = static_cast<int8_t>(p);
        }
      }
      band[s] += best;
    }
    for (int s = 0; s <= last; ++s) previous[s] = band[s];  // (std::copy: a false bounds warning)
    previousLast = last;
    triedCount = 0;
    for (int s = 0; s <= last; ++s) {
      if (band[s] != kNever) tried[triedCount++] = s;
    }
  }
  // The band after the last counts as -1.
  int state = 0;
  double best = kNever;
  for (int s = 0; s <= previousLast; ++s) {
    if (previous[s] == kNever) continue;
    const double total = previous[s] + DifferenceBits(s - 3, -1);
    if (total < best) {
      best = total;
      state = s;
    }
  }
  for (int b = bands - 1; b >= 0; --b) {
    CB[b] = static_cast<int8_t>(state - 3);
    state = scratch.from[static_cast<size_t>(b) * kStates + state];
  }

  int32_t bits = 0;
  for (int b = 0; b < bands; ++b) {
    bits += BandValues(&choices[b * kBandSize], CB[b], TK + b * kBandSize);
    bits += DifferenceBits(CB[b], b + 1 < bands ? CB[b + 1] : -1);
  }
  return bits;
}

using PrepareBandSearchLoops = CopiesUpTo<CpuLevel::kAvx2, PrepareBandSearchLoop>;
using SearchBandCodesLoops = CopiesUpTo<CpuLevel::kAvx2, SearchBandCodesLoop>;

}  // namespace

void PrepareBandSearch(const double* quotients, int logm, BandSearchScratch& scratch) {
  PrepareBandSearchLoops::Run(quotients, logm, scratch);
}

int32_t SearchBandCodes(int logm, double lambda, int32_t* TK, int8_t* CB, BandSearchScratch& scratch) {
  return SearchBandCodesLoops::Run(logm, lambda, TK, CB, scratch);
}

const CpuCopies<PrepareBandSearchFunction>& PrepareBandSearchCopies() { return PrepareBandSearchLoops::kTable; }
const CpuCopies<SearchBandCodesFunction>& SearchBandCodesCopies() { return SearchBandCodesLoops::kTable; }

int32_t ShortestBandCodes(int32_t* TK, int logm, int8_t* CB, BandSearchScratch& scratch) {
  const std::vector<double> values(TK, TK + (1 << logm));
  PrepareBandSearch(values.data(), logm, scratch);
  return SearchBandCodes(logm, -1.0, TK, CB, scratch);
}

}  // namespace zevo
