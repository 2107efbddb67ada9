// The coder's bounds floor(range * c / total) without a division: a
// multiplication with ceil(2^44 / total) from a table, shifted right by 44.
//
// Exact for range <= 2^16 and 0 <= c <= total <= kMaxFrequency, the whole
// domain the coder reaches. With m = ceil(2^44 / t), m t = 2^44 + e where
// 0 <= e < t. For x = range * c = q t + r (0 <= r < t):
//   x m / 2^44 = q + (r + x e / 2^44) / t,
// and x e / 2^44 <= 2^16 t (t - 1) / 2^44 < 2^16 2^28 / 2^44 = 1, so the
// fraction stays below (r + 1) / t <= 1 and the floor is q. The product
// x m <= 2^16 (2^44 + e) is below 2^61: 64 bits suffice.
#pragma once

#include <array>
#include <cstdint>

#include "entropy/ac.h"

namespace zevo {

constexpr int kScaleShift = 44;
inline constexpr std::array<uint64_t, kMaxFrequency + 1> kReciprocals = [] {
  std::array<uint64_t, kMaxFrequency + 1> table{};
  for (uint64_t t = 1; t <= kMaxFrequency; ++t) table[t] = ((uint64_t{1} << kScaleShift) + t - 1) / t;
  return table;
}();

// range * m, for total in [1, kMaxFrequency].
inline uint64_t ScaleFactor(uint32_t range, int32_t total) { return range * kReciprocals[total]; }

// floor(range * c / total) for the factor of range and total.
inline uint32_t Scale(int32_t c, uint64_t factor) {
  return static_cast<uint32_t>((static_cast<uint64_t>(c) * factor) >> kScaleShift);
}

}  // namespace zevo
