// The save thumbnail: the section it makes, the screen stretched onto it with whole pixels,
// and the BMP file written from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Src/savethumbnail.h"
#include "support/TempDir.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// A memory DC over an 800 x 600 top-down 32-bit section whose pixel (x, y) is red y / 10,
// green x / 10, blue 0x55: each 10 x 10 block has its own colour.
struct Screen {
    Screen() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 800;
        info.bmiHeader.biHeight = -600;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        uint32_t* px = static_cast<uint32_t*>(bits);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) px[y * 800 + x] = (uint32_t(y / 10) << 16) | (uint32_t(x / 10) << 8) | 0x55;
    }
    ~Screen() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HDC dc;
};

}  // namespace

TEST(SaveThumbnail, CreateMakesABottomUpSection) {
    CSaveThumbnail t;
    EXPECT_EQ(t.GetDC(), nullptr);
    EXPECT_EQ(t.WriteBMP("ss00.dat"), 0);
    ASSERT_EQ(t.Create(nullptr, 80, 60, 24), 1);
    const BITMAPINFOHEADER& h = t.GetHeader();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 80);
    EXPECT_EQ(h.biHeight, 60);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 14400u);
    EXPECT_NE(t.GetBits(), nullptr);
    EXPECT_NE(t.GetDC(), nullptr);
    t.Release();
    EXPECT_EQ(t.GetDC(), nullptr);
    EXPECT_EQ(t.GetHeader().biSize, 0u);
    EXPECT_EQ(t.Create(nullptr, 0, 60, 24), 0);
    EXPECT_EQ(t.Create(nullptr, 80, 60, 8), 0);
}

TEST(SaveThumbnail, TheCapturedScreenIsWrittenAsABmpFile) {
    TempDir dir;
    Screen screen;
    CSaveThumbnail t;
    t.Capture(screen.dc, 800, 600);  // nothing before Create
    ASSERT_EQ(t.Create(nullptr, 80, 60, 24), 1);
    t.Capture(screen.dc, 800, 600);
    ASSERT_EQ(t.WriteBMP("Save\\ss07.dat"), 0) << "the folder does not exist";
    std::filesystem::create_directories(dir.path() / "Save");
    ASSERT_EQ(t.WriteBMP("Save\\ss07.dat"), 1);

    std::ifstream in(dir.path() / "Save" / "ss07.dat", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 14454u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), 14454u);
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), 80u);
    EXPECT_EQ(U32(b, 22), 60u);
    EXPECT_EQ(U32(b, 34), 14400u);
    // Bottom row first; each thumbnail pixel is the top-left pixel of its 10 x 10 block.
    for (int ty : {0, 17, 59}) {
        for (int tx : {0, 33, 79}) {
            const size_t at = 54 + size_t(59 - ty) * 240 + size_t(tx) * 3;
            EXPECT_EQ(b[at], 0x55) << tx << "," << ty;
            EXPECT_EQ(b[at + 1], tx) << tx << "," << ty;
            EXPECT_EQ(b[at + 2], ty) << tx << "," << ty;
        }
    }
}

TEST(StretchBlt, ClipsToBothSurfacesAndRefusesMirroring) {
    Screen screen;
    CSaveThumbnail t;
    ASSERT_EQ(t.Create(nullptr, 80, 60, 24), 1);
    EXPECT_EQ(SetStretchBltMode(t.GetDC(), COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(t.GetDC(), 9), 0);
    EXPECT_EQ(StretchBlt(t.GetDC(), 0, 0, 80, 60, screen.dc, 0, 0, -800, 600, SRCCOPY), FALSE);
    EXPECT_EQ(StretchBlt(t.GetDC(), 0, 0, 80, 60, screen.dc, 0, 0, 800, 600, 0), FALSE);
    // Rectangles far outside both surfaces write nothing and read nothing outside them.
    EXPECT_EQ(StretchBlt(t.GetDC(), -1000000, -1000000, 2000000000, 2000000000, screen.dc, -5, -5, 2000000000,
                         2000000000, SRCCOPY),
              TRUE);
    EXPECT_EQ(StretchBlt(t.GetDC(), 70, 50, 20, 20, screen.dc, 790, 590, 40, 40, SRCCOPY), TRUE);
}
