// The band search against its plain form, one coefficient and one band at
// a time: every copy (common/cpu.h) of the preparation makes each
// coefficient's choices, and every copy of the search chooses the values,
// codes and bits, as the plain form does, on music-like and extreme
// quotients at every price.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "encode/extra/band_bits.h"
#include "encode/extra/band_search.h"
#include "entropy/band_codes.h"
#include "format/format.h"
#include "format/numeric.h"
#include "test_support.h"

namespace zevo {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr int kCodes = kLargestRice + 4;  // -3 .. 30, at code + 3

double Squared(double e) { return e * e; }

// The choices of quotient x: its nearest value a, one step toward zero t,
// zero and the sign s, their folds and squared distances from x.
CoefficientChoices PlainChoices(double x) {
  CoefficientChoices c{};
  c.a = RoundHalfAway(x);
  c.s = c.a > 0 ? 1 : c.a < 0 ? -1 : 0;
  c.t = c.a - c.s;
  c.foldA = Fold(c.a);
  c.foldT = Fold(c.t);
  c.distanceA = Squared(static_cast<double>(c.a) - x);
  c.distanceT = Squared(static_cast<double>(c.t) - x);
  c.distanceZero = Squared(0.0 - x);
  c.distanceS = Squared(static_cast<double>(c.s) - x);
  return c;
}

// Each choice's price: lambda times its squared distance, or (lambda < 0)
// 0 for a and for whatever equals it, never for the others.
void PlainPrice(CoefficientChoices& c, double lambda) {
  if (lambda < 0) {
    c.priceA = 0;
    c.priceT = c.t == c.a ? 0 : kNever;
    c.priceZero = c.a == 0 ? 0 : kNever;
    c.priceS = c.s == c.a ? 0 : kNever;
  } else {
    c.priceA = lambda * c.distanceA;
    c.priceT = lambda * c.distanceT;
    c.priceZero = lambda * c.distanceZero;
    c.priceS = lambda * c.distanceS;
  }
}

// The band's largest fold and the Rice parameters tried: around the one
// whose 2^k suits the mean fold, within the width of the largest.
BandSearchScratch::Band PlainBand(const CoefficientChoices* c) {
  uint32_t largest = 0;
  uint64_t sum = 0;
  for (int i = 0; i < kBandSize; ++i) {
    largest = std::max(largest, c[i].foldA);
    sum += c[i].foldA;
  }
  const int top = std::min(kLargestRice, static_cast<int>(std::bit_width(largest)));
  const int suited = static_cast<int>(std::bit_width(sum / kBandSize)) - 1;
  const int first = std::clamp(suited - 2, 0, top);
  return {largest, first, std::clamp(suited + 1, first, top)};
}

// One value under one code: the value, its bits and its cost (bits plus
// price).
struct Pick {
  int32_t value;
  uint32_t bits;
  double cost;
};

// Under Rice k: zero, then t, then a where no dearer (ties to the nearer)
// and within the longest code.
Pick PlainRicePick(const CoefficientChoices& c, int k) {
  const uint32_t zeroBits = 1 + static_cast<uint32_t>(k);
  Pick best{0, zeroBits, static_cast<double>(zeroBits) + c.priceZero};
  for (const auto& [value, fold, price] : {std::tuple{c.t, c.foldT, c.priceT}, std::tuple{c.a, c.foldA, c.priceA}}) {
    const uint32_t bits = (fold >> k) + 1 + static_cast<uint32_t>(k);
    const double cost = static_cast<double>(bits) + price;
    if (bits <= kLongestCode && cost <= best.cost) best = {value, bits, cost};
  }
  return best;
}

// Ternary: 0 for one bit, or s for two where no dearer.
Pick PlainTernaryPick(const CoefficientChoices& c) {
  Pick best{0, 1, 1.0 + c.priceZero};
  if (c.s != 0 && 2.0 + c.priceS <= best.cost) best = {c.s, 2, 2.0 + c.priceS};
  return best;
}

// Ternary pairs: (0, 0) for one bit, or for four each value 0 or s,
// whichever is cheaper, where that is cheaper and not (0, 0).
double PlainPairCost(const CoefficientChoices& c0, const CoefficientChoices& c1, int32_t* v0, int32_t* v1) {
  const double zeros = 1.0 + c0.priceZero + c1.priceZero;
  const bool s0 = c0.s != 0 && c0.priceS < c0.priceZero, s1 = c1.s != 0 && c1.priceS < c1.priceZero;
  const double other = 4.0 + (s0 ? c0.priceS : c0.priceZero) + (s1 ? c1.priceS : c1.priceZero);
  const bool pair = (s0 || s1) && other < zeros;
  *v0 = pair && s0 ? c0.s : 0;
  *v1 = pair && s1 ? c1.s : 0;
  return pair ? other : zeros;
}

// The band's cost under each code tried (kNever for the others), each sum
// in coefficient order. Under Rice k, when every value's code fits, each
// value's cheapest choice without its constant 1 + k bits, and those added
// at the end; else PlainRicePick's costs.
void PlainBandCosts(const CoefficientChoices* c, const BandSearchScratch::Band& band, double* cost) {
  std::fill(cost, cost + kCodes, kNever);
  double zero = 0;
  for (int i = 0; i < kBandSize; ++i) zero += c[i].priceZero;
  cost[kZeroBand + 3] = zero;
  for (int k = band.firstRice; k <= band.lastRice; ++k) {
    double total = 0;
    if ((band.largestFold >> k) + 1 + static_cast<uint32_t>(k) <= kLongestCode) {
      for (int i = 0; i < kBandSize; ++i) {
        const double a = static_cast<double>(c[i].foldA >> k) + c[i].priceA;
        const double t = static_cast<double>(c[i].foldT >> k) + c[i].priceT;
        total += std::min({a, t, c[i].priceZero});
      }
      total += kBandSize * (1.0 + k);
    } else {
      for (int i = 0; i < kBandSize; ++i) total += PlainRicePick(c[i], k).cost;
    }
    cost[k + 3] = total;
  }
  if (band.largestFold <= 6) {
    double ternary = 0, pairs = 0;
    for (int i = 0; i < kBandSize; ++i) ternary += PlainTernaryPick(c[i]).cost;
    for (int i = 0; i < kBandSize; i += 2) {
      int32_t v0, v1;
      pairs += PlainPairCost(c[i], c[i + 1], &v0, &v1);
    }
    cost[kTernaryBand + 3] = ternary;
    cost[kTernaryPairBand + 3] = pairs;
  }
}

// The band's values under code, and their bits.
int32_t PlainBandValues(const CoefficientChoices* c, int code, int32_t* values) {
  int32_t bits = 0;
  for (int i = 0; i < kBandSize; ++i) {
    if (code == kZeroBand) {
      values[i] = 0;
    } else if (code == kTernaryPairBand) {
      if (i % 2 == 0) {
        PlainPairCost(c[i], c[i + 1], &values[i], &values[i + 1]);
        bits += values[i] == 0 && values[i + 1] == 0 ? 1 : 4;
      }
    } else {
      const Pick pick = code == kTernaryBand ? PlainTernaryPick(c[i]) : PlainRicePick(c[i], code);
      values[i] = pick.value;
      bits += static_cast<int32_t>(pick.bits);
    }
  }
  return bits;
}

struct Search {
  int32_t bits;
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
};

// The least total cost over the bands, each band's codes after the codes
// of the band before, the band after the last counting as code -1; ties to
// the lower code, before and after.
Search PlainSearch(const std::vector<CoefficientChoices>& prepared, int logm, double lambda) {
  const int n = 1 << logm, bands = n / kBandSize;
  std::vector<CoefficientChoices> c = prepared;
  for (CoefficientChoices& choice : c) PlainPrice(choice, lambda);
  std::vector<std::vector<double>> total(bands, std::vector<double>(kCodes));
  std::vector<std::vector<int>> from(bands, std::vector<int>(kCodes, 0));
  for (int b = 0; b < bands; ++b) {
    PlainBandCosts(&c[b * kBandSize], PlainBand(&c[b * kBandSize]), total[b].data());
    for (int s = 0; s < kCodes && b > 0; ++s) {
      if (total[b][s] == kNever) continue;
      double best = kNever;
      for (int p = 0; p < kCodes; ++p) {
        if (total[b - 1][p] == kNever) continue;
        const double via = total[b - 1][p] + DifferenceBits(p - 3, s - 3);
        if (via < best) {
          best = via;
          from[b][s] = p;
        }
      }
      total[b][s] += best;
    }
  }
  int state = 0;
  double best = kNever;
  for (int s = 0; s < kCodes; ++s) {
    if (total[bands - 1][s] == kNever) continue;
    const double end = total[bands - 1][s] + DifferenceBits(s - 3, -1);
    if (end < best) {
      best = end;
      state = s;
    }
  }
  Search search{0, std::vector<int32_t>(n), std::vector<int8_t>(bands)};
  for (int b = bands - 1; b >= 0; --b) {
    search.CB[b] = static_cast<int8_t>(state - 3);
    state = from[b][state];
  }
  for (int b = 0; b < bands; ++b) {
    search.bits += PlainBandValues(&c[b * kBandSize], search.CB[b], &search.TK[b * kBandSize]);
    search.bits += DifferenceBits(search.CB[b], b + 1 < bands ? search.CB[b + 1] : -1);
  }
  return search;
}

bool SameChoices(const CoefficientChoices& x, const CoefficientChoices& y) {
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  return x.a == y.a && x.t == y.t && x.s == y.s && x.foldA == y.foldA && x.foldT == y.foldT &&
         bits(x.distanceA) == bits(y.distanceA) && bits(x.distanceT) == bits(y.distanceT) &&
         bits(x.distanceZero) == bits(y.distanceZero) && bits(x.distanceS) == bits(y.distanceS);
}

// Quotients band by band of one kind each: near zero (ternary codes
// worth it), music-like falling with frequency, large (Rice parameters
// far up), small with an outlier at the integer limit (codes that do not
// fit, folds beyond 2^31), exactly on integers and half way, or about
// 2^30 (where the rounding that vectorises ends).
std::vector<double> Quotients(std::mt19937& random, int logm, const std::vector<int>& kinds) {
  const int n = 1 << logm;
  std::vector<double> q(n);
  for (int i = 0; i < n; ++i) {
    const int kind = kinds[(i / kBandSize) % kinds.size()];
    const double scale = kind == 0 ? 0.4 : kind == 1 ? 2000.0 / (1 + i / 16) : kind == 2 ? 3e6 : 1.0;
    q[i] = std::normal_distribution<double>(0, scale)(random);
    if (kind == 3 && i % kBandSize == 7) q[i] = i % 64 < 32 ? 3e9 : -3e9;
    if (kind == 4) q[i] = std::round(q[i] * 4) / (i % 2 == 0 ? 1 : 2);
    if (kind == 5) q[i] = (i % 2 == 0 ? 0x1p30 : -0x1p30) + (i % 3 == 0 ? 0.5 : i % 3 == 1 ? -0.5 : 0.0);
  }
  return q;
}

TEST(BandSearch, EveryCopyPreparesAndSearchesAsThePlainForm) {
  const struct {
    const char* what;
    std::vector<int> kinds;  // of the bands in turn
  } cases[] = {{"mixed", {0, 1, 2, 3}},     {"near zero", {0}},          {"music", {1, 0, 1}},
               {"large", {2}},              {"outliers", {3, 0}},        {"halves", {4, 0, 4}},
               {"about 2^30", {1, 5, 0}}};
  std::mt19937 random(21);
  for (const auto& c : cases) {
    for (int trial = 0; trial < 24; ++trial) {
      const int logm = trial < 16 ? 7 + trial % 2 : trial < 22 ? 10 : 12;
      const int n = 1 << logm;
      const std::vector<double> quotients = Quotients(random, logm, c.kinds);
      std::vector<CoefficientChoices> plain(n);
      for (int i = 0; i < n; ++i) plain[i] = PlainChoices(quotients[i]);
      for (CpuLevel level : test::CopyLevels(PrepareBandSearchCopies())) {
        const std::string where =
            std::string(CpuLevelName(level)) + " " + c.what + " trial " + std::to_string(trial);
        BandSearchScratch scratch;
        PrepareBandSearchCopies().At(level)(quotients.data(), logm, scratch);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(SameChoices(scratch.choices[i], plain[i])) << where << " at " << i;
        for (int b = 0; b < n / kBandSize; ++b) {
          const BandSearchScratch::Band band = PlainBand(&plain[b * kBandSize]);
          ASSERT_EQ(scratch.bands[b].largestFold, band.largestFold) << where << " band " << b;
          ASSERT_EQ(scratch.bands[b].firstRice, band.firstRice) << where << " band " << b;
          ASSERT_EQ(scratch.bands[b].lastRice, band.lastRice) << where << " band " << b;
        }
      }
      for (const double lambda : {-1.0, 0.0, 0.3, 2.0, 8.0, 1e6}) {
        const Search expected = PlainSearch(plain, logm, lambda);
        for (CpuLevel level : test::CopyLevels(SearchBandCodesCopies())) {
          const std::string where = std::string(CpuLevelName(level)) + " " + c.what + " trial " +
                                    std::to_string(trial) + " lambda " + std::to_string(lambda);
          BandSearchScratch scratch;
          PrepareBandSearch(quotients.data(), logm, scratch);
          Search search{0, std::vector<int32_t>(n), std::vector<int8_t>(n / kBandSize)};
          search.bits = SearchBandCodesCopies().At(level)(logm, lambda, search.TK.data(), search.CB.data(), scratch);
          ASSERT_EQ(search.CB, expected.CB) << where;
          ASSERT_EQ(search.TK, expected.TK) << where;
          ASSERT_EQ(search.bits, expected.bits) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zevo
