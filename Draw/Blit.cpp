/*
 * Picks a set of row kernels for the processor, clips the requested rectangle and runs a row
 * function over what remains. A blit fetches the active set, binds its factors or colour key in a
 * lambda and hands that to Walk, which asks ClipBlt for the region and steps both surfaces by
 * their pitch. Blt needs no kernel and copies with memmove. The chosen set is shared state,
 * selected on first use and kept until SetActivePath replaces it. The last part composes single
 * pixels through lookup tables, for glyphs and for the scalar alphaOver kernel.
 */
#include "Draw/Blit.h"

#include <algorithm>
#include <cstring>

#include "Draw/AlphaTable.h"
#include "Draw/BlitKernels.h"
#include "Draw/DIB32.h"

// ---- processor paths -------------------------------------------------------------------

namespace blit {

namespace {

const Kernels* g_active = nullptr;
Path g_activePath = Path::Scalar;

const Kernels* KernelsOf(Path path) {
    switch (path) {
    case Path::Scalar: return &ScalarKernels();
    case Path::Sse2: return Sse2Kernels();
    case Path::Avx2: return Avx2Kernels();
    }
    return nullptr;
}

}  // namespace

// A path needs both a kernel set in this build and, on x86, the processor feature; on other
// processors only Scalar passes.
bool PathSupported(Path path) {
    if (!KernelsOf(path)) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // the first blit may come from a static object's constructor
    switch (path) {
    case Path::Scalar: return true;
    case Path::Sse2: return __builtin_cpu_supports("sse2");
    case Path::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return path == Path::Scalar;
#endif
}

bool SetActivePath(Path path) {
    // Testing first leaves the pointer and the path name as they were on failure, so the two stay
    // in step.
    if (!PathSupported(path)) return false;
    g_active = KernelsOf(path);
    g_activePath = path;
    return true;
}

// Chooses on the first call, from the widest path down. Scalar is supported everywhere, so the
// pointer is set before it is dereferenced.
const Kernels& Active() {
    if (!g_active) {
        if (!SetActivePath(Path::Avx2) && !SetActivePath(Path::Sse2))
            SetActivePath(Path::Scalar);
    }
    return *g_active;
}

Path ActivePath() {
    // Forces the choice first; until then g_activePath holds Scalar merely as its initial value.
    Active();
    return g_activePath;
}

}  // namespace blit

// ---- clipping and the row walk -----------------------------------------------------------

bool ClipBlt(const CDIB32* dst, const CDIB32* src, int x, int y, const RECT* srcRect,
             RECT* clippedSrc, POINT* dstPos) {
    if (!dst || !src || !dst->GetBits() || !src->GetBits()) return false;
    const RECT& whole = *src->GetRect();
    const RECT& r = srcRect ? *srcRect : whole;
    // 64 bits throughout: rectangles and positions come from data files.
    int64_t sl = r.left, st = r.top, sr = r.right, sb = r.bottom;
    int64_t dx = x, dy = y;

    // The source rectangle must stay inside the source surface; the destination moves with it.
    if (sl < whole.left) { dx += whole.left - sl; sl = whole.left; }
    // Cutting source rows off the top pushes the destination down equally: top -5 drawn at y 10
    // becomes top 0 at y 15, so the remaining pixels land where they would have without clipping.
    if (st < whole.top) { dy += whole.top - st; st = whole.top; }
    sr = std::min<int64_t>(sr, whole.right);
    sb = std::min<int64_t>(sb, whole.bottom);

    // Then against the destination surface.
    const RECT& d = *dst->GetRect();
    // Left and top cuts advance the source too, while right and bottom cuts only shorten it. A
    // 50-wide source at x -10 keeps columns 10 to 49 and starts at 0; at x 80 on a 100-wide
    // surface it keeps the first 20.
    if (d.left > dx) { sl += d.left - dx; dx = d.left; }
    if (d.top > dy) { st += d.top - dy; dy = d.top; }
    if (dx + (sr - sl) > d.right) sr -= dx + (sr - sl) - d.right;
    if (dy + (sb - st) > d.bottom) sb -= dy + (sb - st) - d.bottom;

    // A rectangle wholly outside ends up empty or inverted after the cuts, so this one test
    // catches both. The outputs are not written in that case.
    if (!(sl < sr && st < sb)) return false;
    if (clippedSrc) *clippedSrc = RECT{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
    if (dstPos) *dstPos = POINT{LONG(dx), LONG(dy)};
    return true;
}

namespace {

template <class RowFn>
int Walk(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect, RowFn row) {
    RECT s;
    POINT p;
    if (!ClipBlt(dst, src, x, y, srcRect, &s, &p)) return 1;
    const int w = s.right - s.left;
    const int h = s.bottom - s.top;
    const ptrdiff_t sPitch = src->GetPitch(), dPitch = dst->GetPitch();
    // Offsets are in bytes, row times pitch plus 4 per pixel, so the two surfaces may have
    // different pitches.
    const uint8_t* sp = reinterpret_cast<const uint8_t*>(src->GetBits()) + s.top * sPitch +
                        ptrdiff_t(s.left) * 4;
    uint8_t* dp = reinterpret_cast<uint8_t*>(dst->GetBits()) + p.y * dPitch + ptrdiff_t(p.x) * 4;
    for (int i = 0; i < h; ++i, sp += sPitch, dp += dPitch)
        row(reinterpret_cast<uint32_t*>(dp), reinterpret_cast<const uint32_t*>(sp), w);
    return 1;
}

}  // namespace

// ---- the blits ---------------------------------------------------------------------------

int Blt(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    return Walk(dst, src, x, y, srcRect, [](uint32_t* d, const uint32_t* s, int n) {
        // Source and destination may be the same surface, and memmove allows a row to overlap
        // itself. Rows still go from top to bottom.
        std::memmove(d, s, size_t(n) * 4);
    });
}

int BltColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    // The colour key is read before Walk makes its null check, so a null source has to leave here.
    if (!src) return 1;
    const auto& k = blit::Active();
    const uint32_t key = src->GetColorKey();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.colorKey(d, s, n, key); });
}

int BltBlend(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect, uint32_t dstFactor,
             uint32_t srcFactor) {
    const auto& k = blit::Active();
    return Walk(dst, src, x, y, srcRect, [&](uint32_t* d, const uint32_t* s, int n) {
        k.blend(d, s, n, dstFactor, srcFactor);
    });
}

int BltBlendColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect,
                     uint32_t dstFactor, uint32_t srcFactor) {
    if (!src) return 1;
    const auto& k = blit::Active();
    const uint32_t key = src->GetColorKey();
    return Walk(dst, src, x, y, srcRect, [&](uint32_t* d, const uint32_t* s, int n) {
        k.blendKey(d, s, n, dstFactor, srcFactor, key);
    });
}

int BltAdd(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    const auto& k = blit::Active();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.add(d, s, n); });
}

int BltAddColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    if (!src) return 1;
    const auto& k = blit::Active();
    const uint32_t key = src->GetColorKey();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.addKey(d, s, n, key); });
}

int BltSub(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    const auto& k = blit::Active();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.sub(d, s, n); });
}

int BltSubColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    if (!src) return 1;
    const auto& k = blit::Active();
    const uint32_t key = src->GetColorKey();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.subKey(d, s, n, key); });
}

int BltAlpha(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    const auto& k = blit::Active();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.alpha(d, s, n); });
}

int BltAlphaFactor(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect,
                   uint32_t dstColour, uint32_t srcColour) {
    const auto& k = blit::Active();
    // Built per call on the stack rather than in shared tables, so calls cannot disturb
    // each other.
    blit::FactorTables t;
    // The factors depend only on the source alpha, so 256 entries serve the whole blit. They are
    // built even if clipping then leaves nothing to draw.
    t.Build(dstColour, srcColour);
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.alphaFactor(d, s, n, t); });
}

int BltAlphaOver(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect) {
    const auto& k = blit::Active();
    return Walk(dst, src, x, y, srcRect,
                [&](uint32_t* d, const uint32_t* s, int n) { k.alphaOver(d, s, n); });
}

// ---- pixel compositing -------------------------------------------------------------------

namespace {

// The two divisions of the over compositing, floor(a * 255 / (a + b)), looked up: the
// source's share is Share[sA][X] and the destination's Share[X][sA]. a + b never exceeds
// 255 there (X is at most 255 - sA).
struct ShareTable {
    uint8_t v[256][256];
};

constexpr ShareTable BuildShares() {
    ShareTable t{};
    // Pairs with a sum above 255 stay 0 and are not looked up. The pair 0, 0 is set to 0 to avoid
    // dividing by zero.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; a + b < 256; ++b)
            t.v[a][b] = a + b == 0 ? 0 : static_cast<uint8_t>(a * 255 / (a + b));
    return t;
}

constinit const ShareTable kShares = BuildShares();

}  // namespace

void AlphaOverPixel(const uint32_t* src, uint32_t* dst) {
    const uint32_t s = *src, d = *dst;
    const uint32_t sA = s >> 24, dA = d >> 24;
    // X is the part of the destination's alpha that shows through the source. With sA 128 over dA
    // 255, X is 127, aOut 255 and the shares 128 and 127; a byte of 200 over 100 then gives 100 +
    // 49 = 149.
    const uint32_t X = g_AlphaTable[dA * 256 + (255 - sA)];
    const uint32_t aOut = sA + X;
    // Both pixels contribute nothing here, so the destination keeps its colour bytes.
    if (aOut == 0) return;
    const uint32_t fs = kShares.v[sA][X];  // sA * 255 / aOut
    const uint32_t fd = kShares.v[X][sA];  // X * 255 / aOut
    const uint8_t* ts = g_AlphaTable + fs * 256;
    const uint8_t* td = g_AlphaTable + fd * 256;
    // The two shares add up to at most 255 and each product is rounded down, so no sum can carry
    // into the neighbouring byte.
    const uint32_t b = ts[s & 0xFF] + td[d & 0xFF];
    const uint32_t g = ts[(s >> 8) & 0xFF] + td[(d >> 8) & 0xFF];
    const uint32_t r = ts[(s >> 16) & 0xFF] + td[(d >> 16) & 0xFF];
    *dst = (aOut << 24) | (r << 16) | (g << 8) | b;
}

void PutGlyphPixel(uint32_t* pixel, uint8_t value, int bodyR, int bodyG, int bodyB, int edgeR,
                   int edgeG, int edgeB) {
    if (value == 0) return;  // alpha 0 leaves the pixel as it is
    uint32_t src;
    // Edge values become alpha 2 to 254 in the edge colour, blended with what is there.
    if (value < 128) {
        src = MakeARGB(2u * value, edgeR & 0xFF, edgeG & 0xFF, edgeB & 0xFF);
    } else {
        // Body values are opaque and replace the pixel; v scales the brightness from black at 128
        // to 127/128 of the body colour at 255, so a channel of 255 reaches 253.
        const int v = value - 128;
        src = MakeARGB(255, (bodyR * v / 128) & 0xFF, (bodyG * v / 128) & 0xFF,
                       (bodyB * v / 128) & 0xFF);
    }
    AlphaOverPixel(&src, pixel);
}
