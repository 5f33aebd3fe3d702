// The SIMD row kernels, written once over a vector type V (V128 for SSE2, V256 for AVX2) and
// included by one source file per instruction set, which compiles it for that set. Every
// product is a 16-bit multiply of a byte by a factor of at most 256, so none overflows, and
// the shifts by 8 are the floor divisions by 256 of the formulas; the final pack saturates
// each byte at 255 exactly as min(255, ...) does.
//
// Rows are handled V::N pixels at a time; the last few pixels go to the scalar kernels.

namespace {

template <class V>
struct Simd {
    using T = typename V::T;

    // Unpacks the bytes of two (or four) pixels into 16-bit lanes.
    static T Lo(T x) { return V::unpacklo8(x, V::zero()); }
    static T Hi(T x) { return V::unpackhi8(x, V::zero()); }
    static T MulShift(T a, T f) { return V::srl8(V::mul16(a, f)); }

    static T BlendVec(T s, T d, T df, T sf) {
        T lo = V::add16(MulShift(Lo(s), sf), MulShift(Lo(d), df));
        T hi = V::add16(MulShift(Hi(s), sf), MulShift(Hi(d), df));
        return V::packus16(lo, hi);
    }

    // f = a, or 256 for a = 255, in every lane of each pixel.
    static T Weight(T half) {
        T a = V::bcastAlpha(half);
        return V::sub16(a, V::cmpeq16(a, V::set16(255)));
    }

    static T AlphaHalf(T s, T d) {
        T f = Weight(s);
        T inv = V::sub16(V::set16(256), f);
        return V::add16(MulShift(s, f), MulShift(d, inv));
    }

    static T AlphaVec(T s, T d) {
        T out = V::packus16(AlphaHalf(Lo(s), Lo(d)), AlphaHalf(Hi(s), Hi(d)));
        return V::and_(out, V::set32(0x00FFFFFF));
    }

    // S = k * srcColour / 256, D = 255 - k * (255 - dstColour) / 256 for the pixel's alpha k.
    static T FactorHalf(T s, T d, T srcC, T dstInv) {
        T k = Weight(s);
        T sf = MulShift(k, srcC);
        T df = V::sub16(V::set16(255), MulShift(k, dstInv));
        return V::add16(MulShift(s, sf), MulShift(d, df));
    }

    static T FactorVec(T s, T d, T srcC, T dstInv) {
        T out = V::packus16(FactorHalf(Lo(s), Lo(d), srcC, dstInv),
                            FactorHalf(Hi(s), Hi(d), srcC, dstInv));
        return V::and_(out, V::set32(0x00FFFFFF));
    }

    // Where the source equals the key the destination stays.
    static T Keyed(T s, T d, T r, T key) {
        T m = V::cmpeq32(s, key);
        return V::or_(V::and_(m, d), V::andnot(m, r));
    }

    static void ColorKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
        const T k = V::set32(key);
        int i = 0;
        for (; i + V::N <= n; i += V::N) {
            T sv = V::load(s + i), dv = V::load(d + i);
            V::store(d + i, Keyed(sv, dv, sv, k));
        }
        blit::ScalarKernels().colorKey(d + i, s + i, n - i, key);
    }

    static void Blend(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF) {
        const T df = Lo(V::set32(dstF)), sf = Lo(V::set32(srcF));
        int i = 0;
        for (; i + V::N <= n; i += V::N)
            V::store(d + i, BlendVec(V::load(s + i), V::load(d + i), df, sf));
        blit::ScalarKernels().blend(d + i, s + i, n - i, dstF, srcF);
    }

    static void BlendKey(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF,
                         uint32_t key) {
        const T df = Lo(V::set32(dstF)), sf = Lo(V::set32(srcF)), k = V::set32(key);
        int i = 0;
        for (; i + V::N <= n; i += V::N) {
            T sv = V::load(s + i), dv = V::load(d + i);
            V::store(d + i, Keyed(sv, dv, BlendVec(sv, dv, df, sf), k));
        }
        blit::ScalarKernels().blendKey(d + i, s + i, n - i, dstF, srcF, key);
    }

    static void Add(uint32_t* d, const uint32_t* s, int n) {
        int i = 0;
        for (; i + V::N <= n; i += V::N)
            V::store(d + i, V::addsu8(V::load(d + i), V::load(s + i)));
        blit::ScalarKernels().add(d + i, s + i, n - i);
    }

    static void AddKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
        const T k = V::set32(key);
        int i = 0;
        for (; i + V::N <= n; i += V::N) {
            T sv = V::load(s + i), dv = V::load(d + i);
            V::store(d + i, Keyed(sv, dv, V::addsu8(dv, sv), k));
        }
        blit::ScalarKernels().addKey(d + i, s + i, n - i, key);
    }

    static void Sub(uint32_t* d, const uint32_t* s, int n) {
        int i = 0;
        for (; i + V::N <= n; i += V::N)
            V::store(d + i, V::subsu8(V::load(d + i), V::load(s + i)));
        blit::ScalarKernels().sub(d + i, s + i, n - i);
    }

    static void SubKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
        const T k = V::set32(key);
        int i = 0;
        for (; i + V::N <= n; i += V::N) {
            T sv = V::load(s + i), dv = V::load(d + i);
            V::store(d + i, Keyed(sv, dv, V::subsu8(dv, sv), k));
        }
        blit::ScalarKernels().subKey(d + i, s + i, n - i, key);
    }

    static void Alpha(uint32_t* d, const uint32_t* s, int n) {
        int i = 0;
        for (; i + V::N <= n; i += V::N)
            V::store(d + i, AlphaVec(V::load(s + i), V::load(d + i)));
        blit::ScalarKernels().alpha(d + i, s + i, n - i);
    }

    static void AlphaFactor(uint32_t* d, const uint32_t* s, int n, const blit::FactorTables& t) {
        const T srcC = Lo(V::set32(t.srcColour & 0x00FFFFFF));
        const T dstInv = Lo(V::set32(~t.dstColour & 0x00FFFFFF));
        int i = 0;
        for (; i + V::N <= n; i += V::N)
            V::store(d + i, FactorVec(V::load(s + i), V::load(d + i), srcC, dstInv));
        blit::ScalarKernels().alphaFactor(d + i, s + i, n - i, t);
    }

    // Over compositing needs two divisions per pixel; only the two alphas that need none
    // are taken here in bulk: a transparent source leaves the destination as it is, an
    // opaque one replaces it.
    static void AlphaOver(uint32_t* d, const uint32_t* s, int n) {
        const T amask = V::set32(0xFF000000u);
        int i = 0;
        while (i + V::N <= n) {
            T a = V::and_(V::load(s + i), amask);
            if (V::allTrue(V::cmpeq32(a, V::zero()))) {
                i += V::N;
            } else if (V::allTrue(V::cmpeq32(a, amask))) {
                V::store(d + i, V::load(s + i));
                i += V::N;
            } else {
                blit::ScalarKernels().alphaOver(d + i, s + i, V::N);
                i += V::N;
            }
        }
        blit::ScalarKernels().alphaOver(d + i, s + i, n - i);
    }

    static constexpr blit::Kernels kKernels = {ColorKey, Blend, BlendKey, Add, AddKey, Sub,
                                              SubKey, Alpha, AlphaFactor, AlphaOver};
};

}  // namespace
