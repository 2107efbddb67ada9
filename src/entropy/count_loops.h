// The two loops the coder runs over the model's cumulative counts per
// symbol: the count for the symbol search and the update. The vector forms
// work on whole groups (count_groups.h), so that the search loads exactly
// the pieces the previous update stored (no store-forwarding stall). A
// portable form everywhere and, on x86, an AVX2 form for the coder's copies
// of that level (common/cpu.h). Integer code: both forms give the same
// results.
#pragma once

#include <cstdint>

#include "common/cpu.h"
#include "entropy/count_groups.h"

namespace zevo {

// Two loops over the cumulative counts cum[0..n] (cum[0] the total, cum[n]
// 0, zeros after it up to whole groups): the number of entries i in
// [1, n) with cum[i] * range > threshold (0 <= threshold, all products
// below 2^31), and cum[i] += 1 for i <= s. The portable forms run over the entries in use,
// the vector forms over whole groups.
struct PortableCounts {
  static int CountAbove(const int16_t* cum, int n, int /*groups*/, int32_t threshold, int32_t range) {
    int count = 0;
    for (int i = 1; i < n; ++i) count += cum[i] * range > threshold;
    return count;
  }
  static void AddThrough(int16_t* cum, int s) {
    for (int i = 0; i <= s; ++i) ++cum[i];
  }
};

#ifdef ZEVO_X86
// The vector forms, for the AVX2 level's copies.
struct Avx2Counts {
  ZEVO_TARGET_AVX2 static int CountAbove(const int16_t* cum, int n, int groups, int32_t threshold, int32_t range) {
    const __m256i r = _mm256_set1_epi32(range);
    const __m256i limit = _mm256_set1_epi32(threshold);
    // cum[0] * range > threshold always holds.
    if (n <= kCountGroupSize / 2) {  // the first half of the group holds them all
      return AboveCount(Above(_mm256_castsi256_si128(Load(cum, 0)), r, limit)) - 1;
    }
    int count = 0;
    for (int g = 0; g < groups; ++g) {
      const __m256i c = Load(cum, g);
      count += AboveCount(Above(_mm256_castsi256_si128(c), r, limit));
      count += AboveCount(Above(_mm256_extracti128_si256(c, 1), r, limit));
    }
    return count - 1;
  }
  ZEVO_TARGET_AVX2 static __m256i Load(const int16_t* cum, int g) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(cum + g * kCountGroupSize));
  }
  // The lanes of eight entries whose count times range is above limit.
  ZEVO_TARGET_AVX2 static __m256i Above(__m128i entries, __m256i range, __m256i limit) {
    return _mm256_cmpgt_epi32(_mm256_mullo_epi32(_mm256_cvtepu16_epi32(entries), range), limit);
  }
  ZEVO_TARGET_AVX2 static int AboveCount(__m256i lanes) {
    return __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes))));
  }
  ZEVO_TARGET_AVX2 static void AddThrough(int16_t* cum, int s) {
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int g = 0; g <= s / kCountGroupSize; ++g) {
      auto* group = reinterpret_cast<__m256i*>(cum + g * kCountGroupSize);
      const __m256i last = _mm256_set1_epi16(static_cast<int16_t>(s - g * kCountGroupSize));
      // Lanes not beyond the last are -1 in the mask; subtracting adds 1.
      const __m256i mask = _mm256_cmpgt_epi16(_mm256_add_epi16(last, _mm256_set1_epi16(1)), lanes);
      _mm256_store_si256(group, _mm256_sub_epi16(_mm256_load_si256(group), mask));
    }
  }
};
#else
// No copies of the AVX2 level are made here (cpu.h).
using Avx2Counts = PortableCounts;
#endif

}  // namespace zevo
