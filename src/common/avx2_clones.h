// Marks a function that the compiler builds twice, for AVX2 and for the
// baseline (ZEVO_AVX2_CLONES), or three times, also for the AVX-512 level
// x86-64-v4 (ZEVO_AVX512_CLONES), the loader picking the copy this
// processor runs. All copies do the same IEEE operations in the same order
// (contraction is off, so the v4 copy's fused multiply-add is never used;
// AVX2 alone does not even have it), so they give the same bits; the wider
// integer vectors make the AVX2 copy faster, and the v4 copy of the loops
// that convert doubles to integers faster still (of the band codes' loops
// it is slower, so they have no v4 copy).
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
#define ZEVO_AVX512_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEVO_AVX2_CLONES
#define ZEVO_AVX512_CLONES
#endif
