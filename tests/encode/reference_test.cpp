// The fast forms of quantisation, band choice, the lag search and the band
// writer against their plain definitions, on random and extreme inputs:
// every decision, length, energy and byte must be the same, from every copy
// that this processor runs (common/cpu.h).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/byte_io.h"
#include "encode/predict.h"
#include "encode/quantise.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "format/format.h"
#include "format/numeric.h"
#include "test_support.h"

namespace zevo {
namespace {

struct Choice {
  int8_t code;
  int32_t length;
  bool operator==(const Choice&) const = default;
};

// Code lengths bit by bit from the codes (the band writer's bits are checked
// against PlainBits below): 0 takes one bit and +-1 two in the ternary code;
// a pair of zeros one bit and any other pair four in the pair code; Rice k
// takes fold >> k ones, a stop bit and k more bits, 32-bit total.
int32_t PlainTernaryLength(const std::vector<int32_t>& v) {
  int32_t bits = 0;
  for (const int32_t x : v) bits += x == 0 ? 1 : 2;
  return bits;
}

int32_t PlainPairLength(const std::vector<int32_t>& v) {
  int32_t bits = 0;
  for (size_t i = 0; i + 1 < v.size(); i += 2) bits += v[i] == 0 && v[i + 1] == 0 ? 1 : 4;
  return bits;
}

int32_t PlainRiceLength(const std::vector<int32_t>& v, int k) {
  int64_t bits = 0;
  for (const int32_t x : v) {
    const int64_t fold = x >= 0 ? 2 * int64_t{x} : -2 * int64_t{x} - 1;
    bits += (fold >> k) + 1 + k;
  }
  return static_cast<int32_t>(bits);
}

// floor(ln s / ln 2) with the C library's logarithm. It may differ from the
// correctly rounded one in the last bit, which matters only within a few
// ulps of a power of two above 1; no band here comes that close
// (band_code_test checks those values).
int PlainFloorLog2(double s) { return static_cast<int>(std::floor(std::log(s) / std::log(2.0))); }

// The band choice written straight from its definition.
Choice PlainBandCode(const std::vector<int32_t>& v) {
  const int count = static_cast<int>(v.size());
  int32_t largest = v[0];
  int32_t smallest = v[0];
  double sum = 0.0;
  double sumSquares = 0.0;
  for (const int32_t x : v) {
    largest = std::max(largest, x);
    smallest = std::min(smallest, x);
    sum += x;
    sumSquares += static_cast<double>(x) * x;
  }
  if (largest == 0 && smallest == 0) return {-3, 0};
  if (largest <= 1 && smallest >= -1) {
    const int32_t single = PlainTernaryLength(v);
    const int32_t pairs = PlainPairLength(v);
    return pairs <= single - 4 ? Choice{-2, pairs} : Choice{-1, single};
  }
  const double mean = sum / count;
  double deviation = std::sqrt(sumSquares / count - mean * mean);
  if (!(deviation >= 1.0)) deviation = 1.0;
  const int k0 = PlainFloorLog2(deviation);
  const int32_t r0 = PlainRiceLength(v, k0);
  const int32_t r1 = PlainRiceLength(v, k0 + 1);
  return r1 <= r0 ? Choice{static_cast<int8_t>(k0 + 1), r1} : Choice{static_cast<int8_t>(k0), r0};
}

Choice FastBandCode(const std::vector<int32_t>& v) {
  Choice choice{};
  choice.length = ChooseBandCode(v.data(), static_cast<int>(v.size()), &choice.code);
  return choice;
}

// Values of about 2^bits, some bands sparse, some with a large outlier.
std::vector<int32_t> RandomBand(std::mt19937& random, int count) {
  const int bits = std::uniform_int_distribution<int>(0, 31)(random);
  const int64_t reach = (int64_t{1} << bits) - 1;
  std::uniform_int_distribution<int64_t> value(-reach - 1, reach);
  std::bernoulli_distribution sparse(0.5);
  const bool isSparse = sparse(random);
  std::vector<int32_t> band(count);
  for (auto& x : band) x = isSparse && sparse(random) ? 0 : static_cast<int32_t>(value(random));
  if (sparse(random)) band[random() % count] = static_cast<int32_t>(random());
  return band;
}

TEST(ReferenceBandCode, RandomBandsOfEveryScale) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200000; ++trial) {
    const std::vector<int32_t> band = RandomBand(random, trial % 7 == 0 ? 2 + 2 * (trial % 40) : kBandSize);
    ASSERT_EQ(FastBandCode(band), PlainBandCode(band)) << trial;
  }
}

TEST(ReferenceBandCode, ExtremeValues) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (const int32_t fill : {kMin, kMax, kMin + 1, kMax - 1, 1 << 21, -(1 << 21), (1 << 21) - 1, 2, -2}) {
    for (int position = 0; position <= kBandSize; ++position) {
      std::vector<int32_t> band(kBandSize, position == kBandSize ? fill : 0);
      if (position < kBandSize) band[position] = fill;
      ASSERT_EQ(FastBandCode(band), PlainBandCode(band)) << fill << " at " << position;
    }
  }
}

// Records of bands, each random (RandomBand) or one extreme value in zeros,
// through every copy of the choice for a whole record.
TEST(ReferenceBandCode, EveryCopyChoosesEveryBandsPlainCode) {
  constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MAX, 1 << 21, -(1 << 21), (1 << 21) - 1};
  std::mt19937 random(9);
  for (int trial = 0; trial < 3000; ++trial) {
    const int bands = 1 + trial % kMaxBands;
    std::vector<int32_t> TK;
    std::vector<Choice> plain;
    for (int b = 0; b < bands; ++b) {
      std::vector<int32_t> band = RandomBand(random, kBandSize);
      if (random() % 16 == 0) {
        band.assign(kBandSize, 0);
        band[random() % kBandSize] = kExtremes[random() % std::size(kExtremes)];
      }
      plain.push_back(PlainBandCode(band));
      TK.insert(TK.end(), band.begin(), band.end());
    }
    int32_t plainTotal = 0;
    for (const Choice& choice : plain) plainTotal += choice.length;
    for (CpuLevel level : test::CopyLevels(ChooseBandCodesCopies())) {
      std::vector<int8_t> CB(bands, 99);
      ASSERT_EQ(ChooseBandCodesCopies().At(level)(TK.data(), bands, CB.data()), plainTotal)
          << CpuLevelName(level) << " trial " << trial;
      for (int b = 0; b < bands; ++b) {
        ASSERT_EQ(CB[b], plain[b].code) << CpuLevelName(level) << " trial " << trial << " band " << b;
      }
    }
  }
}

// Nearest, half away from zero, saturating (NaN to the smallest): the
// C library's round, which is exact, clamped.
int32_t PlainRound(double x) {
  if (std::isnan(x)) return std::numeric_limits<int32_t>::min();
  const double nearest = std::round(x);
  if (nearest <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (nearest >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(nearest);
}

// n coefficients of magnitudes from subnormal to 2^29 steps, some exact
// halves of a step; with `edge`, one value at or beyond the bound of the
// unsaturated rounding (2^29 steps), beyond 2^31 steps, or not finite.
std::vector<double> RandomCoefficients(std::mt19937& random, int n, double step, bool edge) {
  std::vector<double> c(n);
  for (double& x : c) {
    if (random() % 8 == 0) {
      x = (static_cast<double>(random() % 2001) - 1000.5) * step;
    } else {
      const double magnitude = std::ldexp(step, static_cast<int>(random() % 60) - 30);
      x = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
    }
  }
  if (edge && n > 0) {
    const double edges[] = {0x1p29 * step,
                            -0x1p29 * step,
                            std::nextafter(0x1p29 * step, 0.0),
                            2147483647.5 * step,
                            -2147483648.5 * step,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -0.0,
                            std::numeric_limits<double>::denorm_min(),
                            -1e-310};
    c[random() % n] = edges[random() % std::size(edges)];
  }
  return c;
}

std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (const double x : values) bits.push_back(std::bit_cast<uint64_t>(x));
  return bits;
}

// Every length up to a few vectors (each copy's tail) and whole records, at
// every step: the quotients bit for bit, and their rounding.
TEST(ReferenceQuantisation, EveryCopyDividesAndRoundsAsThePlainLoop) {
  std::mt19937 random(13);
  for (int logm = 0; logm <= kMaxLogm; ++logm) {
    const double step = QuantisationStep(logm);
    for (int trial = 0; trial < 80; ++trial) {
      const int n = trial < 40 ? trial : 1 << (trial % (kMaxLogm + 1));
      const std::vector<double> c = RandomCoefficients(random, n, step, trial % 3 == 0);
      std::vector<double> plainQuotients(n);
      std::vector<int32_t> plainTK(n);
      for (int i = 0; i < n; ++i) {
        plainQuotients[i] = c[i] / step;
        plainTK[i] = PlainRound(plainQuotients[i]);
      }
      const std::string where = "logm " + std::to_string(logm) + " trial " + std::to_string(trial);
      for (CpuLevel level : test::CopyLevels(QuantiseCopies())) {
        std::vector<int32_t> TK(n, 12345);
        QuantiseCopies().At(level)(c.data(), n, step, TK.data());
        ASSERT_EQ(TK, plainTK) << CpuLevelName(level) << " " << where;
      }
      for (CpuLevel level : test::CopyLevels(DivideByStepCopies())) {
        std::vector<double> quotients(n);
        DivideByStepCopies().At(level)(c.data(), n, step, quotients.data());
        ASSERT_EQ(Bits(quotients), Bits(plainQuotients)) << CpuLevelName(level) << " " << where;
      }
    }
  }
}

// QuantiseBlock's TK and CB from the plain division and rounding.
void ExpectPlainQuantisation(const std::vector<double>& samples, int logm, DctWorkspace& workspace) {
  const int n = 1 << logm;
  std::vector<double> coefficients = samples;
  FDCT(coefficients.data(), logm, workspace);
  std::vector<int32_t> plainTK(n);
  for (int i = 0; i < n; ++i) plainTK[i] = RoundHalfAway(coefficients[i] / QuantisationStep(logm));

  std::vector<double> block = samples;
  std::vector<int32_t> TK(n);
  std::vector<int8_t> CB(n / kBandSize);
  QuantiseBlock(block.data(), TK.data(), logm, CB.data(), workspace);
  ASSERT_EQ(TK, plainTK) << logm;
  for (int b = 0; b < n / kBandSize; ++b) {
    const std::vector<int32_t> band(TK.begin() + b * kBandSize, TK.begin() + (b + 1) * kBandSize);
    ASSERT_EQ(CB[b], PlainBandCode(band).code) << logm << " band " << b;
  }
}

TEST(ReferenceQuantisation, SixteenBitBlocksOfEveryLength) {
  std::mt19937 random(11);
  DctWorkspace workspace;
  for (int trial = 0; trial < 300; ++trial) {
    const int logm = 7 + trial % 6;
    const int amplitude = 1 << (trial % 16);
    std::uniform_int_distribution<int> value(-amplitude, amplitude - 1);
    std::vector<double> samples(size_t{1} << logm);
    for (auto& s : samples) s = value(random);
    ExpectPlainQuantisation(samples, logm, workspace);
  }
}

TEST(ReferenceQuantisation, QuotientsBeyondThirtyTwoBitsSaturate) {
  DctWorkspace workspace;
  for (const double scale : {1e8, 1e12, 1e300}) {
    for (int logm = 7; logm <= 12; ++logm) {
      std::vector<double> samples(size_t{1} << logm);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = scale * std::sin(0.1 * static_cast<double>(i * i));
      ExpectPlainQuantisation(samples, logm, workspace);
    }
  }
}

// E[lag] term by term: exact inside the frame, wrapped in the mirrored ends.
int64_t PlainLagEnergy(const std::vector<int16_t>& x, const std::vector<int16_t>& y, int lag) {
  const int n = static_cast<int>(x.size());
  int64_t energy = 0;
  for (int i = 0; i < n; ++i) {
    const int m = i + lag;
    int64_t t = 0;
    if (m < 0) {
      t = static_cast<int16_t>(y[i] - x[-1 - m]);
    } else if (m >= n) {
      t = static_cast<int16_t>(y[i] - x[2 * n - 1 - m]);
    } else {
      t = int64_t{y[i]} - x[m];
    }
    energy += t * t;
  }
  return energy;
}

void ExpectPlainEnergies(const std::vector<int16_t>& x, const std::vector<int16_t>& y) {
  const int n = static_cast<int>(x.size());
  int64_t E[kLagCount];
  int64_t energyY = 0;
  for (const int16_t v : y) energyY += int64_t{v} * v;
  ASSERT_EQ(PredictionEnergies(n, x.data(), y.data(), E), energyY);
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) ASSERT_EQ(E[lag + kMaxLag], PlainLagEnergy(x, y, lag)) << n << " " << lag;
}

TEST(ReferencePrediction, EnergiesOfRandomAndFullScaleFrames) {
  std::mt19937 random(5);
  for (const int n : {20, 21, 40, 41, 128, 255, 256, 257, 300, 512, 1000, 2048, 4096, 5000}) {
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<int16_t> x(n);
      std::vector<int16_t> y(n);
      std::uniform_int_distribution<int> value(-32768, 32767);
      for (int i = 0; i < n; ++i) {
        switch (kind) {
          case 0: x[i] = static_cast<int16_t>(value(random)), y[i] = static_cast<int16_t>(value(random)); break;
          case 1: x[i] = -32768, y[i] = -32768; break;  // the largest products
          case 2: x[i] = -32768, y[i] = 32767; break;   // the largest differences
          default: x[i] = static_cast<int16_t>(i % 2 ? -32768 : 32767), y[i] = static_cast<int16_t>(-x[i]); break;
        }
      }
      ExpectPlainEnergies(x, y);
    }
  }
}

// The band codes bit by bit, packed most significant first.
class PlainBits {
 public:
  void Put(uint64_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bits_.push_back(((code >> i) & 1) != 0);
  }
  void Ones(uint32_t count) { bits_.insert(bits_.end(), count, true); }
  void Band(const std::vector<int32_t>& values, int k) {
    for (size_t i = 0; k == -2 && i < values.size(); i += 2) {
      const int32_t a = values[i];
      const int32_t b = values[i + 1];
      if (a == 0 && b == 0) {
        Put(0, 1);
      } else {
        const int pairs[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        int index = 7;
        for (int p = 7; p >= 0; --p) index = pairs[p][0] == a && pairs[p][1] == b ? p : index;
        Put(8 + index, 4);
      }
    }
    for (const int32_t v : values) {
      if (k == -1) v == 0 ? Put(0, 1) : Put(v == 1 ? 2 : 3, 2);
      if (k < 0) continue;
      const uint32_t fold = v >= 0 ? 2u * static_cast<uint32_t>(v) : 2u * static_cast<uint32_t>(-(v + 1)) + 1u;
      Ones(fold >> k);
      Put(0, 1);
      if (k == 0) continue;
      const uint32_t m = fold >> 1;
      Put(v >= 0 ? 1 : 0, 1);
      Put(m & ((1u << (k - 1)) - 1u), k - 1);
    }
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) bytes[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

TEST(ReferenceBandWriter, BytesOfEveryCodeFromEveryBitOffset) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 20000; ++trial) {
    const int k = static_cast<int>(random() % 35) - 3;
    const int offset = static_cast<int>(random() % 8);
    const int count = k == -2 ? kBandSize : 1 + static_cast<int>(random() % 128);
    std::vector<int32_t> values(count);
    const int bits = k < 0 ? 1 : std::min(31, k + static_cast<int>(random() % 6));
    std::uniform_int_distribution<int64_t> value(k < 0 ? -1 : -(int64_t{1} << bits), k < 0 ? 1 : (int64_t{1} << bits) - 1);
    for (auto& v : values) v = k == -3 ? 0 : static_cast<int32_t>(value(random));

    PlainBits plain;
    plain.Put(0x55, offset);
    plain.Band(values, k);
    for (CpuLevel level : test::CopyLevels(WriteBandValuesCopies())) {
      MemorySink sink;
      BitWriter writer(sink);
      writer.PutBits(0x55, offset);
      WriteBandValuesCopies().At(level)(writer, values.data(), k, count);
      writer.Flush();
      sink.Flush();
      ASSERT_EQ(sink.Data(), plain.Bytes()) << CpuLevelName(level) << " trial " << trial << " k " << k;
    }
  }
}

}  // namespace
}  // namespace zevo
