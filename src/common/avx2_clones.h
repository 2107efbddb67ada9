// Marks a function that the compiler builds twice, for AVX2 and for the
// baseline, the loader picking the copy this processor runs: the -e
// searches' loops, until they move to the copies of cpu.h, which tests can
// run one by one and ZEVO_CPU can choose among. Both copies do the same IEEE
// operations in the same order (contraction is off), so they give the same
// bits; the wider integer vectors make the AVX2 copy faster.
#pragma once

// Not under ThreadSanitizer: the loader runs the copy-picking resolvers
// before the sanitizer's run-time is set up, and they crash.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEVO_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEVO_THREAD_SANITIZER 1
#endif

// GCC only: Clang 14 names the copy-picking symbol of a marked function so
// that a call from another file does not find it (the link fails), and
// leaves other marked functions with one copy.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(ZEVO_THREAD_SANITIZER)
#define ZEVO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEVO_AVX2_CLONES
#endif
