/*
 * Fills region maps with byte masks, in-memory ones or ones read from bitmaps, and checks which id
 * a pixel answers. Regions may overlap, and the one added last answers where they do. The same map
 * holds a selection, moved by hit tests with a last argument of 1, by id or by stepping, and the
 * focus point is taken from it. The bitmap tests write their input with WriteMaskBitmap into a
 * temporary folder or a packed archive, damage some of it, and expect a refused load to yield no
 * mask.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Src/regionmap.h"
#include "support/TempDir.h"

namespace {

// One byte per pixel, all set; the cast comes before the product so that it is computed in size_t.
std::vector<uint8_t> Solid(int w, int h) { return std::vector<uint8_t>(size_t(w) * h, 1); }

// Stamps a full rectangle by giving a mask as large as the region. The mask is freed on return, so
// the later hit tests rely on the map not needing it any more.
int Add(CRegionMap& m, int x, int y, int w, int h, int id) {
    std::vector<uint8_t> mask = Solid(w, h);
    return m.AddFromMask(x, y, w, h, id, mask.data(), w, h);
}

}  // namespace

TEST(RegionMap, OverlappingRegionsLaterWinsAndRemovalRestores) {
    CRegionMap m;
    ASSERT_EQ(Add(m, 10, 10, 50, 50, 7), 1);
    ASSERT_EQ(Add(m, 40, 40, 50, 50, 1100), 1);
    // Region 7 covers 10 to 59 on both axes and region 1100 covers 40 to 89, so (45, 45) lies in
    // both and (85, 85) only in the second.
    EXPECT_EQ(m.HitTest(20, 20, 0), 7);
    EXPECT_EQ(m.HitTest(45, 45, 0), 1100);  // both set: the later one lies on top
    EXPECT_EQ(m.HitTest(85, 85, 0), 1100);
    EXPECT_EQ(m.HitTest(5, 5, 0), 0);
    // The map is 800 x 600, so 800 and 600 are the first coordinates past it.
    for (auto [x, y] : {std::pair{800, 0}, {-1, 5}, {0, 600}, {0, -1}})
        EXPECT_EQ(m.HitTest(x, y, 1), 0) << x << "," << y;

    // The full user id is answered; the selected id is its low byte.
    EXPECT_EQ(m.HitTest(85, 85, 1), 1100);
    // 1100 is 4 * 256 + 76, hence 76.
    EXPECT_EQ(m.GetSelectedId(), 76);
    int x, y, w, h;
    EXPECT_EQ(m.GetSelectedRect(&x, &y, &w, &h), 76);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{40, 40, 50, 50}));

    // Removal goes by the full id, not by the low byte that the selection reports.
    EXPECT_EQ(m.RemoveRegion(1100), 1);
    EXPECT_EQ(m.HitTest(45, 45, 0), 7);
    EXPECT_EQ(m.HitTest(85, 85, 0), 0);
    EXPECT_EQ(m.RemoveRegion(1100), 0);
    EXPECT_EQ(m.RemoveRegion(12345), 0);

    // The selected index now names no record: it is never read as one.
    EXPECT_EQ(m.GetSelectedId(), 0);
    // The width and height pointers may be null. x still holds 40 from the call above, so the 0
    // below shows that a failed call writes its outputs too.
    EXPECT_EQ(m.GetSelectedRect(&x, &y, nullptr, nullptr), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(m.GetSelectedPoint(&x, &y), 0);
    EXPECT_EQ(m.SelectNext(), 7);  // a stale selection counts as none
}

TEST(RegionMap, MasksStampOnlyTheirSetPixelsAndRefuseTheOutside) {
    CRegionMap m;
    // A checkerboard 4x2 mask: only its set bytes are stamped.
    const uint8_t mask[] = {1, 0, 1, 0, 0, 1, 0, 1};
    // The region size and the mask size are passed separately. The byte for (101, 201) is mask[1 *
    // 4 + 1], the sixth one, which is set.
    ASSERT_EQ(m.AddFromMask(100, 200, 4, 2, 5, mask, 4, 2), 1);
    EXPECT_EQ(m.HitTest(100, 200, 0), 5);
    EXPECT_EQ(m.HitTest(101, 200, 0), 0);
    EXPECT_EQ(m.HitTest(101, 201, 0), 5);

    // A mask smaller than the region: the rest is outside, and nothing past it is read.
    const uint8_t small[] = {1, 1, 1, 1};
    // The 2 x 2 mask covers only 300 to 301 on each axis of the 10 x 10 region.
    ASSERT_EQ(m.AddFromMask(300, 300, 10, 10, 6, small, 2, 2), 1);
    EXPECT_EQ(m.HitTest(301, 301, 0), 6);
    EXPECT_EQ(m.HitTest(302, 300, 0), 0);
    EXPECT_EQ(m.HitTest(300, 302, 0), 0);

    struct Case { int x, y, w, h; };
    // 791 + 10 is 801 and 591 + 10 is 601, one past the map. In the last case x + w exceeds the
    // largest 32-bit int, so a bounds check that simply adds the two would overflow.
    const Case outside[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {791, 0, 10, 10},
                            {0, 591, 10, 10}, {0, 0, -5, 10}, {0, 0, 10, -5},
                            {2147483000, 0, 1000, 1}};
    for (const Case& c : outside) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(m.AddFromMask(c.x, c.y, c.w, c.h, 9, small, 2, 2), 0);
    }
    // Only the two accepted regions count: a refused one leaves no record behind.
    EXPECT_EQ(m.GetRecordCount(), 2);
    std::vector<uint8_t> edge = Solid(10, 10);
    // 790 + 10 is exactly 800 and 590 + 10 exactly 600, so (799, 599) is both the region's last
    // pixel and the map's.
    EXPECT_EQ(m.AddFromMask(790, 590, 10, 10, 10, edge.data(), 10, 10), 1);  // touches the edge
    EXPECT_EQ(m.HitTest(799, 599, 0), 10);
}

TEST(RegionMap, AtMost255RegionsAndEverySlotHits) {
    CRegionMap m;
    // Region i is the single pixel (i, 0) with id 1000 + i, so a wrong slot shows up as a wrong
    // id.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(Add(m, i, 0, 1, 1, 1000 + i), 1) << i;
    EXPECT_EQ(Add(m, 500, 0, 1, 1, 5000), 0);  // slot 256 would read as "no region"
    EXPECT_EQ(Add(m, 501, 0, 1, 1, 5001), 0);
    EXPECT_EQ(m.HitTest(254, 0, 0), 1254);
    EXPECT_EQ(m.HitTest(500, 0, 0), 0);
    // Id 1010 sits in the middle of the row of slots, so the next add has to find a gap and not
    // just append.
    ASSERT_EQ(m.RemoveRegion(1010), 1);
    EXPECT_EQ(Add(m, 600, 0, 1, 1, 6000), 1);  // the freed slot is used again
    EXPECT_EQ(m.HitTest(600, 0, 0), 6000);
}

TEST(RegionMap, FocusMovesAndWraps) {
    CRegionMap m;
    EXPECT_EQ(m.SelectNext(), 0);
    EXPECT_EQ(m.SelectPrev(), 0);
    // The regions leave gaps at x 10 to 19 and 30 to 39, which the hit tests below use as empty
    // pixels.
    Add(m, 0, 0, 10, 10, 1);
    Add(m, 20, 0, 10, 10, 2);
    Add(m, 40, 0, 10, 10, 3);
    EXPECT_EQ(m.SelectPrev(), 3);  // nothing selected: the last
    EXPECT_EQ(m.SelectPrev(), 2);
    EXPECT_EQ(m.SelectPrev(), 1);
    EXPECT_EQ(m.SelectPrev(), 3);  // from the first: the last
    EXPECT_EQ(m.SelectNext(), 1);  // after the last: the first
    EXPECT_EQ(m.SelectNext(), 2);
    EXPECT_EQ(m.SelectRegion(3), 1);
    EXPECT_EQ(m.GetSelectedId(), 3);
    // An unknown id is refused without touching the selection.
    EXPECT_EQ(m.SelectRegion(99), 0);
    EXPECT_EQ(m.GetSelectedId(), 3);

    // A hit test with select on an empty pixel clears the selection; on a region selects it.
    EXPECT_EQ(m.HitTest(25, 5, 1), 2);
    EXPECT_EQ(m.GetSelectedId(), 2);
    EXPECT_EQ(m.HitTest(15, 5, 1), 0);
    // An index of -1 stands for no selection, and the selected id then reads 0.
    EXPECT_EQ(m.GetSelectedIndex(), -1);
    EXPECT_EQ(m.GetSelectedId(), 0);
}

// The focus point is looked for row by row among the pixels where the selected region is still
// uppermost, so later regions can move it or take it away.
TEST(RegionMap, FocusPointIsTheFirstPixelStillOnTop) {
    CRegionMap m;
    const uint8_t ring[] = {0, 0, 0, 0, 1, 1, 0, 1, 1};  // first set pixel at (1, 1)
    // Byte 4 of the 3-wide mask is column 1 of row 1, which gives 10 + 1 = 11 for both
    // coordinates.
    m.AddFromMask(10, 10, 3, 3, 1, ring, 3, 3);
    Add(m, 100, 100, 20, 20, 2);
    Add(m, 100, 100, 5, 1, 3);  // covers the top-left corner of region 2's first row
    // Region 4 spans 90 to 139 and region 2 only 100 to 119, so no pixel of region 2 stays
    // visible.
    Add(m, 90, 90, 50, 50, 4);  // then everything of region 2 and 3
    int x = -1, y = -1;
    ASSERT_EQ(m.SelectRegion(1), 1);
    EXPECT_EQ(m.GetSelectedPoint(&x, &y), 1);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 11);
    ASSERT_EQ(m.SelectRegion(2), 1);
    EXPECT_EQ(m.GetSelectedPoint(&x, &y), 0);  // wholly covered
    m.RemoveRegion(4);
    ASSERT_EQ(m.SelectRegion(2), 1);
    EXPECT_EQ(m.GetSelectedPoint(&x, &y), 1);
    // Region 3 hides x 100 to 104 of row 100, so the answer is (105, 100). Going down the columns
    // first would give (100, 101) instead.
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 100);
}

TEST(RegionMap, MaskBitmapOfOddWidthRoundTrips) {
    TempDir dir;
    // 13 x 5: the rows are padded to 4 bytes and stored bottom-up.
    const int w = 13, h = 5;
    std::vector<uint8_t> mask(size_t(w) * h);
    // The pattern shifts with each row: row 0 starts at x 0, row 1 at x 1, row 2 at x 2. Rows
    // stored or read in the wrong order would therefore not compare equal.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mask[size_t(y) * w + x] = (x + 2 * y) % 3 == 0;
    std::vector<uint8_t> file = WriteMaskBitmap(mask.data(), w, h);
    // 62 is 14 bytes of file header, 40 of info header and 8 for two palette colours. A row of 13
    // one-bit pixels needs 2 bytes and is padded to 4.
    ASSERT_EQ(file.size(), 62u + 4 * h);
    dir.Write("Data/btn/ok_i.bmp", std::string(file.begin(), file.end()));

    int lw = 0, lh = 0;
    // Without an archive the name is looked up under Data/, with the backslash taken as a folder
    // separator. The result is one byte per pixel, top row first.
    auto loaded = CRegionMap::LoadMaskBitmap(nullptr, "btn\\ok_i.bmp", &lw, &lh);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(lw, w);
    EXPECT_EQ(lh, h);
    EXPECT_EQ(std::vector<uint8_t>(loaded.get(), loaded.get() + w * h), mask);

    CRegionMap m;
    ASSERT_EQ(m.AddFromBitmap(nullptr, 700, 500, 42, "btn\\ok_i.bmp"), 1);
    EXPECT_EQ(m.HitTest(700, 500, 0), 42);  // (0, 0) is set
    EXPECT_EQ(m.HitTest(701, 500, 0), 0);
    // This is the mask's last pixel: (12 + 2 * 4) % 3 is 2, so it is clear and 0 is expected.
    EXPECT_EQ(m.HitTest(712, 504, 0), mask[4 * w + 12] ? 42 : 0);
    EXPECT_EQ(m.AddFromBitmap(nullptr, 790, 500, 43, "btn\\ok_i.bmp"), 0);  // past x 800
    EXPECT_EQ(m.AddFromBitmap(nullptr, 0, 0, 44, "btn\\missing_i.bmp"), 0);
    // Seen from Data/, this path leads back to the file loaded above, so the refusal is due to the
    // way out of the folder and not to a missing file.
    EXPECT_FALSE(CRegionMap::LoadMaskBitmap(nullptr, "../Data/btn/ok_i.bmp", &lw, &lh));
}

TEST(RegionMap, DamagedMaskBitmapsAreRefused) {
    TempDir dir;
    const uint8_t one[] = {1, 0, 1, 1};
    const std::vector<uint8_t> good = WriteMaskBitmap(one, 2, 2);
    // Writes v in little-endian order, as bitmap headers store it: 801 becomes 21 03 00 00 in hex.
    // The file is taken by value, so the good one stays intact for the next case.
    auto put32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
        return f;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // The header fields touched are the pixel offset at 10, the width at 18, the height at 22 and
    // the bit depth at 28. The good file has 62 + 2 * 4 = 70 bytes; with the offset moved to 66
    // its 8 bytes of rows would end at 74.
    std::vector<Case> cases = {
        {"type not BM", [&] { auto f = good; f[0] = 'X'; return f; }()},
        {"24 bits", [&] { auto f = good; f[28] = 24; return f; }()},
        {"zero width", put32(good, 18, 0)},
        {"width past the map", put32(good, 18, 801)},
        {"height past the map", put32(good, 22, 601)},
        {"top-down", put32(good, 22, uint32_t(-2))},
        {"huge height", put32(good, 22, 0x7FFFFFFF)},
        {"rows past the end", put32(good, 10, uint32_t(good.size()) - 4)},
        {"offset inside the header", put32(good, 10, 20)},
        {"offset far out", put32(good, 10, 0xFFFFFFF0u)},
        {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"cut rows", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("Data/m_i.bmp", std::string(c.bytes.begin(), c.bytes.end()));
        // The -1 has to survive the call: a refused bitmap leaves the caller's width alone.
        int w = -1, h = -1;
        EXPECT_FALSE(CRegionMap::LoadMaskBitmap(nullptr, "m_i.bmp", &w, &h));
        EXPECT_EQ(w, -1);
    }
    // The undamaged file loads under the same name, so the refusals above come from the damage
    // alone.
    dir.Write("Data/m_i.bmp", std::string(good.begin(), good.end()));
    int w = 0, h = 0;
    EXPECT_TRUE(CRegionMap::LoadMaskBitmap(nullptr, "m_i.bmp", &w, &h));
}

TEST(RegionMap, MaskBitmapsFromTheArchiveStayInsideTheirEntry) {
    TempDir dir;
    const uint8_t mask[] = {1, 1, 0, 1, 0, 0};
    const std::vector<uint8_t> good = WriteMaskBitmap(mask, 3, 2);
    // A mask whose header asks for one row more than its entry holds; the next entry's
    // bytes would complete it.
    std::vector<uint8_t> greedy = good;
    // Raises the low byte of the height from 2 to 3, so the rows need 62 + 3 * 4 = 74 bytes while
    // the entry holds 70.
    greedy[22] = 3;
    std::vector<uint8_t> packed;
    ASSERT_TRUE(BuildChunkedArchive({{"a_i.bmp", good}, {"b_i.bmp", greedy}, {"c.bin", good}},
                                    packed));
    dir.Write("GRP.ARC", std::string(packed.begin(), packed.end()));
    CArchive archive;
    ASSERT_EQ(archive.Open("GRP.ARC"), 1);
    int w = 0, h = 0;
    auto loaded = CRegionMap::LoadMaskBitmap(&archive, "a_i.bmp", &w, &h);
    ASSERT_TRUE(loaded);
    // Checks both sizes at once: width 3 and height 2 give 32.
    EXPECT_EQ(w * 10 + h, 32);
    EXPECT_EQ(std::vector<uint8_t>(loaded.get(), loaded.get() + 6), std::vector<uint8_t>(mask, mask + 6));
    EXPECT_FALSE(CRegionMap::LoadMaskBitmap(&archive, "b_i.bmp", &w, &h));
    CRegionMap m;
    EXPECT_EQ(m.AddFromBitmap(&archive, 1, 2, 9, "a_i.bmp"), 1);
    // With the region at (1, 2), x 2 and x 3 are columns 1 and 2 of the mask's first row, 1 and 0.
    EXPECT_EQ(m.HitTest(2, 2, 0), 9);
    EXPECT_EQ(m.HitTest(3, 2, 0), 0);
}
