#include "encode/extra/residual_cost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "common/cpu.h"
#include "entropy/block_payload.h"
#include "format/format.h"

namespace zevo {

namespace {

constexpr int kFractionBits = 16;
// K + n - 1 for the largest model and record.
constexpr int kFactorialTableSize = kHistogramSize + 4096;
// The coder's termination bits and its rounding of each symbol's interval,
// measured on real records, in 1/65536 bits.
constexpr int64_t kTerminationBits = int64_t{2} << kFractionBits;

// log2(m!) for m = 0 .. kFactorialTableSize.
const std::array<int64_t, kFactorialTableSize + 1>& LogFactorials() {
  static const auto table = [] {
    std::array<int64_t, kFactorialTableSize + 1> t{};
    for (int m = 1; m <= kFactorialTableSize; ++m) t[m] = t[m - 1] + FixedLog2(static_cast<uint32_t>(m));
    return t;
  }();
  return table;
}

// The fixed model's logarithms: log2 of its total 993 + 2M for each
// largest magnitude M, and of each value's count (0 outside the centre).
struct FixedModelLogs {
  std::array<int64_t, kMaxResidual + 1> total;
  std::array<int64_t, kHistogramSize> count;
};

const FixedModelLogs& FixedLogs() {
  static const auto logs = [] {
    FixedModelLogs l{};
    for (int M = 0; M <= kMaxResidual; ++M) l.total[M] = FixedLog2(static_cast<uint32_t>(993 + 2 * M));
    for (int centre = 0; centre < 7; ++centre) {
      l.count[centre - 3 + kMaxResidual] = FixedLog2(static_cast<uint32_t>(kFixedModelCentreCounts[centre]));
    }
    return l;
  }();
  return logs;
}

int32_t SectionBytes(int64_t length) {
  const int64_t bits = (length + kTerminationBits + (1 << kFractionBits) - 1) >> kFractionBits;
  return static_cast<int32_t>(bits / 8 + 1);  // floor(bits / 8) + 1 bytes
}

[[gnu::always_inline]] inline ResidualHistogram CountResidualsLoop(const int16_t* residuals, int n) {
  ResidualHistogram h;
  for (int i = 0; i < n; ++i) {
    const int v = residuals[i];
    h.largest = std::max(h.largest, std::abs(v));
    h.nonzero += v != 0;
  }
  // Four partial counts, so that a run of equal values does not wait on
  // its own count's increments.
  constexpr int kParts = 4;
  int32_t part[kParts][kHistogramSize] = {};
  const auto bin = [&](int i) { return residuals[i] + kMaxResidual; };
  int i = 0;
  if (h.largest <= kMaxResidual) {
    for (; i + kParts <= n; i += kParts) {
      for (int p = 0; p < kParts; ++p) ++part[p][bin(i + p)];
    }
  }
  for (; i < n; ++i) {
    if (std::abs(residuals[i]) <= kMaxResidual) ++part[0][bin(i)];
  }
  for (int v = 0; v < kHistogramSize; ++v) h.counts[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return h;
}

using CountResidualsLoops = CopiesUpTo<CpuLevel::kAvx2, CountResidualsLoop>;

}  // namespace

int64_t FixedLog2(uint32_t v) {
  const int whole = std::bit_width(v) - 1;
  // v / 2^whole in [1, 2) with 31 fraction bits; squaring doubles the
  // logarithm, so each step yields one more bit of it.
  uint64_t m = uint64_t{v} << (31 - whole);
  int64_t fraction = 0;
  for (int i = 0; i < kFractionBits; ++i) {
    m = (m * m) >> 31;
    fraction <<= 1;
    if (m >= (uint64_t{1} << 32)) {
      fraction |= 1;
      m >>= 1;
    }
  }
  return (int64_t{whole} << kFractionBits) + fraction;
}

ResidualHistogram CountResiduals(const int16_t* residuals, int n) { return CountResidualsLoops::Run(residuals, n); }

const CpuCopies<CountResidualsFunction>& CountResidualsCopies() { return CountResidualsLoops::kTable; }

int64_t AdaptiveCodeLength(const ResidualHistogram& h) {
  const auto& logFactorial = LogFactorials();
  const int K = 2 * h.largest + 1;
  int n = 0;
  int64_t symbols = 0;
  for (int v = -h.largest; v <= h.largest; ++v) {
    const int32_t c = h.counts[v + kMaxResidual];
    n += c;
    symbols += logFactorial[c];
  }
  return logFactorial[K + n - 1] - logFactorial[K - 1] - symbols;
}

int64_t FixedCodeLength(const ResidualHistogram& h) {
  const FixedModelLogs& logs = FixedLogs();
  const int M = h.largest;
  const int64_t total = logs.total[M];
  int64_t length = 0;
  for (int v = -M; v <= M; ++v) {
    const int32_t c = h.counts[v + kMaxResidual];
    length += c * (total - logs.count[v + kMaxResidual]);
  }
  return length;
}

int64_t CheapestCodeLength(const ResidualHistogram& h) {
  const int64_t adaptive = AdaptiveCodeLength(h);
  return h.largest >= 3 ? std::min(adaptive, FixedCodeLength(h)) : adaptive;
}

ResidualSection CheapestResidualSection(const ResidualHistogram& h) {
  ResidualSection section{true, 1 + SectionBytes(AdaptiveCodeLength(h))};
  if (h.largest >= 3) {
    const int32_t fixed = 1 + SectionBytes(FixedCodeLength(h));
    if (fixed < section.bytes) section = {false, fixed};
  }
  return section;
}

}  // namespace zevo
