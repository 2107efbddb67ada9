// Processor levels and the copies of the hot loops compiled for them. A loop
// with copies is compiled once for each level it gains from; the processor's
// level is found once, and each loop's copy for it is picked at the loop's
// first call and kept (a constant of the process from then on). The copies
// do the same operations in the same order (integers, or IEEE doubles with
// contraction off), so every level gives the same bits: they differ only in
// the width of the vectors and the instructions available.
//
// Which level runs can be lowered, never raised: the environment variable
// ZEVO_CPU (a testing aid, read once) names the highest level to use, so
// that one machine runs the lower copies too (tests/portability/run.sh);
// tests run each copy directly through the table of a function's copies
// (CpuCopies::At).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEVO_X86 1
// The AVX2 level: AVX2 with the bit manipulation sets that came with it
// (BMI1, BMI2, LZCNT, POPCNT). LZCNT among them: the arithmetic decoder's
// renormalisation and the band reader's unary codes count leading zeros on
// their chain from one symbol to the next, and BSR, the form without it,
// takes several cycles on some processors.
#define ZEVO_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
// The AVX-512 level: AVX-512 F, BW, CD, DQ and VL over the AVX2 level, the
// vector sets of x86-64-v4. Named one by one rather than as that
// architecture, which would replace the build's own (-march) and so keep the
// loop bodies from being inlined into the copies.
#define ZEVO_TARGET_AVX512 \
  __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt,avx512f,avx512bw,avx512cd,avx512dq,avx512vl")))
#endif

namespace zevo {

// Lowest first; each level has every feature of the ones below it.
enum class CpuLevel : uint8_t { kPortable, kAvx2, kAvx512 };
inline constexpr CpuLevel kCpuLevels[] = {CpuLevel::kPortable, CpuLevel::kAvx2, CpuLevel::kAvx512};
inline constexpr int kCpuLevelCount = 3;

// "portable", "avx2", "avx512": the names ZEVO_CPU takes.
const char* CpuLevelName(CpuLevel level);
std::optional<CpuLevel> CpuLevelNamed(std::string_view name);

// The highest level this processor runs (kPortable off x86).
CpuLevel DetectedCpuLevel();
inline bool CpuRuns(CpuLevel level) { return level <= DetectedCpuLevel(); }

// The level the loops run at: the detected one, or the lower one that
// ZEVO_CPU names (a higher or unknown name leaves the detected one).
CpuLevel CpuLevelInUse();

// The copies of one function, at most one per level. A level without a copy
// of its own runs the copy of the next level below it that has one.
template <typename Function>
class CpuCopies {
 public:
  constexpr CpuCopies(Function portable, Function avx2, Function avx512) : own_{portable, avx2, avx512} {}

  constexpr bool HasOwn(CpuLevel level) const { return own_[static_cast<int>(level)] != nullptr; }

  // The level whose copy runs at level, lowered to a level this processor
  // runs: a copy whose instructions the processor lacks is never run.
  CpuLevel CopyLevel(CpuLevel level) const {
    int i = static_cast<int>(std::min(level, DetectedCpuLevel()));
    while (own_[i] == nullptr) --i;
    return static_cast<CpuLevel>(i);
  }
  Function At(CpuLevel level) const { return own_[static_cast<int>(CopyLevel(level))]; }

 private:
  Function own_[kCpuLevelCount];
};

namespace cpu_detail {

// A body's call with the signature of its copies: a function's own, a member
// function's with the object first.
template <auto body, typename = decltype(body)>
struct Body;
template <auto body, typename R, typename... A>
struct Body<body, R (*)(A...)> {
  using Signature = R(A...);
  [[gnu::always_inline]] static inline R Call(A... a) { return body(a...); }
};
template <auto body, typename R, typename C, typename... A>
struct Body<body, R (C::*)(A...)> {
  using Signature = R(C&, A...);
  [[gnu::always_inline]] static inline R Call(C& object, A... a) { return (object.*body)(a...); }
};
template <auto body, typename R, typename C, typename... A>
struct Body<body, R (C::*)(A...) const> {
  using Signature = R(const C&, A...);
  [[gnu::always_inline]] static inline R Call(const C& object, A... a) { return (object.*body)(a...); }
};

template <typename Signature, auto portable, auto avx2, auto avx512>
struct Copies;
template <typename R, typename... A, auto portable, auto avx2, auto avx512>
struct Copies<R(A...), portable, avx2, avx512> {
  using Function = R (*)(A...);

  static R Portable(A... a) { return Body<portable>::Call(a...); }
#ifdef ZEVO_X86
  ZEVO_TARGET_AVX2 static R Avx2(A... a) { return Body<avx2>::Call(a...); }
  ZEVO_TARGET_AVX512 static R Avx512(A... a) { return Body<avx512>::Call(a...); }
#endif

  static constexpr CpuCopies<Function> Table() {
    Function avx2Copy = nullptr, avx512Copy = nullptr;
#ifdef ZEVO_X86
    if constexpr (!std::is_null_pointer_v<decltype(avx2)>) avx2Copy = Avx2;
    if constexpr (!std::is_null_pointer_v<decltype(avx512)>) avx512Copy = Avx512;
#endif
    return {Portable, avx2Copy, avx512Copy};
  }
  static constexpr CpuCopies<Function> kTable = Table();

  // The copy of the level in use, picked at the first call. Called
  // directly, not through the table: loops called per band of 32 values
  // feel an indirect call.
  static R Run(A... a) {
    [[maybe_unused]] static const CpuLevel level = kTable.CopyLevel(CpuLevelInUse());
#ifdef ZEVO_X86
    if constexpr (!std::is_null_pointer_v<decltype(avx512)>) {
      if (level == CpuLevel::kAvx512) return Avx512(a...);
    }
    if constexpr (!std::is_null_pointer_v<decltype(avx2)>) {
      if (level == CpuLevel::kAvx2) return Avx2(a...);
    }
#endif
    return Portable(a...);
  }
};

// body, or nullptr (no copy of its own).
template <bool kHas, auto body>
struct BodyIf {
  static constexpr auto kBody = body;
};
template <auto body>
struct BodyIf<false, body> {
  static constexpr std::nullptr_t kBody = nullptr;
};

}  // namespace cpu_detail

// A function compiled for each level that is given a body (a function or a
// member function, always_inline, so that each copy is the body's code
// built for its level; nullptr: no copy of its own). kTable holds the
// copies, Run calls the one in use.
template <auto portable, auto avx2 = nullptr, auto avx512 = nullptr>
using CopiesOf = cpu_detail::Copies<typename cpu_detail::Body<portable>::Signature, portable, avx2, avx512>;

// One body compiled for every level up to top.
template <CpuLevel top, auto body>
using CopiesUpTo = CopiesOf<body, cpu_detail::BodyIf<(top >= CpuLevel::kAvx2), body>::kBody,
                            cpu_detail::BodyIf<(top >= CpuLevel::kAvx512), body>::kBody>;

}  // namespace zevo
