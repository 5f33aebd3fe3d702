// Four single-precision lanes for the vector paths of the MPEG audio decoder core. SSE2 is
// part of every x86-64 processor, so it needs no check at run time; other machines take the
// scalar paths.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define SP_MPEG_VECTORS 1
#else
#define SP_MPEG_VECTORS 0
#endif

namespace mpeg {

#if SP_MPEG_VECTORS
struct F4 {
    __m128 v;
    F4() = default;
    F4(float f) : v(_mm_set1_ps(f)) {}
    explicit F4(__m128 x) : v(x) {}
};
inline F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
inline F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
inline F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
#endif

}  // namespace mpeg
