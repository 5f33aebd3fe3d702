// The blits' row kernels on AVX2: eight pixels a step. Compiled for AVX2 whatever the
// build's baseline; used only when the processor reports AVX2.
#include "Draw/BlitKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// The set of vector operations that the Simd template is built on. V128 in the SSE2 file offers
// the same names for half the width, so one kernel source serves both; an operation the kernels
// newly need has to be added to both structs.
struct V256 {
    using T = __m256i;
    static constexpr int N = 8;
    // The unaligned forms let a row start at any pixel, where an aligned load would fault off a
    // 32-byte boundary.
    static T load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const T*>(p)); }
    static void store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<T*>(p), v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    // Unpacking and packing both work within each 128-bit lane, so they undo each other.
    static T unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    // The shift is logical, so a product above 32767 stays positive: 255 * 255 = 65025 becomes
    // 254.
    static T srl8(T a) { return _mm256_srli_epi16(a, 8); }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T cmpeq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    // Inputs are read as signed words: 300 packs to 255, but 0x8000 and above pack to 0.
    static T packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T andnot(T m, T b) { return _mm256_andnot_si256(m, b); }
    static T addsu8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T subsu8(T a, T b) { return _mm256_subs_epu8(a, b); }
    // 0xFF picks word 3 four times in each group of four. With pixels widened to words, that word
    // is the alpha.
    static T bcastAlpha(T x) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
    }
    // One bit per byte gives 32 set bits, which is -1 as an int.
    static bool allTrue(T m) { return _mm256_movemask_epi8(m) == -1; }
};

}  // namespace

#include "Draw/BlitSimd.inl"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace blit {
const Kernels* Avx2Kernels() { return &Simd<V256>::kKernels; }
}  // namespace blit

#else

namespace blit {
const Kernels* Avx2Kernels() { return nullptr; }
}  // namespace blit

#endif
