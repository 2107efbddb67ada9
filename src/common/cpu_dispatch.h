// Runtime dispatch of integer loops to AVX2 and the bit manipulation sets
// that come with it (BMI1, BMI2, LZCNT, POPCNT): a function marked ZEVO_AVX2
// is compiled for them, and runs only where HasAvx2() holds. Integer code
// gives the same results either way.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZEVO_X86 1
#endif

namespace zevo {

#ifdef ZEVO_X86
// LZCNT among them: the arithmetic decoder's renormalisation and the band
// reader's unary codes count leading zeros on their chain from one symbol
// to the next, and BSR, the form without it, takes several cycles on some
// processors. POPCNT, which GCC's AVX2 target implies, counts the symbol
// search's lanes; it is named and checked like the others.
#define ZEVO_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

// CPUID's bit for LZCNT, which not every compiler's feature test knows.
inline bool HasLzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

// Whether this processor runs the ZEVO_AVX2 forms.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") && HasLzcnt();
  return has;
}
#endif

}  // namespace zevo
