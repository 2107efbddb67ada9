// The model's cumulative counts in groups of 16 entries, and the two loops
// the coder runs over them per symbol: the count for the symbol search and
// the update. Each loop works on whole groups, so that the search loads
// exactly the pieces the previous update stored (no store-forwarding stall),
// and exists in a portable form and, on x86, in an AVX2 form for processors
// that have it. Integer code: both forms give the same results.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEVO_X86 1
#endif

namespace zevo {

constexpr int kCountGroupSize = 16;

class CountGroups {
 public:
  // Room for entries [0, count), every entry zero up to whole groups.
  void Reset(int count);
  int16_t* Data() { return groups_.data()->entries; }
  const int16_t* Data() const { return groups_.data()->entries; }
  int GroupCount() const { return groupCount_; }

 private:
  struct alignas(32) Group {
    int16_t entries[kCountGroupSize];
  };
  std::vector<Group> groups_;
  int groupCount_ = 0;
};

// The entries i of the groups with cum[i] * range >= scaled (cum[i] >= 0,
// all products below 2^31), and cum[i] += 1 for i <= s.
struct PortableCounts {
  static int CountAtLeast(const int16_t* cum, int groups, int32_t scaled, int32_t range) {
    int count = 0;
    for (int i = 0; i < groups * kCountGroupSize; ++i) count += cum[i] * range >= scaled;
    return count;
  }
  static void AddThrough(int16_t* cum, int s) {
    for (int g = 0; g <= s / kCountGroupSize; ++g) {
      int16_t* group = cum + g * kCountGroupSize;
      const int last = s - g * kCountGroupSize;
      for (int j = 0; j < kCountGroupSize; ++j) group[j] = static_cast<int16_t>(group[j] + (j <= last));
    }
  }
};

#ifdef ZEVO_X86
struct Avx2Counts {
  __attribute__((target("avx2"))) static int CountAtLeast(const int16_t* cum, int groups, int32_t scaled,
                                                         int32_t range) {
    const __m256i r = _mm256_set1_epi32(range);
    const __m256i limit = _mm256_set1_epi32(scaled - 1);
    int count = 0;
    for (int g = 0; g < groups; ++g) {
      const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(cum + g * kCountGroupSize));
      const __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(c));
      const __m256i high = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(c, 1));
      const __m256i above = _mm256_packs_epi32(_mm256_cmpgt_epi32(_mm256_mullo_epi32(low, r), limit),
                                               _mm256_cmpgt_epi32(_mm256_mullo_epi32(high, r), limit));
      count += __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(above)));
    }
    return count / 2;
  }
  __attribute__((target("avx2"))) static void AddThrough(int16_t* cum, int s) {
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

// Whether this processor runs the AVX2 forms.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace zevo
