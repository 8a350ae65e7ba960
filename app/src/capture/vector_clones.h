#pragma once
// Marks a hot loop to be built for several x86-64 levels (AVX2, SSE4.1 and the
// baseline); the loader picks the best one the processor has. Elsewhere it
// marks nothing.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TAVIMOR_VECTOR_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#else
#define TAVIMOR_VECTOR_CLONES
#endif
