/*
 * Runs a Direct3D 8 device through clears, presents, textured draws, state defaults, resets and
 * device loss, and checks the result codes and the pixels that come back. Each test creates its
 * own D3DTestDevice, so render states set in one do not reach another. Textures come from
 * MakeTexture, are bound to stage 0 and drawn by DrawTestQuad, and ReadTarget then returns the 800
 * x 600 target as 0xAARRGGBB values indexed by y * 800 + x. Window contents are read separately
 * through ReadPresentedFrame, because only Present moves pixels there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/D3D8.h"
#include "Platform/DisplayHooks.h"
#include "support/D3DTestDevice.h"

namespace {

// Builds a one-level texture and asks the callback for each texel. It writes 32-bit values, so the
// format must have four bytes per pixel. A null return means creation failed; otherwise the caller
// owns one reference and must release it.
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* dev, int w, int h, D3DFORMAT fmt,
                               D3DPOOL pool, uint32_t (*pixel)(int x, int y)) {
    IDirect3DTexture8* t = nullptr;
    if (FAILED(dev->CreateTexture(w, h, 1, 0, fmt, pool, &t))) return nullptr;
    D3DLOCKED_RECT lr{};
    if (FAILED(t->LockRect(0, &lr, nullptr, 0))) return t;
    // Pitch is in bytes and may exceed the width, so the row step is Pitch / 4 texels rather than
    // w.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = pixel(x, y);
    t->UnlockRect(0);
    return t;
}

// Gives each texel of a 64 x 64 texture a distinct opaque colour, so a shift by a single texel
// shows. At (3, 5) red is 12, green 20 and blue 3 ^ 5 = 6, which makes 0xFF0C1406. Coordinates
// must stay below 64: 63 * 4 = 252 still fits its channel, 256 would spill into the next one.
uint32_t Pattern(int x, int y) { return 0xFF000000u | (x * 4) << 16 | (y * 4) << 8 | ((x ^ y) & 0xFF); }

TEST(D3D8Device, ClearAndPresentShowTheColourAndHonourRectangles) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    ASSERT_EQ(t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(t.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadPresentedFrame(t.window, &frame, &w, &h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // The first and the last pixel together show that the clear covered the full frame.
    EXPECT_EQ(frame[0], 0xFFFF0000u);
    EXPECT_EQ(frame[599 * 800 + 799], 0xFFFF0000u);

    // Swap effect COPY: the back buffer survives, and only the given rows reach the window.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // Right and bottom are exclusive, so this presents rows 20 to 599. Row 19 of the window must
    // stay red from the first Present while row 20 turns blue.
    RECT r{0, 20, 800, 600};
    ASSERT_EQ(t.device->Present(&r, &r, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(plat::ReadPresentedFrame(t.window, &frame, &w, &h));
    EXPECT_EQ(frame[19 * 800 + 5], 0xFFFF0000u);
    EXPECT_EQ(frame[20 * 800 + 5], 0xFF0000FFu);
    // Row 0 of the back buffer is already blue although the window still shows red there, so this
    // also proves that the partial Present did not touch the back buffer.
    std::vector<uint32_t> back = t.ReadTarget();
    EXPECT_EQ(back[0], 0xFF0000FFu);

    // Clear rectangles and the viewport limit what is cleared.
    D3DVIEWPORT8 vp{100, 100, 200, 100, 0, 1};
    ASSERT_EQ(t.device->SetViewport(&vp), D3D_OK);
    // The viewport covers x 100 to 299 and y 100 to 199, so together with this rectangle only the
    // square from 100 to 149 turns green. The three checks read a point inside it, one in row 99
    // just above the viewport, and one in column 150, the first past the exclusive right edge.
    D3DRECT cr{0, 0, 150, 150};
    t.device->Clear(1, &cr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    back = t.ReadTarget();
    EXPECT_EQ(back[120 * 800 + 120], 0xFF00FF00u);
    EXPECT_EQ(back[99 * 800 + 120], 0xFF0000FFu);
    EXPECT_EQ(back[120 * 800 + 150], 0xFF0000FFu);
}

TEST(D3D8Device, DefaultStatesAtCreationAndAfterReset) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    struct Case { D3DRENDERSTATETYPE s; DWORD v; } cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},     {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},  {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_LIGHTING, TRUE},            {D3DRS_COLORWRITEENABLE, 0xF},
    };
    // Both values differ from their defaults before the Reset, so the checks below can only pass
    // if Reset puts the defaults back.
    t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ASSERT_EQ(t.device->Reset(&t.params), D3D_OK);
    for (const Case& c : cases) {
        DWORD v = 0;
        ASSERT_EQ(t.device->GetRenderState(c.s, &v), D3D_OK);
        EXPECT_EQ(v, c.v) << "state " << c.s;
    }
    // Stage 0 multiplies colours by default but takes alpha from its first argument alone, and
    // stage 1 is off. Tests that need the vertex alpha to count must therefore set D3DTSS_ALPHAOP
    // themselves.
    DWORD v = 0;
    t.device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_MODULATE);
    t.device->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_SELECTARG1);
    t.device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_DISABLE);
}

TEST(D3D8Device, PreTransformedQuadMapsTexelsOntoPixelsExactly) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DTexture8* tex = MakeTexture(t.device, 64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, Pattern);
    ASSERT_NE(tex, nullptr);
    // The background is opaque black, so that pixels just outside the quad can be told from drawn
    // ones.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    t.device->BeginScene();
    t.device->SetTexture(0, tex);
    // At one texel per pixel the quad covers columns 10 to 73 and rows 20 to 83. A half-pixel
    // error in the mapping would blend neighbouring texels or move an edge.
    DrawTestQuad(t.device, 10, 20, 64, 64);
    t.device->EndScene();
    std::vector<uint32_t> px = t.ReadTarget();
    int bad = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (!NearColor(px[(20 + y) * 800 + 10 + x], Pattern(x, y), 2)) ++bad;
    EXPECT_EQ(bad, 0);
    // These four pixels lie directly outside the top, left, bottom and right edges: row 19, column
    // 9, row 20 + 64 = 84 and column 10 + 64 = 74.
    EXPECT_EQ(px[19 * 800 + 10], 0xFF000000u);
    EXPECT_EQ(px[20 * 800 + 9], 0xFF000000u);
    EXPECT_EQ(px[84 * 800 + 10], 0xFF000000u);
    EXPECT_EQ(px[20 * 800 + 74], 0xFF000000u);
    // The texture is unbound before the test gives up its own reference, so stage 0 no longer
    // refers to it.
    t.device->SetTexture(0, nullptr);
    tex->Release();
}

TEST(D3D8Device, AlphaBlendXrgbTexturesAndAlphaTest) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    // Left half alpha 0x80, right half alpha 0: blue over a red background.
    IDirect3DTexture8* argb = MakeTexture(t.device, 64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                          [](int x, int) { return x < 32 ? 0x800000FFu : 0x000000FFu; });
    // The texels carry 0 in the top byte, which X8R8G8B8 does not treat as alpha. If it were read
    // as alpha, the blended quad would vanish into the red background.
    IDirect3DTexture8* xrgb = MakeTexture(t.device, 64, 64, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                          [](int, int) { return 0x0000FF00u; });
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    // The blend is source * alpha + target * (1 - alpha). With alpha 0x80, blue becomes 255 * 128
    // / 255 = 0x80 and red 255 * 127 / 255 = 0x7F; with alpha 0 the red background stays as it
    // was.
    t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    t.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    t.device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    t.device->SetTexture(0, argb);
    DrawTestQuad(t.device, 0, 0, 64, 64);
    t.device->SetTexture(0, xrgb);
    DrawTestQuad(t.device, 100, 0, 64, 64);
    // Alpha test on the 8-bit value: only alpha 0x80 passes EQUAL 0x80.
    t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Blending is off by now, so a texel that passes the test replaces the target completely.
    // Column 210 therefore reads pure blue, not the mix seen at column 10, and column 250 with
    // alpha 0 is rejected and stays red.
    t.device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    t.device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    t.device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
    t.device->SetTexture(0, argb);
    DrawTestQuad(t.device, 200, 0, 64, 64);
    std::vector<uint32_t> px = t.ReadTarget();
    EXPECT_TRUE(NearColor(px[10 * 800 + 10], 0xFF7F0080u, 2)) << std::hex << px[10 * 800 + 10];
    EXPECT_EQ(px[10 * 800 + 50], 0xFFFF0000u);
    EXPECT_EQ(px[10 * 800 + 110], 0xFF00FF00u);  // no alpha in the format: opaque
    EXPECT_EQ(px[10 * 800 + 210], 0xFF0000FFu);
    EXPECT_EQ(px[10 * 800 + 250], 0xFFFF0000u);
    t.device->SetTexture(0, nullptr);
    argb->Release();
    xrgb->Release();
}

TEST(D3D8Device, StencilWrittenWhereDepthFailsMasksLaterDraws) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DTexture8* mask = MakeTexture(t.device, 64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                          [](int x, int) { return x < 32 ? 0xFFFFFFFFu : 0x00FFFFFFu; });
    IDirect3DTexture8* green = MakeTexture(t.device, 64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           [](int, int) { return 0xFF00FF00u; });
    IDirect3DDevice8* d = t.device;
    // The stencil has to start at 0, because the second draw tells masked from unmasked pixels by
    // comparing against that value.
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    // The mask: depth never passes, so only the stencil's z-fail operation writes.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    // The alpha test discards the right half of the mask, whose alpha is 0, before it can reach
    // the stencil. Without it the z-fail operation would mark the whole quad and nothing green
    // could appear.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 255);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // REPLACE stores the reference value, so the left half of the stencil becomes 2 and the right
    // half stays 0.
    d->SetRenderState(D3DRS_STENCILREF, 2);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    d->SetTexture(0, mask);
    DrawTestQuad(d, 0, 0, 64, 64);
    // Then draw only where the stencil is 0.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    // GREATER passes when the reference exceeds the stored value: 1 > 0 lets the right half
    // through, 1 > 2 blocks the left half. The depth test must pass again here, or the green quad
    // would not be drawn anywhere.
    d->SetRenderState(D3DRS_STENCILREF, 1);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d->SetTexture(0, green);
    DrawTestQuad(d, 0, 0, 64, 64);
    std::vector<uint32_t> px = t.ReadTarget();
    EXPECT_EQ(px[10 * 800 + 10], 0xFF000000u);  // masked, and the mask drew no colour
    EXPECT_EQ(px[10 * 800 + 40], 0xFF00FF00u);
    d->SetTexture(0, nullptr);
    mask->Release();
    green->Release();
}

TEST(D3D8Device, RenderTargetTexturesAndTheDefaultPoolAcrossReset) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DDevice8* d = t.device;
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(d->CreateTexture(800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DTexture8* managed = MakeTexture(d, 64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             [](int, int) { return 0xFF123456u; });
    IDirect3DSurface8 *back = nullptr, *depth = nullptr, *level = nullptr;
    ASSERT_EQ(d->GetRenderTarget(&back), D3D_OK);
    ASSERT_EQ(d->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    // The texture is drawn into through its level surface. It has the same 800 x 600 size as the
    // back buffer, so the existing depth surface can serve both.
    ASSERT_EQ(d->SetRenderTarget(level, depth), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FFFFu, 1.0f, 0);
    // The back buffer must be the target again before rt is sampled. Clearing it to black means
    // that cyan at (50, 50) can only have come from the texture.
    ASSERT_EQ(d->SetRenderTarget(back, depth), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, rt);
    DrawTestQuad(d, 0, 0, 100, 100);
    EXPECT_EQ(t.ReadTarget()[50 * 800 + 50], 0xFF00FFFFu);
    // A locked render-target level is refused; textures cannot be locked twice.
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    managed->UnlockRect(0);

    // The binding and the three surface references are given up before Reset, but rt itself is
    // still held. Reset succeeds all the same on this device.
    d->SetTexture(0, nullptr);
    level->Release();
    back->Release();
    depth->Release();
    ASSERT_EQ(d->Reset(&t.params), D3D_OK);
    // The default-pool texture is gone; the managed one is kept and still draws.
    EXPECT_EQ(d->SetTexture(0, rt), D3DERR_INVALIDCALL);
    // The object outlives the Reset while the test holds it and still hands out its level, yet the
    // device refuses it both as a texture and as a render target. The level is a new reference and
    // needs its own Release.
    EXPECT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(d->SetRenderTarget(level, nullptr), D3DERR_INVALIDCALL);
    level->Release();
    ASSERT_EQ(d->SetTexture(0, managed), D3D_OK);
    DrawTestQuad(d, 0, 0, 64, 64);
    EXPECT_EQ(t.ReadTarget()[10 * 800 + 10], 0xFF123456u);
    d->SetTexture(0, nullptr);
    rt->Release();
    managed->Release();
}

TEST(D3D8Device, ForcedLossGoesThroughLostAndNotReset) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DDevice8* d = t.device;
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    // The states are forced in the order an application meets them: lost, then ready for a reset,
    // then working again after a successful Reset.
    plat::D3D8ForceDeviceState(d, plat::D3D8DeviceState::Lost);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Reset cannot succeed while the device is still lost. Callers have to wait until
    // TestCooperativeLevel reports D3DERR_DEVICENOTRESET.
    EXPECT_EQ(d->Reset(&t.params), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);  // silently dropped
    plat::D3D8ForceDeviceState(d, plat::D3D8DeviceState::NotReset);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Reset(&t.params), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(D3D8Device, AdapterQueriesAndInvalidCalls) {
    // An SDK version that is not accepted gives a null pointer instead of an interface, so callers
    // must check the result.
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    D3DDISPLAYMODE m{};
    ASSERT_EQ(t.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &m), D3D_OK);
    EXPECT_GE(m.Width, 800u);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(t.d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT), 0u);
    EXPECT_EQ(t.d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, m.Format, m.Format, TRUE), D3D_OK);
    EXPECT_EQ(t.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                       D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(t.d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                            D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(t.d3d->CheckDeviceType(0, D3DDEVTYPE_REF, m.Format, m.Format, TRUE), D3DERR_NOTAVAILABLE);
    // Read before the refused CreateTexture calls and compared after the good one, so it also
    // shows that a failed creation uses up no memory.
    UINT before = t.device->GetAvailableTextureMem();
    EXPECT_GT(before, 64u << 20);
    IDirect3DTexture8* tex = nullptr;
    // Refused in turn are a zero width, a depth format in the managed pool, and a render target
    // outside the default pool.
    EXPECT_EQ(t.device->CreateTexture(0, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.device->CreateTexture(64, 64, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(t.device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    // 1024 * 1024 texels of 4 bytes are 4 MiB, and exactly that much must be missing.
    EXPECT_EQ(t.device->GetAvailableTextureMem(), before - (4u << 20));
    // Any size: a 100 x 30 texture keeps its size.
    IDirect3DTexture8* odd = nullptr;
    ASSERT_EQ(t.device->CreateTexture(100, 30, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &odd), D3D_OK);
    D3DSURFACE_DESC desc{};
    odd->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 30u);
    odd->Release();
    tex->Release();
    // No BeginScene came before this, so there is no scene to end.
    EXPECT_EQ(t.device->EndScene(), D3DERR_INVALIDCALL);
    // The right edge would be 700 + 200 = 900, beyond the 800-pixel target. The viewport is
    // refused rather than clipped.
    D3DVIEWPORT8 vp{700, 0, 200, 100, 0, 1};
    EXPECT_EQ(t.device->SetViewport(&vp), D3DERR_INVALIDCALL);
}

}  // namespace
