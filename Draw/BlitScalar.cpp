// The per-pixel formulas of the blits, one byte at a time. The SIMD sets must match these
// bit for bit.
#include <algorithm>

#include "Draw/Blit.h"
#include "Draw/BlitKernels.h"

namespace blit {

namespace {

inline uint32_t Byte(uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; }

// Each product is divided before the sum, and that order affects the result: 201 over 201 with
// both factors 128 gives 100 + 100 = 200, where dividing the sum would give 201.
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t dstF, uint32_t srcF) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t v = (Byte(s, c) * Byte(srcF, c)) / 256 + (Byte(d, c) * Byte(dstF, c)) / 256;
        // Two full products reach 254 + 254, which would spill into the next byte without the
        // clamp.
        out |= std::min<uint32_t>(v, 255) << (8 * c);
    }
    return out;
}

// Alpha is added and saturated like the colour bytes.
inline uint32_t AddPixel(uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= std::min<uint32_t>(Byte(s, c) + Byte(d, c), 255) << (8 * c);
    return out;
}

inline uint32_t SubPixel(uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t sc = Byte(s, c), dc = Byte(d, c);
        // The comparison comes first because an unsigned difference below zero would wrap to a
        // huge value.
        out |= (dc > sc ? dc - sc : 0) << (8 * c);
    }
    return out;
}

// Key pixels are skipped, not written, so the destination shows through.
void ColorKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
    for (int i = 0; i < n; ++i)
        if (s[i] != key) d[i] = s[i];
}

void Blend(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF) {
    for (int i = 0; i < n; ++i) d[i] = BlendPixel(s[i], d[i], dstF, srcF);
}

void BlendKey(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF,
              uint32_t key) {
    for (int i = 0; i < n; ++i)
        if (s[i] != key) d[i] = BlendPixel(s[i], d[i], dstF, srcF);
}

void Add(uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = AddPixel(s[i], d[i]);
}

void AddKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
    for (int i = 0; i < n; ++i)
        if (s[i] != key) d[i] = AddPixel(s[i], d[i]);
}

void Sub(uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = SubPixel(s[i], d[i]);
}

void SubKey(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
    for (int i = 0; i < n; ++i)
        if (s[i] != key) d[i] = SubPixel(s[i], d[i]);
}

void Alpha(uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = s[i] >> 24;
        // Raising 255 to 256 makes an opaque source copy exactly: 200 * 256 / 256 is 200. The
        // weights always total 256, so the sum needs no clamp.
        const uint32_t f = a == 255 ? 256 : a;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= ((Byte(s[i], c) * f) / 256 + (Byte(d[i], c) * (256 - f)) / 256) << (8 * c);
        d[i] = out;
    }
}

// Unlike Alpha, the two factors come from independent colours and may total more than 256, hence
// the clamp.
void AlphaFactor(uint32_t* d, const uint32_t* s, int n, const FactorTables& t) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = s[i] >> 24;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            uint32_t v = (Byte(s[i], c) * t.src[a][c]) / 256 + (Byte(d[i], c) * t.dst[a][c]) / 256;
            out |= std::min<uint32_t>(v, 255) << (8 * c);
        }
        d[i] = out;
    }
}

void AlphaOver(uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) AlphaOverPixel(s + i, d + i);
}

// The entries are matched to the fields of Kernels by position. Several share a signature, so a
// swapped pair would still compile.
const Kernels kScalar = {ColorKey, Blend, BlendKey, Add, AddKey, Sub, SubKey,
                         Alpha, AlphaFactor, AlphaOver};

}  // namespace

void FactorTables::Build(uint32_t dstC, uint32_t srcC) {
    dstColour = dstC;
    srcColour = srcC;
    for (int a = 0; a < 256; ++a) {
        // With 256 for full alpha the factors end exactly on the two colours. The source factor
        // rises from 0, while the destination's falls from 255: a colour byte of 55 gives 155 at
        // alpha 128 and 55 at 255.
        const uint32_t k = a == 255 ? 256 : a;
        for (int c = 0; c < 3; ++c) {
            src[a][c] = static_cast<uint8_t>((k * Byte(srcC, c)) / 256);
            dst[a][c] = static_cast<uint16_t>(255 - (k * (255 - Byte(dstC, c))) / 256);
        }
    }
}

const Kernels& ScalarKernels() { return kScalar; }

}  // namespace blit
