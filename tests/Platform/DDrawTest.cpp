/*
 * Tests the DirectDraw layer: surface creation, fills, blits to the window, GDI access, surface
 * loss and cooperation modes. DDrawFixture sets up the usual chain of window, DirectDraw object,
 * clipped primary surface and 800 x 600 offscreen surface. Pixels are written to the offscreen
 * surface, blitted to the primary and read back from the window through Frame. The last test makes
 * its own objects, because it checks the calls that the fixture needs to succeed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/DDraw.h"
#include "Platform/DisplayHooks.h"
#include "Platform/WinGdi.h"

namespace {

struct DDrawFixture {
    HWND window = nullptr;
    IDirectDraw7* dd = nullptr;
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawSurface7* offscreen = nullptr;
    IDirectDrawClipper* clipper = nullptr;

    // Builds everything in the order of dependence and stops at the first failure. Members made up
    // to then stay set, and the destructor releases them.
    bool Create(DWORD coop) {
        window = plat::CreateBareDisplayWindow(800, 600);
        if (!window || DirectDrawCreateEx(nullptr, (LPVOID*)&dd, IID_IDirectDraw7, nullptr) != DD_OK) return false;
        if (dd->SetCooperativeLevel(window, coop) != DD_OK) return false;
        // The display mode may only be changed after an exclusive cooperative level has been
        // granted, so windowed tests skip this call.
        if ((coop & DDSCL_EXCLUSIVE) && dd->SetDisplayMode(800, 600, 32, 0, 0) != DD_OK) return false;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        // The primary takes its size from the display, so only the caps are given. The same
        // descriptor is then reused for the offscreen surface, which needs width and height as
        // well.
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (dd->CreateSurface(&d, &primary, nullptr) != DD_OK) return false;
        if (dd->CreateClipper(0, &clipper, nullptr) != DD_OK || clipper->SetHWnd(0, window) != DD_OK ||
            primary->SetClipper(clipper) != DD_OK)
            return false;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = 800;
        d.dwHeight = 600;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        return dd->CreateSurface(&d, &offscreen, nullptr) == DD_OK;
    }
    // Releases in reverse dependence: surfaces before the clipper and the DirectDraw object, and
    // the window last because the clipper and the cooperative level refer to it. The null checks
    // cover a Create that stopped halfway.
    ~DDrawFixture() {
        if (offscreen) offscreen->Release();
        if (primary) primary->Release();
        if (clipper) clipper->Release();
        if (dd) dd->Release();
        if (window) plat::DestroyBareDisplayWindow(window);
    }
    std::vector<uint32_t> Frame() {
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        plat::ReadPresentedFrame(window, &f, &w, &h);
        return f;
    }
};

TEST(DDraw, FillWritesTheRawValueAndBlitsShowExactPixels) {
    DDrawFixture t;
    ASSERT_TRUE(t.Create(DDSCL_NORMAL));
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00123456u;
    ASSERT_EQ(t.offscreen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(t.offscreen->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    auto* px = static_cast<uint32_t*>(d.lpSurface);
    EXPECT_EQ(px[0], 0x00123456u);
    // Both coordinates fit without overlap, so each pixel is unique: 599 << 2 is 0x95C, below bit
    // 12, and 799 << 12 is 0x31F000, below the alpha byte. The row step comes from lPitch, which
    // is in bytes.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) px[y * (d.lPitch / 4) + x] = 0xFF000000u | (x << 12) | (y << 2);
    ASSERT_EQ(t.offscreen->Unlock(nullptr), DD_OK);
    RECT r{0, 0, 800, 600};
    // Source and destination are both 800 x 600, so no scaling takes place and an exact comparison
    // is possible.
    ASSERT_EQ(t.primary->Blt(&r, t.offscreen, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> f = t.Frame();
    ASSERT_EQ(f.size(), 800u * 600u);
    int bad = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (f[y * 800 + x] != (0xFF000000u | ((x << 12) | (y << 2)))) ++bad;
    EXPECT_EQ(bad, 0);

    // A rectangle of rows only: the rows above keep what was shown.
    fx.dwFillColor = 0x00FF0000u;
    t.offscreen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    RECT part{0, 20, 800, 600};
    // The same rectangle is used on both sides, so rows keep their place. Row 19 still shows the
    // earlier pattern, and row 20 is red with alpha 0xFF although the fill value had 0 there.
    ASSERT_EQ(t.primary->Blt(&part, t.offscreen, &part, DDBLT_WAIT, nullptr), DD_OK);
    f = t.Frame();
    EXPECT_EQ(f[19 * 800 + 100], 0xFF000000u | (100 << 12) | (19 << 2));
    EXPECT_EQ(f[20 * 800 + 100], 0xFFFF0000u);
}

TEST(DDraw, TheOffscreenSurfaceHasAGdiContext) {
    DDrawFixture t;
    ASSERT_TRUE(t.Create(DDSCL_NORMAL));
    HDC dc = nullptr;
    ASSERT_EQ(t.offscreen->GetDC(&dc), DD_OK);
    HDC again = nullptr;
    // A surface gives out one device context at a time, and a second request fails until
    // ReleaseDC.
    EXPECT_EQ(t.offscreen->GetDC(&again), DDERR_SURFACEBUSY);
    // Copy a DIB section into it with GDI.
    BITMAPINFO bi{};
    // The negative height makes a 4 x 4 top-down bitmap with 32 bits per pixel, which is the 16
    // values written below.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(bits)[i] = 0xFF00FF00u;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    EXPECT_TRUE(BitBlt(dc, 10, 10, 4, 4, mem, 0, 0, SRCCOPY));
    // The bitmap is taken out of the context first, since GDI does not delete a bitmap properly
    // while it is selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    // The context has to be handed back before the surface is locked for reading.
    ASSERT_EQ(t.offscreen->ReleaseDC(dc), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(t.offscreen->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Reads x = 12, y = 11, inside the block that covers 10 to 13 both ways. The top byte is
    // masked off, so only the colour counts.
    EXPECT_EQ(static_cast<uint32_t*>(d.lpSurface)[11 * (d.lPitch / 4) + 12] & 0xFFFFFF, 0x00FF00u);
    t.offscreen->Unlock(nullptr);
}

TEST(DDraw, LostSurfacesRefuseUntilRestored) {
    DDrawFixture t;
    ASSERT_TRUE(t.Create(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
    EXPECT_EQ(t.primary->IsLost(), DD_OK);
    plat::DDrawLoseSurfaces(t.dd);
    EXPECT_EQ(t.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(t.offscreen->IsLost(), DDERR_SURFACELOST);
    // The blit fails while the surfaces are lost, and both are restored before it is tried again,
    // since each has its own Restore.
    EXPECT_EQ(t.primary->Blt(nullptr, t.offscreen, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    HDC dc = nullptr;
    EXPECT_EQ(t.offscreen->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(t.offscreen->Restore(), DD_OK);
    EXPECT_EQ(t.primary->Restore(), DD_OK);
    EXPECT_EQ(t.primary->Blt(nullptr, t.offscreen, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Full screen: the primary is the 800 x 600 mode, whatever the desktop.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    t.primary->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, 800u);
    EXPECT_EQ(d.dwHeight, 600u);
    EXPECT_EQ(t.Frame().size(), 800u * 600u);
}

TEST(DDraw, CooperationModesAndEnumeration) {
    HWND w = plat::CreateBareDisplayWindow(800, 600);
    IDirectDraw7* dd = nullptr;
    GUID wrong{};
    EXPECT_EQ(DirectDrawCreateEx(nullptr, (LPVOID*)&dd, wrong, nullptr), DDERR_INVALIDPARAMS);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, (LPVOID*)&dd, IID_IDirectDraw7, nullptr), DD_OK);
    // Without an exclusive cooperative level the mode cannot be set. The next call shows that
    // exclusive is in turn refused unless full screen is requested with it.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 8, 0, 0), DDERR_UNSUPPORTEDMODE);
    struct Query {
        int found = 0;
        int count = 0;
    } q;
    DDSURFACEDESC2 filter{};
    filter.dwSize = sizeof filter;
    // The lambda captures nothing, so it converts to the plain callback pointer and gets its
    // results out through ctx. Cancelling ends the enumeration early but still counts as success.
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &q, [](LPDDSURFACEDESC2 d, LPVOID ctx) -> HRESULT {
        auto* q = static_cast<Query*>(ctx);
        ++q->count;
        if (d->dwWidth >= 800 && d->ddpfPixelFormat.dwRGBBitCount >= 16) {
            q->found = 1;
            return DDENUMRET_CANCEL;
        }
        return DDENUMRET_OK;
    }), DD_OK);
    EXPECT_EQ(q.found, 1);
    EXPECT_GE(q.count, 1);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &p1, nullptr), DD_OK);
    // Only one primary can exist per DirectDraw object. Releasing p1 frees the place, and the same
    // request then succeeds.
    EXPECT_EQ(dd->CreateSurface(&d, &p2, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    p1->Release();
    EXPECT_EQ(dd->CreateSurface(&d, &p2, nullptr), DD_OK);
    p2->Release();
    dd->Release();
    plat::DestroyBareDisplayWindow(w);
}

}  // namespace
