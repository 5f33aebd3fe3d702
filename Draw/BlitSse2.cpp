// The blits' row kernels on SSE2: four pixels a step.
#include "Draw/BlitKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace {

// The 128-bit counterpart of V256, handed to the same Simd template. Both structs sit in unnamed
// namespaces, so each file gets its own instance of the kernels, built for its own instruction
// set.
struct V128 {
    using T = __m128i;
    static constexpr int N = 4;
    // A pixel pointer is only sure to be 4-byte aligned, hence the unaligned load and store.
    static T load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const T*>(p)); }
    static void store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<T*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    // Only the low 16 bits of each product are kept; a byte times a byte fits, as 255 * 255 =
    // 65025.
    static T mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T srl8(T a) { return _mm_srli_epi16(a, 8); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    // The first operand is the inverted one: b survives where the mask m is zero.
    static T andnot(T m, T b) { return _mm_andnot_si128(m, b); }
    // Bytes saturate instead of wrapping: 200 + 100 gives 255, and in subsu8 100 - 200 gives 0.
    static T addsu8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subsu8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T bcastAlpha(T x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
    // Sixteen bytes give sixteen mask bits, so the full mask is 0xFFFF here, not -1.
    static bool allTrue(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
};

}  // namespace

#include "Draw/BlitSimd.inl"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace blit {
const Kernels* Sse2Kernels() { return &Simd<V128>::kKernels; }
}  // namespace blit

#else

namespace blit {
const Kernels* Sse2Kernels() { return nullptr; }
}  // namespace blit

#endif
