/*
 * Checks that CGraphicCache loads an image once per name, counts its users and drops it when the
 * last one releases it. Small bitmaps are written to the data folder of a temporary directory and
 * fetched by names relative to that folder. The mode given to the constructor decides which class
 * of image Get makes, or that it makes none.
 */
#include <gtest/gtest.h>

#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Draw/GraphicCache.h"
#include "support/BmpFile.h"
#include "support/D3DTestDevice.h"
#include "support/TempDir.h"
#include "support/U8.h"

namespace {

TEST(GraphicCache, OneImageByNameInAnyLetterCaseWithCounts) {
    TempDir dir;
    WriteFile("data/sys/title.bmp", MakeBmp(16, 8, 24, [](int x, int y) { return 0xFF000000u | x << 8 | y; }));
    WriteFile("data/b.bmp", MakeBmp(4, 4, 24, [](int, int) { return 0xFFFFFFFFu; }));
    CGraphicCache cache(CGraphicCache::MODE_DIB32);
    CGraphic* a = cache.Get(nullptr, "sys\\title.bmp", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(dynamic_cast<CDIB32*>(a), nullptr);
    CGraphic* b = cache.Get(nullptr, "SYS\\Title.BMP", nullptr);
    EXPECT_EQ(a, b);
    // Each successful Get counts as one use, so two calls with different spellings leave one image
    // with a count of 2.
    EXPECT_EQ(cache.GetRefCount("sys\\title.bmp"), 2);
    EXPECT_EQ(cache.GetCount(), 1);
    ASSERT_NE(cache.Get(nullptr, "b.bmp", nullptr), nullptr);
    cache.Release("SYS\\TITLE.BMP");
    EXPECT_EQ(cache.GetRefCount("sys\\title.bmp"), 1);
    cache.Release("sys\\title.bmp");
    // A name that is no longer cached reports 0, and only b.bmp is left.
    EXPECT_EQ(cache.GetRefCount("sys\\title.bmp"), 0);
    EXPECT_EQ(cache.GetCount(), 1);
    cache.Release("never.bmp");  // ignored
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
}

// Katakana a (83 41) and di (83 61) differ only in a second byte that looks like 'A' and
// 'a': they are two images.
TEST(GraphicCache, TwoByteNamesThatDifferInASecondByteAreTwoImages) {
    TempDir dir;
    WriteFile(U8(u8"data/ア.bmp"), MakeBmp(4, 4, 24, [](int, int) { return 0xFF0000FFu; }));
    WriteFile(U8(u8"data/ヂ.bmp"), MakeBmp(4, 4, 24, [](int, int) { return 0xFFFF0000u; }));
    CGraphicCache cache(CGraphicCache::MODE_DIB32);
    // The cache takes the name as Shift-JIS bytes, though the files were written from UTF-8 names.
    // Folding case byte by byte would turn 41 into 61 and give both names the same key.
    auto* a = dynamic_cast<CDIB32*>(cache.Get(nullptr, "\x83\x41.bmp", nullptr));
    auto* di = dynamic_cast<CDIB32*>(cache.Get(nullptr, "\x83\x61.BMP", nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(di, nullptr);
    EXPECT_NE(a, di);
    EXPECT_EQ(cache.GetCount(), 2);
    // Blue and red show that each name loaded its own file.
    EXPECT_EQ(a->GetPixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(di->GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(cache.Get(nullptr, "\x83\x61.bmp", nullptr), di);  // letter case still folds
    cache.Release("\x83\x41.BMP");
    // Two Gets of this name were counted, and releasing the other image must not touch them.
    EXPECT_EQ(cache.GetRefCount("\x83\x61.bmp"), 2);
    EXPECT_EQ(cache.GetCount(), 1);
}

TEST(GraphicCache, AFailedLoadLeavesNothingAndIsTriedAgain) {
    TempDir dir;
    CGraphicCache cache(CGraphicCache::MODE_DIB32);
    EXPECT_EQ(cache.Get(nullptr, "late.bmp", nullptr), nullptr);
    // A failure is not remembered as an entry, so the same name loads once the file exists.
    EXPECT_EQ(cache.GetCount(), 0);
    WriteFile("data/late.bmp", MakeBmp(4, 4, 24, [](int, int) { return 0xFF102030u; }));
    EXPECT_NE(cache.Get(nullptr, "late.bmp", nullptr), nullptr);
    CGraphicCache other(7);  // a mode that loads nothing
    EXPECT_EQ(other.Get(nullptr, "late.bmp", nullptr), nullptr);
}

TEST(GraphicCache, Direct3DModeLoadsDirect3DImages) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    WriteFile("data/p.bmp", MakeBmp(100, 30, 24, [](int, int) { return 0xFF808080u; }));
    // Declared after the test device, so the cache and its images are destroyed before the device
    // they were made with.
    CGraphicCache cache(CGraphicCache::MODE_D3DIMAGE);
    CGraphic* g = cache.Get(nullptr, "p.bmp", t.device);
    ASSERT_NE(g, nullptr);
    auto* img = dynamic_cast<CD3DImage*>(g);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetTileCount(), 2);
    // The second Get returns the same image, which now has two uses when Clear drops it.
    EXPECT_EQ(cache.Get(nullptr, "P.bmp", t.device), g);
    cache.Clear();  // whatever the counts
    EXPECT_EQ(cache.GetCount(), 0);
}

}  // namespace
