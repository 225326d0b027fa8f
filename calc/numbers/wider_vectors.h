#pragma once

// Where the compiler can make more than one version of a function, the one for the machine's
// wider vector unit is chosen when the program starts; each computes the same IEEE values, as
// no operation is fused (-ffp-contract=off), whatever the unit offers. The choice runs before
// ThreadSanitizer's runtime is ready, so its builds keep the one version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define ZORVALE_VECTOR_VERSIONS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ZORVALE_VECTOR_VERSIONS
#endif
