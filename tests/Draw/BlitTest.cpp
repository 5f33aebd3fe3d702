/*
 * Checks the software blits at two levels. The RunCases tests and the clipping test call the
 * public blit functions on CDIB32 surfaces, once per processor path after selecting it with
 * SetActivePath, and compare pixels with worked constants or coordinates. The SimdEqualsScalar
 * tests bypass that selection: they fetch kernel tables directly, run the scalar and the SIMD
 * kernel over the same rows and compare the results. The scalar kernels are the reference there,
 * so a mistake shared by both kernels would show only against the constants of the first level.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Draw/AlphaTable.h"
#include "Draw/Blit.h"
#include "Draw/BlitKernels.h"
#include "Draw/DIB32.h"

namespace {

// Lists the paths this processor can run, scalar first. Callers assert that SetActivePath
// succeeds, so a path the processor lacks has to be dropped here or the tests would fail on it.
std::vector<blit::Path> SupportedPaths() {
    std::vector<blit::Path> out;
    for (blit::Path p : {blit::Path::Scalar, blit::Path::Sse2, blit::Path::Avx2})
        if (blit::PathSupported(p)) out.push_back(p);
    return out;
}

// The text goes into failure traces and also becomes the suffix of the parameterized test names.
// GoogleTest wants those suffixes unique and made of letters, digits and underscores, so a new
// path needs its own plain word here.
const char* Name(blit::Path p) {
    switch (p) {
    case blit::Path::Scalar: return "scalar";
    case blit::Path::Sse2: return "sse2";
    case blit::Path::Avx2: return "avx2";
    }
    return "?";
}

// One formula case: the blit runs over a 19-pixel row of s onto a row of d (wide enough for
// every vector width plus a tail), on every processor path.
struct PixelCase {
    const char* what;
    uint32_t s, d, want;
    // f1 is handed over as the destination's factor or colour and f2 as the source's. Both come
    // before key in the initializers, which is why rows that need only a key spell out 0, 0 first.
    uint32_t f1 = 0, f2 = 0;  // the blit's two factor words where it has them
    uint32_t key = 0;
};

using BlitFn = std::function<int(CDIB32*, CDIB32*, const PixelCase&)>;

// The ASSERT macros return from the enclosing function, so this has to return void. A failure ends
// only the current family; the calling test goes on with its next RunCases.
void RunCases(const char* family, const BlitFn& fn, const std::vector<PixelCase>& cases) {
    // 19 leaves three pixels over at both vector widths: 4 x 4 + 3 with 128-bit SSE2 registers and
    // 2 x 8 + 3 with 256-bit AVX2 registers.
    constexpr int W = 19;
    for (blit::Path path : SupportedPaths()) {
        ASSERT_TRUE(blit::SetActivePath(path));
        for (const PixelCase& c : cases) {
            SCOPED_TRACE(std::string(family) + " / " + c.what + " / " + Name(path));
            // New surfaces for each case, because the blit writes into dst and a reused one would
            // feed one result into the next case.
            CDIB32 src, dst;
            ASSERT_TRUE(src.Create(W, 1));
            ASSERT_TRUE(dst.Create(W, 1));
            src.Fill(c.s, nullptr);
            dst.Fill(c.d, nullptr);
            // Set for every family; rows of blits that take no key leave it at the default 0.
            src.SetColorKey(c.key);
            EXPECT_EQ(fn(&dst, &src, c), 1);
            for (int x = 0; x < W; ++x) ASSERT_EQ(dst.GetPixel(x, 0), c.want) << "x=" << x;
        }
    }
}

TEST(Blit, CopyAndColourKey) {
    RunCases("Blt", [](CDIB32* d, CDIB32* s, const PixelCase&) { return Blt(d, s, 0, 0, nullptr); },
             {{"all four bytes", 0x12345678, 0xFFFFFFFF, 0x12345678}});
    // The key test compares the whole 32-bit pixel, not just the colour. With key 0x00FF00FF the
    // source 0x00FF00FF is skipped, while 0x01FF00FF has the same colour but a different top byte
    // and is copied.
    RunCases("BltColorKey",
             [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltColorKey(d, s, 0, 0, nullptr); },
             {
                 {"key pixel with alpha 0 stays out", 0x00FF00FF, 0x11223344, 0x11223344, 0, 0, 0xFF00FF},
                 {"key colour with alpha 1 is drawn", 0x01FF00FF, 0x11223344, 0x01FF00FF, 0, 0, 0xFF00FF},
                 {"other colour is drawn", 0x00FF00FE, 0x11223344, 0x00FF00FE, 0, 0, 0xFF00FF},
             });
}

TEST(Blit, BlendFamily) {
    const BlitFn blend = [](CDIB32* d, CDIB32* s, const PixelCase& c) {
        return BltBlend(d, s, 0, 0, nullptr, c.f1, c.f2);
    };
    // Each byte becomes s * srcFactor / 256 + d * dstFactor / 256, with both quotients truncated
    // before the sum is capped at 255. In the cross-fade row red is 128 * 128 / 256 = 64 plus 32 *
    // 127 / 256 = 15, giving 79 or 0x4F. The factors' top bytes are 0 there, so the result's alpha
    // is 0.
    const std::vector<PixelCase> cases = {
        // {what, s, d, want, dstFactor, srcFactor}
        {"factors divide by 256", 0xFFFFFFFF, 0x00000000, 0xFEFEFEFE, 0, 0xFFFFFFFF},
        {"cross-fade leaves alpha 0", 0xFF804020, 0x10203040, 0x004F372F, 127 * 0x010101u,
         128 * 0x010101u},
        {"sum below 255", 0x80808080, 0x80808080, 0xFEFEFEFE, 0xFFFFFFFF, 0xFFFFFFFF},
        {"saturates per byte", 0xFF00FF01, 0xFF01FF00, 0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF},
        {"per-byte factors", 0x40404040, 0x80808080, 0x20206020, 0x00408000, 0x80008080},
    };
    RunCases("BltBlend", blend, cases);

    // The factors 0 and 255 make the skip visible: blending the key pixel 0x00000000 would turn d
    // into 0, so finding d unchanged proves that the pixel was left out.
    RunCases("BltBlendColorKey",
             [](CDIB32* d, CDIB32* s, const PixelCase& c) {
                 return BltBlendColorKey(d, s, 0, 0, nullptr, c.f1, c.f2);
             },
             {
                 {"key pixel leaves d", 0x00000000, 0x10203040, 0x10203040, 0, 0xFFFFFFFF, 0},
                 {"others blend", 0xFFFFFFFF, 0x00000000, 0xFEFEFEFE, 0, 0xFFFFFFFF, 0},
             });
}

TEST(Blit, AddAndSubtractFamilies) {
    // The four bytes are added separately with no carry between them: 0x80 + 0x80 stops at 0xFF in
    // the top byte, while 0x01 + 0x03 gives 0x04 lower down.
    RunCases("BltAdd", [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltAdd(d, s, 0, 0, nullptr); },
             {{"saturating add", 0x80FF0102, 0x80020304, 0xFFFF0406},
              {"zero adds nothing", 0x00000000, 0x89ABCDEF, 0x89ABCDEF}});
    RunCases("BltAddColorKey",
             [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltAddColorKey(d, s, 0, 0, nullptr); },
             {{"key pixel", 0x00010101, 0x10101010, 0x10101010, 0, 0, 0x010101},
              {"non-key", 0x01010101, 0x10101010, 0x11111111, 0, 0, 0x010101}});
    // The source is taken from the destination, byte by byte. In the first row the top byte is
    // 0x10 - 0x20, which stops at 0 instead of wrapping to 0xF0.
    RunCases("BltSub", [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltSub(d, s, 0, 0, nullptr); },
             {{"clamps at 0", 0x20101010, 0x10203040, 0x00102030},
              {"255 clears", 0xFFFFFFFF, 0x89ABCDEF, 0x00000000}});
    RunCases("BltSubColorKey",
             [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltSubColorKey(d, s, 0, 0, nullptr); },
             {{"key pixel", 0x00FFFFFF, 0x10101010, 0x10101010, 0, 0, 0xFFFFFF},
              {"non-key", 0x01010101, 0x10101010, 0x0F0F0F0F, 0, 0, 0xFFFFFF}});
}

TEST(Blit, AlphaFamilies) {
    // The result's alpha byte is 0 in all rows. Between the end values the rows fit s * a / 256 +
    // d * (256 - a) / 256 with both terms truncated: at alpha 1 a white source over white gives 0
    // + 254 = 0xFE, and at alpha 128 both red and blue come to 0x7F. Alpha 255 has to be an exact
    // copy, as 0x11 * 255 / 256 would give 0x10.
    RunCases("BltAlpha", [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltAlpha(d, s, 0, 0, nullptr); },
             {
                 {"alpha 255 copies the colour", 0xFF112233, 0xAA445566, 0x00112233},
                 {"alpha 0 keeps the colour", 0x00112233, 0xAA445566, 0x00445566},
                 {"alpha 128", 0x80FF0000, 0x000000FF, 0x007F007F},
                 {"alpha 1", 0x01FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
             });
    // In the tint row the source colour is 0 in green and blue, so the 0x7F there is the
    // destination's share alone. Red adds 0x7E from the source and reaches 0xFD.
    RunCases("BltAlphaFactor",
             [](CDIB32* d, CDIB32* s, const PixelCase& c) {
                 return BltAlphaFactor(d, s, 0, 0, nullptr, c.f1, c.f2);
             },
             {
                 // {what, s, d, want, dstColour, srcColour}
                 {"alpha 0: destination at 255/256", 0x00FFFFFF, 0x00102030, 0x000F1F2F, 0,
                  0xFFFFFF},
                 {"alpha 255: the colours", 0xFF808080, 0x00FFFFFF, 0x007F7F7F, 0, 0xFFFFFF},
                 {"alpha 128 tints", 0x80FFFFFF, 0x00FFFFFF, 0x00FD7F7F, 0, 0xFF0000},
                 {"saturates", 0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFF, 0xFFFFFF},
                 {"top bytes of the colours unused", 0xFF808080, 0x00FFFFFF, 0x007F7F7F,
                  0xFF000000, 0x12FFFFFF},
             });
    // Unlike BltAlpha, this one produces a meaningful alpha. Half over opaque keeps 128 + 127 =
    // 255 and mixes the colours 128 to 127. Over a fully transparent pixel the source colour comes
    // through undimmed, with alpha still 0x80.
    RunCases("BltAlphaOver",
             [](CDIB32* d, CDIB32* s, const PixelCase&) { return BltAlphaOver(d, s, 0, 0, nullptr); },
             {
                 {"both alphas 0 leave d", 0x00FFFFFF, 0x00123456, 0x00123456},
                 {"opaque source", 0xFF123456, 0x80ABCDEF, 0xFF123456},
                 {"transparent over opaque", 0x00123456, 0xFFABCDEF, 0xFFABCDEF},
                 {"half over opaque", 0x80FF0000, 0xFF0000FF, 0xFF80007F},
                 {"half over transparent", 0x80FF0000, 0x00000000, 0x80FF0000},
             });
}

TEST(Blit, PixelRoutines) {
    struct Case {
        const char* what;
        uint32_t before;
        uint8_t value;
        uint32_t want;
    };
    // Values 1 to 127 lay the edge colour (10, 20, 30) over the pixel with alpha 2 * value, so 127
    // gives 254 = 0xFE. From 128 on the pixel becomes opaque and holds the body colour scaled by
    // (value - 128) / 128: 255 gives 255 * 127 / 128 = 253 = 0xFD.
    const Case cases[] = {
        {"value 0 leaves the pixel", 0x12345678, 0, 0x12345678},
        {"edge over transparent at 254", 0x00000000, 127, 0xFE0A141E},
        {"128 is opaque black", 0x80FFFFFF, 128, 0xFF000000},
        {"255 is 127/128 of the body", 0x00000000, 255, 0xFFFDFDFD},
        {"edge of value 1 over opaque", 0xFF000000, 1, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t p = c.before;
        PutGlyphPixel(&p, c.value, 255, 255, 255, 10, 20, 30);
        EXPECT_EQ(p, c.want);
    }
    // The table is indexed by a * 256 + b and holds the truncated product over 255. Steps of 17
    // for b hit both ends, 0 and 255.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; b += 17) ASSERT_EQ(g_AlphaTable[a * 256 + b], a * b / 255);
}

// The over formula written out with its two divisions, against the routine, for every pair
// of alphas and a spread of colour bytes.
TEST(Blit, AlphaOverPixelMatchesItsFormulaForEveryAlphaPair) {
    // Truncating division; each use below depends on the rounding down, so rewriting it with
    // rounding would change the expected bytes.
    auto T = [](uint32_t a, uint32_t b) { return a * b / 255; };
    const uint32_t colours[][2] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x80FF01, 0x7F00FE},
                                   {0x123456, 0xFEDCBA}};
    for (uint32_t sA = 0; sA < 256; ++sA)
        for (uint32_t dA = 0; dA < 256; ++dA)
            for (const auto& c : colours) {
                const uint32_t s = (sA << 24) | c[0], d0 = (dA << 24) | c[1];
                uint32_t want = d0;
                // X is what the source lets through of the destination's alpha. It is at most 255
                // - sA, so aOut fits in a byte. It is 0 only when both alphas are 0, and then the
                // pixel stays as it was and the divisions below are skipped.
                const uint32_t X = T(dA, 255 - sA), aOut = sA + X;
                if (aOut != 0) {
                    // The weights are scaled so that they sum to at most 255, which keeps each
                    // colour sum within its byte when it is shifted into place. For sA = dA = 128,
                    // X is 63, aOut 191, fs 170 and fd 84.
                    const uint32_t fs = sA * 255 / aOut, fd = X * 255 / aOut;
                    want = aOut << 24;
                    for (int sh = 0; sh < 24; sh += 8)
                        want |= (T(fs, (s >> sh) & 0xFF) + T(fd, (d0 >> sh) & 0xFF)) << sh;
                }
                uint32_t d = d0;
                AlphaOverPixel(&s, &d);
                ASSERT_EQ(d, want) << std::hex << "s=" << s << " d=" << d0;
            }
}

// ---- clipping ----------------------------------------------------------------------------

constexpr uint32_t kUntouched = 0xDEADBEEF;
// Encodes the pixel's own position, so a wrong offset shows up as a wrong colour: (3, 2) gives
// 0xFF000203. The top byte 0xFF also keeps it apart from kUntouched.
uint32_t SrcPixel(int x, int y) { return 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x); }

TEST(Blit, ClipsAtEveryEdgeAndMovesWithTheSource) {
    struct Case {
        const char* what;
        int x, y;
        bool hasRect;
        RECT r;
    };
    // x and y say where the rectangle's top left corner lands, even if that corner lies outside
    // the source. With the rectangle from (-2, -2) to (5, 5) drawn at (3, 3), source pixel (0, 0)
    // lands on (5, 5), and the two rows and columns before it stay untouched.
    const Case cases[] = {
        {"inside", 2, 3, false, {}},
        {"left edge: starts 10 columns in", -10, 0, false, {}},
        {"top edge", 1, -4, false, {}},
        {"right edge", 8, 2, false, {}},
        {"bottom edge", 0, 9, false, {}},
        {"all four", -3, -3, true, {0, 0, 20, 16}},
        {"rect inside the source", 1, 1, true, {2, 3, 7, 6}},
        {"rect left of and above the source", 3, 3, true, {-2, -2, 5, 5}},
        {"rect right of and below the source", 0, 0, true, {15, 12, 40, 30}},
        {"wholly off to the right", 12, 0, false, {}},
        {"wholly off above", 0, -16, false, {}},
        {"rect wholly outside the source", 0, 0, true, {30, 0, 40, 5}},
        {"inverted rect", 0, 0, true, {5, 5, 2, 2}},
        {"far-away coordinates", INT32_MAX - 5, INT32_MIN + 5, true, {INT32_MIN, 0, INT32_MAX, 16}},
    };
    // The source is larger than the destination in both directions, so even a draw at (0, 0) has
    // to be cut on the right and at the bottom.
    constexpr int SW = 20, SH = 16, DW = 12, DH = 10;
    for (blit::Path path : SupportedPaths()) {
        ASSERT_TRUE(blit::SetActivePath(path));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / " + Name(path));
            CDIB32 src, dst;
            ASSERT_TRUE(src.Create(SW, SH));
            ASSERT_TRUE(dst.Create(DW, DH));
            for (int y = 0; y < SH; ++y)
                for (int x = 0; x < SW; ++x) src.SetPixel(x, y, SrcPixel(x, y));
            dst.Fill(kUntouched, nullptr);
            const RECT* r = c.hasRect ? &c.r : nullptr;
            // A blit that is clipped away completely still returns 1, so only the pixels tell
            // whether something was drawn.
            EXPECT_EQ(Blt(&dst, &src, c.x, c.y, r), 1);
            const RECT sr = c.hasRect ? c.r : RECT{0, 0, SW, SH};
            for (int y = 0; y < DH; ++y) {
                for (int x = 0; x < DW; ++x) {
                    // The pixel of the rectangle that lands on (x, y), drawn when it lies
                    // inside both the rectangle and the source surface.
                    const int64_t px = int64_t(sr.left) + x - c.x;
                    // 64-bit arithmetic is needed for the far-away case: px starts at INT32_MIN -
                    // (INT32_MAX - 5) = -4294967290, which does not fit in 32 bits.
                    const int64_t py = int64_t(sr.top) + y - c.y;
                    // An inverted rectangle needs no special case: no px is both at least 5 and
                    // below 2, so the whole destination is expected untouched.
                    const bool in = px >= sr.left && px < sr.right && py >= sr.top &&
                                    py < sr.bottom && px >= 0 && px < SW && py >= 0 && py < SH;
                    const uint32_t want = in ? SrcPixel(int(px), int(py)) : kUntouched;
                    ASSERT_EQ(dst.GetPixel(x, y), want) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Blit, NullAndEmptySurfacesDrawNothing) {
    // empty never gets a Create call, so it stands for a surface without pixels.
    CDIB32 a, empty;
    ASSERT_TRUE(a.Create(4, 4));
    a.Fill(kUntouched, nullptr);
    // Null and empty surfaces count as nothing to draw and yield 1, the same value as a completed
    // blit. Callers can't tell the two apart from the result.
    EXPECT_EQ(Blt(nullptr, &a, 0, 0, nullptr), 1);
    EXPECT_EQ(Blt(&a, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(BltColorKey(&a, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(BltAlphaFactor(nullptr, nullptr, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(BltBlend(&a, &empty, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(BltAlphaOver(&empty, &a, 0, 0, nullptr), 1);
    EXPECT_EQ(a.GetPixel(0, 0), kUntouched);
    RECT s;
    POINT p;
    // ClipBlt, in contrast, reports false when nothing is left to draw.
    EXPECT_FALSE(ClipBlt(&a, &empty, 0, 0, nullptr, &s, &p));
}

// ---- the SIMD paths compute the scalar formulas' bytes --------------------------------------

class SimdEqualsScalar : public testing::TestWithParam<blit::Path> {
protected:
    // Skipping or failing in SetUp keeps the test body from running, so the bodies may dereference
    // k without a check.
    void SetUp() override {
        if (!blit::PathSupported(GetParam())) GTEST_SKIP() << "processor lacks this path";
        k = GetParam() == blit::Path::Sse2 ? blit::Sse2Kernels() : blit::Avx2Kernels();
        ASSERT_NE(k, nullptr);
    }

    // Runs a kernel on both sets over the same rows and compares every byte.
    template <class Fn>
    void Compare(const std::vector<uint32_t>& s, const std::vector<uint32_t>& d, Fn run) {
        // Both kernels draw over their own copy of d, since they read the destination as well as
        // write it.
        std::vector<uint32_t> a = d, b = d;
        run(blit::ScalarKernels(), a.data(), s.data(), int(s.size()));
        run(*k, b.data(), s.data(), int(s.size()));
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(b[i], a[i]) << "pixel " << i << " s=" << std::hex << s[i] << " d=" << d[i];
    }

    // The kernel table under test, set by SetUp for the path given as the parameter.
    const blit::Kernels* k = nullptr;
};

// Every (source byte, destination byte) pair in one row of 65536 pixels, the same in all four
// bytes of a pixel; the alpha bytes are chosen by the caller.
void AllPairs(std::vector<uint32_t>& s, std::vector<uint32_t>& d, uint32_t sAlpha = 0x100,
              uint32_t dAlpha = 0x100) {
    s.resize(65536);
    d.resize(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        // The high byte of the index is the source value and the low byte the destination value:
        // pixel 0x1234 gets s = 0x12121212 and d = 0x34343434.
        const uint32_t sv = i >> 8, dv = i & 0xFF;
        s[i] = sv * 0x01010101u;
        d[i] = dv * 0x01010101u;
        // The default 0x100 is no valid byte and means that the alpha keeps the same value as the
        // colour bytes.
        if (sAlpha <= 0xFF) s[i] = (s[i] & 0xFFFFFF) | (sAlpha << 24);
        if (dAlpha <= 0xFF) d[i] = (d[i] & 0xFFFFFF) | (dAlpha << 24);
    }
}

TEST_P(SimdEqualsScalar, AddAndSubOverEveryBytePair) {
    std::vector<uint32_t> s, d;
    AllPairs(s, d);
    Compare(s, d, [](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) { k.add(dd, ss, n); });
    Compare(s, d, [](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) { k.sub(dd, ss, n); });
}

TEST_P(SimdEqualsScalar, BlendOverEveryByteAndFactor) {
    std::vector<uint32_t> s, d;
    AllPairs(s, d);
    // Each call tests four factor pairs, one per byte position: every source factor f with
    // the destination factors 0, 255, 255 - f (the transitions' cross-fade) and 128, then
    // every destination factor f with the source factors 0, 255, 255 - f and 1.
    for (uint32_t f = 0; f < 256; ++f) {
        const uint32_t all = f * 0x01010101u;
        const uint32_t others1 = 0x0000FF00u | ((255 - f) << 16) | (128u << 24);
        const uint32_t others2 = 0x0000FF00u | ((255 - f) << 16) | (1u << 24);
        Compare(s, d, [&](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) {
            k.blend(dd, ss, n, others1, all);
        });
        // The roles are swapped here: the swept factor goes to the destination and the fixed set
        // to the source.
        Compare(s, d, [&](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) {
            k.blend(dd, ss, n, all, others2);
        });
    }
}

TEST_P(SimdEqualsScalar, AlphaEverySourceAlphaAndColourBytePair) {
    std::vector<uint32_t> s, d;
    for (uint32_t a = 0; a < 256; ++a) {
        // The destination's alpha runs opposite to the source's, so a kernel that read the wrong
        // alpha would differ from the scalar result.
        AllPairs(s, d, a, 255 - a);
        Compare(s, d, [](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) { k.alpha(dd, ss, n); });
    }
}

TEST_P(SimdEqualsScalar, AlphaFactorOverEveryAlphaAndColourByte) {
    const uint32_t colours[][2] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000},
                                   {0x80FF01, 0x7F00FE}, {0xFF123456, 0x00C0FFEE}};
    std::vector<uint32_t> s, d;
    for (const auto& c : colours) {
        blit::FactorTables t;
        t.Build(c[0], c[1]);
        // Steps by 1 near both ends and by 3 between them: 0 to 4, then 7, 10 and so on up to 250,
        // then 253, 254 and 255. Both extremes and their neighbours are thus tested without
        // running all 256 alphas.
        for (uint32_t a = 0; a < 256; a += (a < 4 || a > 250) ? 1 : 3) {
            AllPairs(s, d, a);
            Compare(s, d, [&](const blit::Kernels& k, uint32_t* dd, const uint32_t* ss, int n) {
                k.alphaFactor(dd, ss, n, t);
            });
        }
    }
}

// Random rows of every length up to 67 at every start offset within a vector, with key
// pixels and alpha 0 and 255 runs sprinkled in, through every kernel.
TEST_P(SimdEqualsScalar, EveryKernelAtEveryLengthAndOffset) {
    // The constant seed repeats the same sequence in each run, so a failing length can be
    // reproduced.
    std::mt19937 rng(12345);
    const uint32_t key = 0x00A0B0C0;
    for (int n = 0; n <= 67; ++n) {
        for (int off = 0; off < 8; ++off) {
            std::vector<uint32_t> s(n + off), d(n + off);
            for (int i = 0; i < n + off; ++i) {
                s[i] = rng();
                d[i] = rng();
                // Three of the six outcomes leave the random pixel alone; the others plant the
                // key, a clear pixel or an opaque one. Purely random 32-bit values would almost
                // never equal the key.
                switch (rng() % 6) {
                case 0: s[i] = key; break;
                case 1: s[i] &= 0x00FFFFFF; break;
                case 2: s[i] |= 0xFF000000; break;
                default: break;
                }
            }
            if (n > 16 && off == 0)
                for (int i = 0; i < 8; ++i) s[i] |= 0xFF000000;  // an all-opaque run
            if (n > 16 && off == 1)
                for (int i = 8; i < 16; ++i) s[i] &= 0x00FFFFFF;  // an all-clear run
            blit::FactorTables t;
            t.Build(rng(), rng());
            const uint32_t f1 = rng(), f2 = rng();
            std::vector<uint32_t> so(s.begin() + off, s.end()), dd0(d.begin() + off, d.end());
            SCOPED_TRACE(testing::Message() << "n=" << n << " off=" << off);
            using K = const blit::Kernels&;
            // Each Compare copies dd0 afresh, so the kernels don't see each other's output and
            // their order is free.
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.colorKey(a, b, m, key); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.blend(a, b, m, f1, f2); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.blendKey(a, b, m, f1, f2, key); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.add(a, b, m); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.addKey(a, b, m, key); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.sub(a, b, m); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.subKey(a, b, m, key); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.alpha(a, b, m); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.alphaFactor(a, b, m, t); });
            Compare(so, dd0, [&](K k, uint32_t* a, const uint32_t* b, int m) { k.alphaOver(a, b, m); });
        }
    }
}

// The scalar path is left out because it is the reference. On a processor without AVX2 those tests
// are reported as skipped, not failed.
INSTANTIATE_TEST_SUITE_P(Paths, SimdEqualsScalar,
                         testing::Values(blit::Path::Sse2, blit::Path::Avx2),
                         [](const testing::TestParamInfo<blit::Path>& i) {
                             return std::string(Name(i.param));
                         });

}  // namespace
