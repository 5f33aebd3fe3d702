#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Draw/kvlCDirect3D.h"
#include "Platform/DisplayHooks.h"
#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"
#include "Platform/src/user/WindowInternal.h"

namespace {

using Direct3DFixture = TestDisplay<CDirect3D>;

// Handles whatever is queued and returns; PeekMessageA does not wait when the queue is empty, as
// GetMessage would.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

TEST(Direct3D, ClearTakesAColorrefAndPresentShowsIt) {
    // Declared before the fixture and therefore destroyed after it: deleting the display still
    // writes to REPORT.log in this folder.
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(false));
    t.display->Clear(0x000000FFu);  // red as a COLORREF
    ASSERT_TRUE(t.display->Present());
    std::vector<uint32_t> f = t.Frame();
    ASSERT_EQ(f.size(), 800u * 600u);
    // Pixel (400, 300), the centre. A COLORREF keeps red in its low byte and a frame pixel keeps
    // it in bits 16 to 23, so 0x000000FF comes back as 0xFFFF0000.
    EXPECT_EQ(f[300 * 800 + 400], 0xFFFF0000u);
    EXPECT_EQ(t.display->GetRenderTargetDesc()->Width, 800u);
    // A second device creation is refused and leaves the first as it was.
    IDirect3DDevice8* before = t.display->GetDevice();
    EXPECT_FALSE(t.display->InitWindowMode());
    EXPECT_FALSE(t.display->InitFullScreenMode());
    EXPECT_EQ(t.display->GetDevice(), before);
    EXPECT_TRUE(t.display->CheckTextureFormat());
    EXPECT_TRUE(t.display->CheckDepthStencil());
    EXPECT_TRUE(t.display->CheckDeviceType(1));
}

TEST(Direct3D, FullScreenMenuBarKeepsItsRowsAndMouseHidesIt) {
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(true));
    Pump();  // the switch to full screen settles first
    EXPECT_EQ(t.display->IsWindowed(), 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(t.window, GWL_STYLE)), CDisplay::kFullScreenStyle);
    EXPECT_EQ(t.Frame()[0], 0xFF000000u);  // both buffers start black
    t.display->Clear(RGB(255, 0, 0));
    t.display->Present();
    const int mh = t.display->GetMenuHeight();
    ASSERT_GT(mh, 0);
    // Row mh - 1 is the last one the bar covers, so this tests the lower edge of the area that
    // calls it up.
    t.display->OnMouseMove(0, MAKELPARAM(100, mh - 1));
    EXPECT_EQ(t.display->IsMenuShown(), 1);
    EXPECT_EQ(t.display->IsPresentEnabled(), 0);
    t.display->Clear(RGB(0, 0, 255));
    EXPECT_TRUE(t.display->Present());  // nothing presented meanwhile
    // Still the red of the earlier frame: the blue went into the back buffer, but Present returned
    // success without showing it.
    EXPECT_EQ(t.Frame()[(mh + 5) * 800], 0xFFFF0000u);
    t.display->OnPaint(0, 0);  // paints the rows below the bar
    std::vector<uint32_t> f = t.Frame();
    // The boundary is exact: row mh - 1 belongs to the bar and keeps the old red, row mh is the
    // first to get the new blue.
    EXPECT_EQ(f[(mh - 1) * 800 + 10], 0xFFFF0000u);
    EXPECT_EQ(f[mh * 800 + 10], 0xFF0000FFu);
    // Row 300 is well below the bar, so the menu goes and presenting is allowed again.
    t.display->OnMouseMove(0, MAKELPARAM(100, 300));
    EXPECT_EQ(t.display->IsMenuShown(), 0);
    EXPECT_EQ(t.display->IsPresentEnabled(), 1);

    // Back to a window: the saved style, a working device.
    ASSERT_TRUE(t.display->ChangeScreenMode());
    EXPECT_EQ(t.display->IsWindowed(), 1);
    EXPECT_NE(static_cast<DWORD>(GetWindowLongA(t.window, GWL_STYLE)), CDisplay::kFullScreenStyle);
    t.display->Clear(RGB(0, 255, 0));
    t.display->Present();
    EXPECT_EQ(t.Frame()[100], 0xFF00FF00u);
}

TEST(Direct3D, TheWindowShowsTheMenuRowAboveThePicture) {
    TempDir dir;
    // A global switch, turned on before the window exists and off again at the end so that later
    // tests run without it.
    plat::SetComposedWindowCapture(true);
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(false));
    t.display->Clear(RGB(255, 0, 0));
    t.display->Present();
    std::vector<uint32_t> win;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadComposedWindow(t.window, &win, &w, &h));
    plat::WindowLayout l = plat::GetWindowLayout(t.window);
    ASSERT_GT(l.menuRow, 0);
    ASSERT_EQ(w, l.pixelWidth);
    // Picture pixel (10, 10). Only clientY is added, because in a window the picture starts at
    // column 0 and the menu row pushes it down.
    EXPECT_EQ(win[size_t(l.clientY + 10) * w + 10], 0xFFFF0000u);  // the picture, 1:1
    // Picture pixel (799, 599), the last one: with the check above it shows that the picture is
    // neither scaled nor cut off.
    EXPECT_EQ(win[size_t(l.clientY + 599) * w + 799], 0xFFFF0000u);
    int red = 0;
    // Counts red pixels along the middle line of the menu row; a picture drawn too high would
    // leave some there.
    for (int x = 0; x < w; ++x) red += win[size_t(l.menuRow / 2) * w + x] == 0xFFFF0000u;
    EXPECT_EQ(red, 0);  // the menu row is the window area's, not the picture's
    plat::SetComposedWindowCapture(false);
}

TEST(Direct3D, FullScreenScalesThePictureAndMapsTheMouseBack) {
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(true));
    Pump();
    plat::WindowLayout l = plat::GetWindowLayout(t.window);
    EXPECT_EQ(l.clientWidth, 800);
    EXPECT_EQ(l.clientHeight, 600);
    // Letterboxed: the 4:3 picture keeps its shape inside the desktop-sized window.
    ASSERT_GT(l.clientDrawWidth, 0);
    // The drawn size is in whole pixels, so the ratio can be slightly off 4:3. A height of 1079
    // with a width of 1438 gives 1.3327, well within the tolerance.
    EXPECT_NEAR(double(l.clientDrawWidth) / l.clientDrawHeight, 800.0 / 600.0, 0.01);
    EXPECT_LE(l.clientX + l.clientDrawWidth, l.pixelWidth);
    plat::SetComposedWindowCapture(true);
    t.display->Clear(RGB(0, 255, 0));
    t.display->Present();
    std::vector<uint32_t> win;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadComposedWindow(t.window, &win, &w, &h));
    plat::SetComposedWindowCapture(false);
    // The centre of the scaled picture in window pixels: the offset of the picture plus half its
    // drawn size.
    EXPECT_EQ(win[size_t(l.clientY + l.clientDrawHeight / 2) * w + l.clientX + l.clientDrawWidth / 2], 0xFF00FF00u);
    if (l.clientX > 0) {  // black beside the picture
        EXPECT_EQ(win[size_t(h / 2) * w], 0xFF000000u);
    }
    // The cursor at the top rows of the picture brings the menu bar.
    plat::test::InjectMoveAt(t.window, l.clientX + l.clientDrawWidth / 2, l.clientY + 1);
    Pump();
    EXPECT_EQ(t.display->IsMenuShown(), 1);
    // The middle of the drawn area maps back to about (400, 300), below the bar at any scale.
    plat::test::InjectMoveAt(t.window, l.clientX + l.clientDrawWidth / 2, l.clientY + l.clientDrawHeight / 2);
    Pump();
    EXPECT_EQ(t.display->IsMenuShown(), 0);
}

TEST(Direct3D, ABoxOverFullScreenShowsBlackEarlyAndTheLastFrameLater) {
    TempDir dir;
    // In place before the display is created, so the device's creation and the later captures are
    // timed by the same clock.
    plat::TestClock clock;
    plat::test::ScriptedMessageBoxes boxes;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(true));
    t.display->Clear(RGB(255, 0, 0));
    t.display->Present();
    // Pixel (400, 300) of the capture as 0xRRGGBB. The step per pixel follows the section's depth,
    // and the bytes lie in the order blue, green, red. The value for a missing capture has its top
    // byte set, so it can't equal a colour.
    auto captured = [&]() -> uint32_t {
        const CDIBSection* c = t.display->GetCapture();
        if (!c->GetBits()) return 0xDEADBEEFu;
        const uint8_t* p = c->GetRowTable()[300] + 400 * (c->GetBPP() / 8);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    t.display->CaptureScreen();
    EXPECT_EQ(captured(), 0x000000u);  // within a second of the device's creation
    // One millisecond past the second during which a capture comes out black.
    clock.Advance(1001);
    t.display->CaptureScreen();
    EXPECT_EQ(captured(), 0xFF0000u);
    // The answer has to be queued before the call, because MessageBox returns only once the box
    // has been answered.
    boxes.Answer(IDYES);
    EXPECT_EQ(t.display->MessageBox("text", "caption", MB_YESNO), IDYES);
    EXPECT_EQ(t.display->IsModal(), 0);
    EXPECT_EQ(t.display->GetCapture()->GetBits(), nullptr);  // freed after the box
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].owner, t.window);
}

// While a box is up in full screen the window is painted from the capture of the last
// frame, or black when no capture was taken (as while a movie plays).
TEST(Direct3D, PaintingUnderABoxInFullScreenShowsTheCaptureOrBlack) {
    TempDir dir;
    plat::TestClock clock;
    plat::test::ScriptedMessageBoxes boxes;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(true));
    clock.Advance(1001);  // past the first second, when the screen may show nothing yet
    t.display->Clear(RGB(255, 0, 0));
    t.display->Present();
    auto client = [&]() -> uint32_t {
        int pitch = 0, w = 0, h = 0;
        const uint32_t* px = plat::ClientPixels(t.window, &pitch, &w, &h);
        return px && w > 400 && h > 300 ? px[300 * (pitch / 4) + 400] & 0xFFFFFFu : 0xDEADBEEFu;
    };
    std::vector<uint32_t> seen;
    boxes.WhileShown([&] {
        HDC dc = GetDC(t.window);
        RECT all{0, 0, 800, 600};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(t.window, dc);
        seen.push_back(client());
        t.display->OnPaint(0, 0);
        seen.push_back(client());
    });
    t.display->MessageBox("text", "caption", MB_OK);
    t.display->SetMovie(1);  // no capture is taken for a box over a movie
    t.display->MessageBox("text", "caption", MB_OK);
    t.display->SetMovie(0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], 0xFFFFFFu);
    EXPECT_EQ(seen[1], 0xFF0000u);  // the captured frame
    EXPECT_EQ(seen[3], 0x000000u);  // black
}

// A mode change whose reset fails leaves the device unusable: nothing is cleared or
// presented until it works again.
TEST(Direct3D, AFailedResetInAModeChangeLeavesTheDeviceUnusable) {
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(false));
    IDirect3DDevice8* dev = t.display->GetDevice();
    t.display->Clear(RGB(0, 255, 0));
    ASSERT_TRUE(t.display->Present());
    plat::D3D8ForceDeviceState(dev, plat::D3D8DeviceState::Lost);
    EXPECT_FALSE(t.display->ChangeScreenMode());
    EXPECT_EQ(t.display->IsCreated(), 0);
    EXPECT_EQ(t.display->IsWindowed(), 0);
    EXPECT_EQ(t.display->GetBackBuffer(), nullptr);
    t.display->Clear(RGB(255, 0, 0));
    EXPECT_FALSE(t.display->Present());
    EXPECT_FALSE(t.display->ChangeScreenMode());  // nothing to change from
    EXPECT_EQ(t.Frame()[300 * 800 + 400], 0xFF00FF00u);
}

TEST(Direct3D, ActivationFailsWhileTheDeviceIsLostAndRecoversOnceItCanReset) {
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(true));
    IDirect3DDevice8* dev = t.display->GetDevice();
    EXPECT_TRUE(t.display->OnActivateApp(0, 0));  // deactivation does nothing
    // In Direct3D 8 a lost device can't be reset yet, so activation has to fail here; only the
    // not-reset state set further down allows a Reset.
    plat::D3D8ForceDeviceState(dev, plat::D3D8DeviceState::Lost);
    EXPECT_FALSE(t.display->OnActivateApp(1, 0));
    EXPECT_EQ(t.display->GetBackBuffer(), nullptr);  // references stay released
    plat::D3D8ForceDeviceState(dev, plat::D3D8DeviceState::NotReset);
    EXPECT_TRUE(t.display->OnActivateApp(1, 0));
    EXPECT_NE(t.display->GetBackBuffer(), nullptr);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    t.display->Clear(RGB(0, 0, 255));
    t.display->Present();
    EXPECT_EQ(t.Frame()[0], 0xFF0000FFu);
}

// A texture still bound, and one left as the render target, hold the device as the device
// holds them: Cleanup lets go of both, so the last reference to the device frees it.
TEST(Direct3D, CleanupLeavesNothingHoldingTheDevice) {
    TempDir dir;
    Direct3DFixture t;
    ASSERT_TRUE(t.Create(false));
    IDirect3DDevice8* dev = t.display->GetDevice();
    IDirect3DTexture8* bound = nullptr;
    IDirect3DTexture8* target = nullptr;
    ASSERT_TRUE(SUCCEEDED(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bound)));
    ASSERT_TRUE(SUCCEEDED(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &target)));
    dev->SetTexture(0, bound);
    dev->SetTexture(3, bound);
    IDirect3DSurface8* level = nullptr;
    ASSERT_TRUE(SUCCEEDED(target->GetSurfaceLevel(0, &level)));
    ASSERT_TRUE(t.display->SetRenderTarget(level));
    level->Release();
    bound->Release();
    target->Release();
    dev->AddRef();
    t.display->Cleanup();
    EXPECT_EQ(t.display->GetDevice(), nullptr);
    EXPECT_EQ(dev->Release(), 0u);  // ours was the last reference: the device is gone
}

TEST(Direct3D, CleanupReportsItsThreeSteps) {
    TempDir dir;
    {
        // The inner scope destroys the fixture, and with it the display, before the log is read.
        Direct3DFixture t;
        ASSERT_TRUE(t.Create(false));
    }
    std::string log = dir.Read("REPORT.log");
    // Searched for as one string, so the three lines have to follow each other directly and in
    // this order: back buffer, device, Direct3D object. The figures in brackets are part of the
    // match.
    const std::string want = std::string("Draw/kvlCDirect3D.cpp(151)/CDirect3D::Cleanup:バックバッファの解放\n") +
                             "Draw/kvlCDirect3D.cpp(155)/CDirect3D::Cleanup:デバイスの削除\n" +
                             "Draw/kvlCDirect3D.cpp(162)/CDirect3D::Cleanup:D3Dの削除\n";
    EXPECT_NE(log.find(want), std::string::npos) << log;
}

}  // namespace
