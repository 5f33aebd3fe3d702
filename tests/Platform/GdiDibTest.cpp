/*
 * Tests GDI bitmaps held in memory: creating DIB sections, copying between them with BitBlt, and
 * the life of their handles. Info builds the header, and Dib pairs a section with a memory device
 * context so that BitBlt can use it while the test reads and writes the pixels directly through
 * bits. A negative height means top-down rows, so the first row in memory is the top one, which
 * most cases rely on for their byte offsets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Platform/Win32.h"

namespace {

BITMAPINFO Info(LONG w, LONG h, WORD bpp, DWORD compression = BI_RGB) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = bpp;
    bi.bmiHeader.biCompression = compression;
    return bi;
}

// A DIB section selected into its own memory DC.
struct Dib {
    HBITMAP bmp = nullptr;
    HDC dc = nullptr;
    uint8_t* bits = nullptr;
    HGDIOBJ old = nullptr;
    // Results are not checked here, so a caller must test bmp before using bits. The bitmap that
    // was selected before is kept in old for the destructor to put back.
    Dib(LONG w, LONG h, WORD bpp) {
        BITMAPINFO bi = Info(w, h, bpp);
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Dib() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
};

TEST(GdiDib, RefusesInvalidHeadersAndOverflowingSizes) {
    struct Case { LONG w, h; WORD bpp; DWORD comp; };
    // The first rows have empty or negative sizes and unsupported depths or compression. The large
    // ones fail on byte count: 100000 * 100000 * 4 is 40,000,000,000, far beyond 32 bits, so a
    // size computed in 32 bits would wrap to a smaller value.
    const Case cases[] = {
        {0, -10, 32, BI_RGB},          {10, 0, 32, BI_RGB},        {-4, -4, 32, BI_RGB},
        {10, -10, 8, BI_RGB},          {10, -10, 48, BI_RGB},      {10, -10, 0, BI_RGB},
        {10, -10, 32, BI_BITFIELDS},   {100000, -100000, 32, BI_RGB},
        {0x7FFFFFFF, -1, 32, BI_RGB},  {0x40000000, -2, 24, BI_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        BITMAPINFO bi = Info(c.w, c.h, c.bpp, c.comp);
        // Starts as a non-null dummy, so the check below proves that a failed call sets the
        // pointer to null.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(GdiDib, SectionStartsZeroedAndReportsRowBytes) {
    struct Case { LONG w; WORD bpp; LONG rowBytes; };
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and become 12,
    // and 3 pixels of 16 bits take 6 and become 8.
    const Case cases[] = {{3, 24, 12}, {5, 32, 20}, {3, 16, 8}, {1, 24, 4}};
    for (const Case& c : cases) {
        Dib d(c.w, -7, c.bpp);
        ASSERT_NE(d.bmp, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObject(d.bmp, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.w);
        // The height is reported as positive although the section was made with -7.
        EXPECT_EQ(bm.bmHeight, 7);
        EXPECT_EQ(bm.bmWidthBytes, c.rowBytes);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmBits, d.bits);
        for (LONG i = 0; i < c.rowBytes * 7; ++i) ASSERT_EQ(d.bits[i], 0);
    }
}

TEST(GdiDib, BitBltConvertsDepthsAndClips) {
    // A row of 4 pixels takes 12 bytes at 24 bits and 16 at 32 bits, so row 1 of dst starts at
    // byte 16. The 0xEE filling below marks bytes that no copy has reached.
    Dib src24(4, -2, 24), src32(4, -2, 32), dst(4, -2, 32);
    for (int i = 0; i < 12; ++i) src24.bits[i] = uint8_t(0x10 + i);  // row 0
    for (int i = 0; i < 32; ++i) src32.bits[i] = uint8_t(0x80 + i);
    std::memset(dst.bits, 0xEE, 32);

    // 24 -> 32: colour copied, alpha 0.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src24.dc, 0, 0, SRCCOPY));
    const uint8_t want24[8] = {0x10, 0x11, 0x12, 0x00, 0x13, 0x14, 0x15, 0x00};
    EXPECT_EQ(std::memcmp(dst.bits, want24, 8), 0);
    EXPECT_EQ(dst.bits[16], 0xEE);  // row 1 untouched

    // 32 -> 32 copies all four bytes; a block hanging over the right and bottom edges is
    // clipped to both surfaces.
    ASSERT_TRUE(BitBlt(dst.dc, 2, 1, 10, 10, src32.dc, 0, 0, SRCCOPY));
    // Of the 10 x 10 block only two pixels fit, at x = 2 and 3 of row 1. That is 8 bytes at offset
    // 16 + 2 * 4.
    EXPECT_EQ(std::memcmp(dst.bits + 16 + 8, src32.bits, 8), 0);
    EXPECT_EQ(dst.bits[16], 0xEE);

    // A negative destination start skips into the source.
    ASSERT_TRUE(BitBlt(dst.dc, -3, 0, 4, 1, src32.dc, 0, 1, SRCCOPY));
    // Of the four pixels three fall left of x = 0, so only source pixel 3 of row 1 arrives, at
    // offset 16 + 3 * 4.
    EXPECT_EQ(std::memcmp(dst.bits, src32.bits + 16 + 12, 4), 0);

    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, src32.dc, 0, 0, 0x00EE0086));  // SRCPAINT
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, src32.dc, 0, 0, SRCCOPY));
}

TEST(GdiDib, BottomUpSectionKeepsItsBottomRowFirstInMemory) {
    // The positive height makes up bottom-up, the negative one makes top top-down. The copy keeps
    // the picture upright, so the two rows swap places in memory and b comes first.
    Dib up(1, 2, 32), top(1, -2, 32);
    const uint32_t a = 0x11223344, b = 0x55667788;
    std::memcpy(top.bits, &a, 4);      // top row
    std::memcpy(top.bits + 4, &b, 4);  // bottom row
    ASSERT_TRUE(BitBlt(up.dc, 0, 0, 1, 2, top.dc, 0, 0, SRCCOPY));
    uint32_t first, second;
    std::memcpy(&first, up.bits, 4);
    std::memcpy(&second, up.bits + 4, 4);
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
}

TEST(GdiDib, HandlesStayValidUntilDeletedAndStaleOnesAreRefused) {
    BITMAPINFO bi = Info(2, -2, 32);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // A new memory DC already has a default bitmap selected, so the previous object is not null.
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));

    // Deleted while selected: the handle dies at once, the pixels live while the DC holds them.
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_FALSE(DeleteObject(bmp));
    BITMAP bm{};
    EXPECT_EQ(GetObject(bmp, sizeof bm, &bm), 0);
    // Created after the deletion, so the copy below also shows that a new bitmap does not disturb
    // the pixels the DC still holds.
    Dib other(2, -2, 32);
    EXPECT_TRUE(BitBlt(other.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));

    // From here on the DC handle is stale, and deleting it, selecting into it and copying from it
    // must all fail.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(dc, old), nullptr);
    EXPECT_FALSE(BitBlt(other.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));
}

}  // namespace
