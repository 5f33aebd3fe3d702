/*
 * Checks CDIB32 through its public calls on surfaces whose right answers can be worked out by
 * hand. The first test takes one surface from empty through Create, pixel access and a GDI copy to
 * Free, after which the calls tried report failure or zero. The others cover the rectangle that
 * Fill hands back, then keys, alpha and locking, where later checks build on pixels and keys set
 * earlier in the same test.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Draw/DIB32.h"
#include "Platform/Win32.h"

namespace {

TEST(Surface, CreateGivesAZeroedTopDownSurfaceWithItsOwnDC) {
    CDIB32 s;
    int w = -1, h = -1;
    s.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(s.Create(0, 5));
    EXPECT_FALSE(s.Create(5, -1));
    ASSERT_TRUE(s.Create(3, 2));
    s.GetSize(&w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Rows are packed: 3 pixels of 4 bytes give 12, so index 3 of the bits is the first pixel of
    // row 1.
    EXPECT_EQ(s.GetPitch(), 12);
    EXPECT_STREQ(s.GetName(), "");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(s.GetPixel(x, y), 0u);
    // Row 1 starts one pitch after row 0: top-down.
    s.SetPixel(0, 1, 0x11223344);
    EXPECT_EQ(s.GetRowTable()[1][0], 0x11223344u);
    EXPECT_EQ(s.GetBits()[3], 0x11223344u);

    // The DC holds the surface: a BitBlt out of it sees the same pixels.
    CDIB32 t;
    ASSERT_TRUE(t.Create(3, 2));
    ASSERT_TRUE(BitBlt(t.GetDC(), 0, 0, 3, 2, s.GetDC(), 0, 0, SRCCOPY));
    EXPECT_EQ(t.GetPixel(0, 1), 0x11223344u);

    s.Free();
    EXPECT_EQ(s.GetBits(), nullptr);
    EXPECT_EQ(s.GetDC(), nullptr);
    EXPECT_FALSE(s.Fill(0, nullptr));
    EXPECT_FALSE(s.SetAlpha(255));
    EXPECT_EQ(s.GetPixel(0, 0), 0u);
}

// Fill writes the clipped rectangle back to the caller: left and top are only raised to 0, right
// and bottom only lowered to the size. {200, 0, 300, 10} comes back as {200, 0, 100, 10}, which is
// inverted and fills nothing, yet the call still succeeds.
TEST(Surface, FillClipsTheCallersRect) {
    struct Case {
        RECT in, out;
        int filled;  // pixels that change
    };
    const Case cases[] = {
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, 100},
        {{95, 90, 120, 130}, {95, 90, 100, 100}, 50},
        {{10, 10, 5, 20}, {10, 10, 5, 20}, 0},     // inverted
        {{200, 0, 300, 10}, {200, 0, 100, 10}, 0}, // wholly outside
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CDIB32 s;
        ASSERT_TRUE(s.Create(100, 100));
        RECT r = c.in;
        EXPECT_TRUE(s.Fill(0xFF00FF00, &r));
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) n += s.GetPixel(x, y) == 0xFF00FF00;
        EXPECT_EQ(n, c.filled);
    }
}

TEST(Surface, PixelsKeysAlphaAndLocks) {
    CDIB32 s;
    ASSERT_TRUE(s.Create(4, 4));
    s.SetPixel(-1, 0, 1);
    s.SetPixel(4, 0, 1);
    s.SetPixel(0, 4, 1);
    EXPECT_EQ(s.GetPixel(-1, 0), 0u);
    EXPECT_EQ(s.GetPixel(3, 4), 0u);

    EXPECT_EQ(s.SetColorKeyRGB(0x12, 0x34, 0x56), 0x123456u);
    s.SetColorKey(0xFF654321);
    EXPECT_EQ(s.GetColorKey(), 0x654321u);
    s.SetPixel(1, 1, 0x01ABCDEF);
    EXPECT_TRUE(s.SetColorKeyFromPixel(1, 1));
    EXPECT_EQ(s.GetColorKey(), 0xABCDEFu);
    EXPECT_FALSE(s.SetColorKeyFromPixel(4, 0));

    // Without has-alpha only a pixel equal to the key in all 32 bits counts as clear.
    s.SetPixel(2, 2, 0x00ABCDEF);
    // The key is 0xABCDEF by now, so (2, 2) matches in full while (1, 1) differs in its top byte,
    // 0x01.
    EXPECT_EQ(s.GetAlpha(2, 2), 0);
    EXPECT_EQ(s.GetAlpha(1, 1), 255);
    EXPECT_EQ(s.GetAlpha(9, 9), 0);
    s.SetHasAlpha(1);
    EXPECT_EQ(s.GetAlpha(1, 1), 1);

    // SetAlpha ORs.
    s.SetPixel(0, 0, 0x10000000);
    // Only the low byte counts: 0x101 acts as 0x01, and 0x10 | 0x01 is 0x11.
    EXPECT_TRUE(s.SetAlpha(0x101));
    EXPECT_EQ(s.GetPixel(0, 0), 0x11000000u);

    void* bits = nullptr;
    int pitch = 0;
    RECT tooWide{0, 0, 5, 1};
    EXPECT_FALSE(s.Lock(&tooWide, &bits, &pitch));
    RECT r{1, 2, 3, 4};
    ASSERT_TRUE(s.Lock(&r, &bits, &pitch));
    EXPECT_EQ(pitch, 16);
    // Row 2 at 16 bytes a row plus one pixel of 4 bytes: offset 36.
    EXPECT_EQ(bits, reinterpret_cast<uint8_t*>(s.GetBits()) + 2 * 16 + 4);
    // One lock at a time: a second is refused until Unlock.
    EXPECT_FALSE(s.Lock(nullptr, &bits, &pitch));
    EXPECT_TRUE(s.Unlock());
    ASSERT_TRUE(s.Lock(nullptr, &bits, &pitch));
    EXPECT_EQ(bits, s.GetBits());
}

}  // namespace
