#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "Platform/WinGdi.h"

namespace {

// A 32-bit top-down DIB section selected into a memory DC.
struct Canvas {
    Canvas(int w, int h) : w(w), h(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    uint32_t At(int x, int y) const { return bits[size_t(y) * w + x]; }
    void Clear() { std::memset(bits, 0, size_t(w) * h * 4); }
    // The box of the pixels that are not 0 (right and bottom exclusive); all 0 when none.
    RECT Inked() const {
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right == 0) r = RECT{0, 0, 0, 0};
        return r;
    }
    int w, h;
    HBITMAP bmp;
    uint32_t* bits;
    HDC dc;
    HGDIOBJ old;
};

HFONT Gothic(int height, const char* face = "ＭＳ　ゴシック", int weight = FW_NORMAL) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                       FIXED_PITCH | FF_MODERN, face);
}

SIZE Extent(HDC dc, const std::string& s) {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size));
    return size;
}

}  // namespace

TEST(GdiFont, GothicCellsAreFixedAndShiftJisIsReadAsSuch) {
    Canvas c(200, 40);
    HFONT font = Gothic(12);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
    HGDIOBJ previous = SelectObject(c.dc, font);
    ASSERT_NE(previous, nullptr);  // the DC's stock font

    // Half-width characters take half the cell, the Shift-JIS double-byte ones all of it.
    EXPECT_EQ(Extent(c.dc, "").cx, 0);
    SIZE ab = Extent(c.dc, "ab");
    EXPECT_EQ(ab.cy, 12);
    EXPECT_EQ(ab.cx, 12);
    EXPECT_EQ(Extent(c.dc, "セーブ").cx, 36);
    EXPECT_EQ(Extent(c.dc, "ii").cx, Extent(c.dc, "WW").cx);
    // Three bytes of "あい" are one full character and a lone lead byte.
    EXPECT_EQ(Extent(c.dc, "あい").cx, 24);

    SelectObject(c.dc, previous);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
}

TEST(GdiFont, TextIsMonochromeColourWithAlphaZeroInsideItsCell) {
    Canvas c(120, 40);
    HFONT font = Gothic(12);
    HGDIOBJ previous = SelectObject(c.dc, font);
    EXPECT_EQ(SetTextColor(c.dc, 0x00FF8040), COLORREF(0));
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
    const std::string text = "あ漢A";
    ASSERT_TRUE(TextOutA(c.dc, 10, 5, text.c_str(), int(text.size())));
    const SIZE ext = Extent(c.dc, text);

    // Blue 0xFF, green 0x80, red 0x40 and alpha 0, or nothing: no blended fringe.
    std::set<uint32_t> values;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) values.insert(c.At(x, y));
    EXPECT_EQ(values, (std::set<uint32_t>{0u, 0x004080FFu}));
    const RECT ink = c.Inked();
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.right, 10 + ext.cx);
    EXPECT_LE(ink.bottom, 5 + ext.cy);
    EXPECT_GT(ink.right - ink.left, ext.cx / 2);  // the glyphs reach across the cells

    // The same text in another colour lands on the same pixels.
    std::set<size_t> first;
    for (size_t i = 0; i < size_t(c.w) * c.h; ++i)
        if (c.bits[i]) first.insert(i);
    c.Clear();
    SetTextColor(c.dc, 0x000000FF);
    TextOutA(c.dc, 10, 5, text.c_str(), int(text.size()));
    std::set<size_t> second;
    for (size_t i = 0; i < size_t(c.w) * c.h; ++i)
        if (c.bits[i]) {
            second.insert(i);
            EXPECT_EQ(c.bits[i], 0x00FF0000u);
        }
    EXPECT_EQ(first, second);
    SelectObject(c.dc, previous);
    DeleteObject(font);
}

TEST(GdiFont, TextClipsAtTheSurfaceAndOpaqueModeFillsTheCell) {
    Canvas c(30, 10);
    HFONT font = Gothic(12);
    SelectObject(c.dc, font);
    SetTextColor(c.dc, 0xFFFFFF);
    SetBkMode(c.dc, TRANSPARENT);
    const std::string text = "ああああ";
    for (auto [x, y] : {std::pair{-7, -5}, {25, 6}, {-100000, 0}, {2147483000, 2147483000}}) {
        c.Clear();
        EXPECT_TRUE(TextOutA(c.dc, x, y, text.c_str(), int(text.size())));
    }
    c.Clear();
    TextOutA(c.dc, 20, -3, text.c_str(), int(text.size()));
    EXPECT_GE(c.Inked().left, 20);

    // Opaque mode paints the whole cell in the background colour first.
    c.Clear();
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, 0x00010203);
    TextOutA(c.dc, 2, 0, "a", 1);
    EXPECT_EQ(c.At(2, 0), 0x00030201u);
    EXPECT_EQ(c.At(7, 9), 0x00030201u);
    EXPECT_EQ(c.At(8, 0), 0u);

    EXPECT_EQ(SetBkMode(c.dc, 7), 0);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "a", 1));
    EXPECT_FALSE(TextOutA(c.dc, 0, 0, "a", -1));
    SIZE s;
    EXPECT_FALSE(GetTextExtentPoint32A(c.dc, "a", 1, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &s));
    // A font deleted while selected stays usable by the DC until it lets go.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(TextOutA(c.dc, 0, 0, "a", 1));
}

TEST(GdiFont, ProportionalAndBoldFaces) {
    Canvas c(100, 20);
    HFONT fixed = Gothic(16);
    HFONT prop = Gothic(16, "ＭＳ Ｐゴシック");
    HFONT bold = Gothic(16, nullptr, FW_BOLD);  // no face: the fixed Gothic one
    HFONT other = Gothic(-16, "NoSuchFace");   // falls back to a Japanese face
    HGDIOBJ previous = SelectObject(c.dc, fixed);
    const int fixedI = Extent(c.dc, "iiii").cx;
    EXPECT_EQ(fixedI, 32);
    SelectObject(c.dc, prop);
    EXPECT_LT(Extent(c.dc, "iiii").cx, fixedI);
    SelectObject(c.dc, bold);
    EXPECT_EQ(Extent(c.dc, "iiii").cx, fixedI + 1);
    SelectObject(c.dc, other);
    EXPECT_GE(Extent(c.dc, "あ").cy, 16);  // a negative height is the character's own
    SelectObject(c.dc, previous);
    for (HFONT f : {fixed, prop, bold, other}) EXPECT_TRUE(DeleteObject(f));
}
