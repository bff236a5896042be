// VM_VECTOR_CLONES before a function builds it once more for processors with AVX2 and FMA
// (x86-64-v3), the right one chosen when the program loads: for the few loops that carry the
// cost of the analysis and the filters. The build keeps multiply-adds apart
// (-ffp-contract=off), so both versions compute the same values; a loop meant to give the same
// sums on both keeps its lanes explicit.
//
// Not under a sanitizer: the chooser runs while the program is being linked in memory, before
// the sanitizer's runtime is ready, and an instrumented chooser crashes there.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VM_VECTOR_CLONES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VM_VECTOR_CLONES_SANITIZED 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VM_VECTOR_CLONES_SANITIZED)
#define VM_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VM_VECTOR_CLONES
#endif
