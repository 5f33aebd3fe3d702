/*
 * Runs a CDirectDraw display in a test window and checks its surfaces by reading pixels back. Each
 * test creates the display windowed or full screen, draws on the offscreen surface with Clear or a
 * GDI blit, and calls Present or OnPaint. Offscreen then reads what was drawn, and Frame what
 * reached the screen, so a skipped present shows up as a difference between the two. Other tests
 * disturb the display with lost surfaces, a new desktop depth, a message box or the menu bar and
 * check that it recovers.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Draw/DIB32.h"
#include "Draw/DirectDraw.h"
#include "Platform/DisplayHooks.h"
#include "Platform/TestUser.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"

namespace {

struct DirectDrawFixture : TestDisplay<CDirectDraw> {
    // Reads one 32-bit value straight from the locked surface. lPitch is in bytes, so it is
    // divided by 4 to step by rows of uint32_t; a row may be longer than its visible pixels. A
    // failed lock gives 0xDEADBEEF, which none of the tests draws.
    uint32_t Offscreen(int x, int y) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        if (display->GetOffscreenSurface()->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
        uint32_t v = static_cast<uint32_t*>(d.lpSurface)[y * (d.lPitch / 4) + x];
        display->GetOffscreenSurface()->Unlock(nullptr);
        return v;
    }
};

TEST(DirectDraw, ClearFillsTheRawValueAndADrawnImageIsExact) {
    TempDir dir;
    DirectDrawFixture t;
    ASSERT_TRUE(t.Create(false));
    t.display->Clear(0x000000FFu);  // the raw pixel value, not a COLORREF
    EXPECT_EQ(t.Offscreen(10, 10), 0x000000FFu);
    CDIB32 img;
    ASSERT_TRUE(img.Create(800, 600));
    // Neighbouring pixels differ in at least one channel, so a picture shifted by a single pixel
    // or with swapped channels is caught. Pixel (100, 3) has red 700 & 0xFF = 0xBC, green 0x03 and
    // blue 100 ^ 3 = 0x67.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) img.SetPixel(x, y, 0xFF000000u | (x * 7 & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
    HDC dc = nullptr;
    ASSERT_EQ(t.display->GetOffscreenSurface()->GetDC(&dc), DD_OK);
    BitBlt(dc, 0, 0, 800, 600, img.GetDC(), 0, 0, SRCCOPY);
    // DirectDraw keeps the surface locked while its DC is out, so the DC goes back before Present
    // blits from it.
    t.display->GetOffscreenSurface()->ReleaseDC(dc);
    ASSERT_TRUE(t.display->Present());
    std::vector<uint32_t> f = t.Frame();
    ASSERT_EQ(f.size(), 800u * 600u);
    // Mismatches are counted so that a bad picture gives one failure instead of up to 480000. The
    // top byte is masked off because it carries no colour.
    int bad = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if ((f[y * 800 + x] & 0xFFFFFF) != (img.GetPixel(x, y) & 0xFFFFFF)) ++bad;
    EXPECT_EQ(bad, 0);
    EXPECT_FALSE(t.display->InitWindowMode());
}

TEST(DirectDraw, LostSurfacesAreRestoredOnActivation) {
    TempDir dir;
    DirectDrawFixture t;
    ASSERT_TRUE(t.Create(true));
    // Stands in for what another full screen program does: the surfaces still exist, but their
    // memory is gone until they are restored.
    plat::DDrawLoseSurfaces(t.display->GetDirectDraw());
    EXPECT_EQ(t.display->GetOffscreenSurface()->IsLost(), DDERR_SURFACELOST);
    EXPECT_TRUE(t.display->OnActivateApp(1, 0));
    EXPECT_EQ(t.display->GetOffscreenSurface()->IsLost(), DD_OK);
    EXPECT_EQ(t.display->GetPrimarySurface()->IsLost(), DD_OK);
    EXPECT_EQ(t.Offscreen(0, 0), 0u);  // cleared after the restore
}

TEST(DirectDraw, ADesktopOfAnotherDepthRemakesTheSurfaces) {
    TempDir dir;
    DirectDrawFixture t;
    ASSERT_TRUE(t.Create(false));
    // Picks whichever depth the display does not have now, so the change is real on a 16-bit
    // desktop as well as on a 32-bit one.
    const int newBpp = t.display->GetBpp() == 16 ? 32 : 16;
    t.display->Clear(0x00ABCDEFu);  // marks the surface of the old depth
    ASSERT_EQ(t.Offscreen(1, 1), 0x00ABCDEFu);
    plat::test::SetDesktop(1024, 768, newBpp);
    // The destructor puts the desktop back even when an ASSERT below returns early, so later tests
    // do not inherit the changed depth. Being declared after t, it runs before the display is torn
    // down.
    struct DesktopAfter {
        ~DesktopAfter() { plat::test::ClearDesktop(); }
    } desktopAfter;
    EXPECT_TRUE(t.display->OnActivateApp(1, 0));
    EXPECT_EQ(t.display->GetBpp(), newBpp);
    EXPECT_EQ(t.display->IsWindowed(), 1);
    EXPECT_EQ(t.display->IsCreated(), 1);
    ASSERT_NE(t.display->GetOffscreenSurface(), nullptr);
    EXPECT_NE(t.Offscreen(1, 1), 0x00ABCDEFu);  // a new surface, made for the new depth
    t.display->Clear(0x000000FFu);
    EXPECT_TRUE(t.display->Present());
}

TEST(DirectDraw, ABoxOverFullScreenRunsWithTheClipperAttached) {
    TempDir dir;
    plat::test::ScriptedMessageBoxes boxes;
    DirectDrawFixture t;
    ASSERT_TRUE(t.Create(true));
    // GetClipper adds a reference on success; it is released at once so that probing does not keep
    // the clipper alive.
    auto clipper = [&] {
        IDirectDrawClipper* c = nullptr;
        const HRESULT hr = t.display->GetPrimarySurface()->GetClipper(&c);
        if (c) c->Release();
        return hr;
    };
    EXPECT_EQ(clipper(), DDERR_NOCLIPPERATTACHED);
    std::vector<HRESULT> during;
    boxes.WhileShown([&] { during.push_back(clipper()); });
    boxes.Answer(IDNO);
    EXPECT_EQ(t.display->MessageBox("text", "caption", MB_YESNO), IDNO);
    // Shows that the probe ran exactly once, and guards the index below.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0], DD_OK);  // attached while the box is up
    // The probe calls through the primary surface, which is released before the second box, so it
    // must not run again.
    boxes.WhileShown(nullptr);
    EXPECT_EQ(clipper(), DDERR_NOCLIPPERATTACHED);
    // Even without a primary surface the box is shown and answered.
    t.display->ReleaseSurfaces();
    boxes.Answer(IDYES);
    EXPECT_EQ(t.display->MessageBox("text", "caption", MB_YESNO), IDYES);
    EXPECT_EQ(boxes.calls().size(), 2u);
}

TEST(DirectDraw, FullScreenMenuBarStopsPresentingAndGrowsTheWindow) {
    TempDir dir;
    DirectDrawFixture t;
    ASSERT_TRUE(t.Create(true));
    t.display->Clear(0x00FF0000u);
    t.display->Present();
    const int mh = t.display->GetMenuHeight();
    auto windowSize = [&] {
        RECT r{};
        GetWindowRect(t.window, &r);
        return std::pair<int, int>(r.right - r.left, r.bottom - r.top);
    };
    EXPECT_EQ(windowSize(), std::make_pair(800, 600));
    // Row 0 lies within the menu bar's height, which brings the bar up and turns presenting off.
    t.display->OnMouseMove(0, MAKELPARAM(5, 0));
    EXPECT_EQ(t.display->IsMenuShown(), 1);
    EXPECT_EQ(t.display->IsPresentEnabled(), 0);
    EXPECT_EQ(windowSize(), std::make_pair(800, 600 + mh));  // the client keeps its size under the bar
    t.display->Clear(0x000000FFu);
    EXPECT_TRUE(t.display->Present());
    EXPECT_EQ(t.Frame()[(mh + 1) * 800], 0xFFFF0000u);  // nothing presented
    // OnPaint copies from row mh downwards: row mh - 1 keeps the old red while row mh takes the
    // blue drawn since.
    t.display->OnPaint(0, 0);
    std::vector<uint32_t> f = t.Frame();
    EXPECT_EQ(f[(mh - 1) * 800], 0xFFFF0000u);
    EXPECT_EQ(f[mh * 800], 0xFF0000FFu);
    t.display->OnMouseMove(0, MAKELPARAM(5, 300));
    EXPECT_EQ(t.display->IsPresentEnabled(), 1);
    EXPECT_EQ(windowSize(), std::make_pair(800, 600));
    ASSERT_TRUE(t.display->ChangeScreenMode());
    EXPECT_EQ(t.display->IsWindowed(), 1);
    t.display->Clear(0x0000FF00u);
    t.display->Present();
    EXPECT_EQ(t.Frame()[0], 0xFF00FF00u);
    int found = 0;
    // The return value tells that the query worked; whether the mode exists comes back in found,
    // which stays 0 for a 1x1 mode.
    EXPECT_TRUE(t.display->CheckDisplayMode(1, 1, 32, &found));
    EXPECT_EQ(found, 0);
}

}  // namespace
