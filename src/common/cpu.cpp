/*
 * Finds the highest level this processor can run and the level the loops should use. Both answers
 * sit in function-local statics, so detection and the reading of ZEVO_CPU happen once, at first
 * use, even with several threads calling. CpuLevelNamed turns the variable's text into a level.
 */
#include "common/cpu.h"

#include <cstdlib>

#ifdef ZEVO_X86
#include <cpuid.h>
#endif

namespace zevo {

namespace {

// Indexed by the value of CpuLevel, so the order must follow the enum.
constexpr const char* kLevelNames[kCpuLevelCount] = {"portable", "avx2", "avx512"};

#ifdef ZEVO_X86
// CPUID's bit for LZCNT, which not every compiler's __builtin_cpu_supports
// knows.
bool HasLzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 if the processor lacks this leaf, and ecx is then not looked at.
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

// Every feature ZEVO_TARGET_AVX2 names. __builtin_cpu_supports also checks
// that the system saves the vector registers.
bool HasAvx2Level() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && HasLzcnt();
}

// Every feature ZEVO_TARGET_AVX512 names.
bool HasAvx512Level() {
  return HasAvx2Level() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
}
#endif

CpuLevel Detect() {
#ifdef ZEVO_X86
  __builtin_cpu_init();
  // Highest first: a processor with the AVX-512 level passes the AVX2 test too.
  if (HasAvx512Level()) return CpuLevel::kAvx512;
  if (HasAvx2Level()) return CpuLevel::kAvx2;
#endif
  return CpuLevel::kPortable;
}

}  // namespace

const char* CpuLevelName(CpuLevel level) { return kLevelNames[static_cast<int>(level)]; }

std::optional<CpuLevel> CpuLevelNamed(std::string_view name) {
  for (CpuLevel level : kCpuLevels) {
    if (name == CpuLevelName(level)) return level;
  }
  return std::nullopt;
}

CpuLevel DetectedCpuLevel() {
  static const CpuLevel level = Detect();
  return level;
}

CpuLevel CpuLevelInUse() {
  static const CpuLevel level = [] {
    const char* name = std::getenv("ZEVO_CPU");
    const std::optional<CpuLevel> named = name != nullptr ? CpuLevelNamed(name) : std::nullopt;
    // Levels compare in enum order: "avx512" on an AVX2 processor gives kAvx2, "portable" gives
    // kPortable.
    return named ? std::min(*named, DetectedCpuLevel()) : DetectedCpuLevel();
  }();
  return level;
}

}  // namespace zevo
