// The compositor on the display devices: the Direct3D buffers and their device-loss
// handling, the 3D chain, and the 2D copy onto the DirectDraw off-screen surface.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <vector>

#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Draw/DirectDraw.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/DisplayHooks.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/mainwndproc.h"
#include "Src/winmain.h"
#include "Src/sprite.h"
#include "Src/textcanvas.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"

namespace {

// Brings up a display of the given kind together with the layers and the compositor. The draw mode
// has to suit the display type: the tests pair 0 with CDirect3D and 1 with CDirectDraw.
template <class Display>
struct DisplayFixture : TestDisplay<Display> {
    bool Create(int drawMode) {
        g_SysConfig.DrawMode = drawMode;
        // The state is global and may hold another test's values; zeroing it makes the screen fill
        // mode start at 0.
        std::memset(&g_GameState, 0, sizeof g_GameState);
        // The steps run from left to right and stop at the first failure, so the layers are set up
        // on a display that is already open. The this-> is needed because the base class depends
        // on the template parameter.
        return this->Open() && this->display->InitWindowMode() && LayerInitialize() == 1;
    }
    // Runs before the base class is destroyed, so the layers are freed while the display is still
    // there.
    ~DisplayFixture() { LayerCleanup(); }
};

// One pixel of a compositor texture, read back through an image surface.
uint32_t TexturePixel(CDirect3D* display, CGraphic* buffer, int x, int y) {
    // A null or non-Direct3D buffer gives null here and the marker 0xDEADBEEF is returned. Masked
    // to its colour it is 0xADBEEF, which no test expects, so a failed read cannot pass for a
    // picture.
    CD3DImage* image = dynamic_cast<CD3DImage*>(buffer);
    if (!image) return 0xDEADBEEF;
    IDirect3DSurface8* surface = image->GetSurface();
    IDirect3DSurface8* copy = nullptr;
    IDirect3DDevice8* device = display->GetDevice();
    uint32_t value = 0xDEADBEEF;
    // CopyRects does not convert between formats, so the copy is created in the render target's
    // format. Its size is fixed at 800 x 600, the size of the compositor's buffers.
    if (surface &&
        device->CreateImageSurface(800, 600, display->GetRenderTargetDesc()->Format, &copy) == D3D_OK &&
        device->CopyRects(surface, nullptr, 0, copy, nullptr) == D3D_OK) {
        D3DLOCKED_RECT locked{};
        if (copy->LockRect(&locked, nullptr, 0) == D3D_OK) {
            // Rows are Pitch bytes apart, which may be more than 800 * 4; the x * 4 relies on a
            // 32-bit format.
            std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            copy->UnlockRect();
        }
    }
    if (copy) copy->Release();
    // GetSurface hands out a counted reference. One left behind would keep the texture's surface
    // alive and make a later device reset fail.
    if (surface) surface->Release();
    return value;
}

}  // namespace

TEST(Compositor3D, BuffersAreTheBackBufferAndTwoTextures) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CCompositor3D* c = dynamic_cast<CCompositor3D*>(g_Compositor);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(dynamic_cast<CLayer3D*>(g_Layer1));
    EXPECT_EQ(g_Layer1->GetSurface(), nullptr);
    EXPECT_NE(dynamic_cast<CD3DImage*>(g_Layer4->GetSurface()), nullptr);  // only the text layer
    EXPECT_EQ(g_Layer3->GetLower(), g_Layer1);

    // Index 0 stands for the back buffer, which has no buffer object of its own, so null here is
    // not an error.
    EXPECT_EQ(c->GetBuffer(0), nullptr);
    ASSERT_NE(c->GetBuffer(1), nullptr);
    ASSERT_NE(c->GetBuffer(2), nullptr);
    EXPECT_EQ(c->GetBuffer(3), nullptr);
    EXPECT_EQ(c->SetCurrentBuffer(2), 1);
    EXPECT_EQ(c->SetCurrentBuffer(0), 1);  // back to the back buffer; the index stays
    // Selecting 0 changes the drawing target but not the remembered index, so the current buffer
    // is still number 2.
    EXPECT_EQ(c->GetCurrentBuffer(), c->GetBuffer(2));
    EXPECT_EQ(c->SetCurrentBuffer(3), 0);
    EXPECT_EQ(c->SetCurrentBuffer(-1), 0);

    // Freshly made buffers are black; FillBuffer(0) does nothing.
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(1), 10, 10) & 0xFFFFFF, 0u);
    c->FillBuffer(1, 0xFFFF0000);
    c->FillBuffer(2, 0xFF0000FF);
    c->FillBuffer(0, 0xFF00FF00);
    c->FillBuffer(3, 0xFF00FF00);
    // Also shows that the green fills of 0 and 3 reached neither texture. The mask removes alpha,
    // leaving red, green and blue.
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(1), 400, 300) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(2), 799, 599) & 0xFFFFFF, 0x0000FFu);
}

TEST(Compositor3D, DeviceLossInTheHandlersOrderKeepsTheCapturedBuffers) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CCompositor3D* c = dynamic_cast<CCompositor3D*>(g_Compositor);
    ASSERT_NE(c, nullptr);
    c->FillBuffer(1, 0xFFFF0000);
    c->FillBuffer(2, 0xFF00FF00);

    // Deactivation: save. The device is lost and may then be reset.
    c->SaveBuffers();
    plat::D3D8ForceDeviceState(t.display->GetDevice(), plat::D3D8DeviceState::Lost);
    // A device that is still lost cannot be reset, so this call has to fail; it succeeds once the
    // state is NotReset.
    EXPECT_FALSE(t.display->OnActivateApp(1, 0));
    plat::D3D8ForceDeviceState(t.display->GetDevice(), plat::D3D8DeviceState::NotReset);
    // Reactivation: textures released, the display reset, textures made, a full present,
    // then the saved pictures back.
    c->ReleaseTextures();
    EXPECT_EQ(c->GetBuffer(1), nullptr);
    // Direct3D 8 refuses a reset while render target textures are still held, so they must be
    // released before this call and made again after it.
    ASSERT_TRUE(t.display->OnActivateApp(1, 0));
    ASSERT_EQ(c->CreateTextures(), 1);
    EXPECT_EQ(c->CreateTextures(), 0);  // they exist already
    const RECT all{0, 0, 800, 600};
    EXPECT_EQ(c->PresentRect(&all), 1);
    // The colours return although both textures were released and replaced, so the saved pictures
    // are kept apart from them. The restore comes after the present, in the order the window
    // handler uses.
    c->RestoreBuffers();
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(1), 5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(2), 795, 595) & 0xFFFFFF, 0x00FF00u);

    // Around a window/full-screen switch everything is made again and cleared.
    c->ReleaseImageSurfaces();
    c->ReleaseTextures();
    EXPECT_EQ(c->GetImageSurfaceCount(), 0);
    // The image surfaces were released along with the textures this time, so there is no saved
    // picture to bring back and the buffers have to be cleared by hand.
    ASSERT_EQ(c->CreateTextures(), 1);
    ASSERT_EQ(c->CreateImageSurfaces(), 1);
    c->FillBuffer(1, 0);
    c->FillBuffer(2, 0);
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(1), 5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(c->GetTextureCount(), 2);
    EXPECT_EQ(c->GetImageSurfaceCount(), 2);
}

TEST(Compositor3D, PresentClearsByTheFillModeAndDrawsTheTextLayer) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CTextCanvas canvas;
    ASSERT_EQ(canvas.Create(800, 600), 1);
    canvas.Fill(0xFF00FF00, nullptr);  // an opaque green picture for layer 4
    // Leaves a transparent square in the green. Pixel 50,50 lies in it and shows the clear colour,
    // while pixel 400,300 shows the text layer.
    RECT hole{0, 0, 100, 100};
    canvas.Fill(0, &hole);
    EXPECT_EQ(canvas.CopyToLayer(g_Layer3), 0);  // no surface in 3D
    ASSERT_EQ(canvas.CopyToLayer(g_Layer4), 1);

    // Fill mode 0 clears to black and mode 2 to white.
    for (auto [mode, background] : {std::pair{0, 0xFF000000u}, {2, 0xFFFFFFFFu}}) {
        g_GameState.screenFillMode = mode;
        // Update and Present of the compositor build the picture in the back buffer; the display's
        // own Present then shows it, and the frame is read after that.
        ASSERT_EQ(g_Compositor->Update(), 1);
        ASSERT_EQ(g_Compositor->Present(), 1);
        ASSERT_TRUE(t.display->Present());
        std::vector<uint32_t> f = t.Frame();
        ASSERT_EQ(f.size(), 800u * 600u);
        EXPECT_EQ(f[50 * 800 + 50], background);
        EXPECT_EQ(f[300 * 800 + 400], 0xFF00FF00u);
    }
}

TEST(Compositor2D, PresentCopiesTheChangedRectanglesToTheOffscreenSurface) {
    TempDir dir;
    DisplayFixture<CDirectDraw> t;
    ASSERT_TRUE(t.Create(1));
    CDIB32* buffer = static_cast<CDIB32*>(g_Compositor->GetCurrentBuffer());
    // Layer parts are stood in for by the buffer's own pixels: fill mode 3 keeps them.
    g_GameState.screenFillMode = 3;
    buffer->Fill(0xFF204060, nullptr);
    // Right and bottom are exclusive. Of the two pixels checked in row 120, x = 150 lies inside
    // the rectangle and x = 250 outside, so the second stays black although the buffer is filled
    // there.
    g_Compositor->GetDirtyList()->AddLTRB(100, 100, 200, 150);
    ASSERT_EQ(g_Compositor->Present(), 1);
    ASSERT_TRUE(t.display->Present());
    std::vector<uint32_t> f = t.Frame();
    ASSERT_EQ(f.size(), 800u * 600u);
    EXPECT_EQ(f[120 * 800 + 150] & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(f[120 * 800 + 250] & 0xFFFFFF, 0u);  // not in the list: not copied

    const RECT r{300, 300, 310, 310};
    // PresentRect copies its own rectangle without an entry in the dirty list.
    ASSERT_EQ(g_Compositor->PresentRect(&r), 1);
    ASSERT_TRUE(t.display->Present());
    f = t.Frame();
    EXPECT_EQ(f[305 * 800 + 305] & 0xFFFFFF, 0x204060u);
}

namespace {

// A part that counts its calls and what it was given.
class CountingPart : public CSprite {
public:
    // A position on the screen and a real size, so that the part is not passed over as empty or
    // out of view.
    CountingPart() {
        m_x = 10;
        m_y = 10;
        m_w = 20;
        m_h = 20;
        m_drawFlags = SPRITE_OPAQUE;
    }
    int Update(CDirtyRectList*, CRegionMap*, CGraphic* surface) override {
        ++updates;
        updateSurface = surface;
        return 1;
    }
    int Draw(CGraphic* target, const RECT*, int) override {
        ++draws;
        drawTarget = target;
        return 1;
    }
    int updates = 0, draws = 0;
    // Both pointers start at a value that is not null, so a null found later proves that the call
    // was made and passed null.
    CGraphic* updateSurface = reinterpret_cast<CGraphic*>(1);
    CGraphic* drawTarget = reinterpret_cast<CGraphic*>(1);
};

}  // namespace

TEST(Compositor3D, EveryPartDrawsEveryFrameStraightToTheDevice) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CountingPart a, b;
    ASSERT_EQ(g_Layer2->AddObject(nullptr, &a), 1);
    ASSERT_EQ(g_Layer2->AddObject(&a, &b), 1);
    // A part added with another as its first argument goes in front of that one in the list; with
    // null it goes to the end.
    EXPECT_EQ(g_Layer2->GetParts(), (std::list<CSprite*>{&b, &a}));
    // Nothing changes between the frames, yet the draw count rises with each: in 3D an unchanged
    // part is not skipped.
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_EQ(g_Compositor->Update(), 1);
        ASSERT_EQ(g_Compositor->Present(), 1);
        EXPECT_EQ(a.draws, frame);
    }
    EXPECT_EQ(a.updates, 3);
    // Null means that there is no layer surface in between and the part draws to the device
    // itself.
    EXPECT_EQ(a.updateSurface, nullptr);
    EXPECT_EQ(a.drawTarget, nullptr);
    EXPECT_GT(g_Layer2->GetRedrawList()->count, 0);  // never emptied in 3D
    EXPECT_EQ(g_Layer2->MoveObject(nullptr, &b), 1);
    EXPECT_EQ(g_Layer2->GetParts(), (std::list<CSprite*>{&a, &b}));
    // RemoveObject answers the part that followed the removed one, or null behind the last. Both
    // parts are locals that die before the fixture, so they have to leave the layer before the
    // test ends.
    EXPECT_EQ(g_Layer2->RemoveObject(&a), &b);
    EXPECT_EQ(g_Layer2->RemoveObject(&b), nullptr);
    EXPECT_EQ(g_Layer2->GetParts().size(), 0u);
}

TEST(Compositor3D, TheWindowProcedureCarriesTheBuffersAcrossALostDevice) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CCompositor3D* c = dynamic_cast<CCompositor3D*>(g_Compositor);
    ASSERT_NE(c, nullptr);
    c->FillBuffer(1, 0xFF0000FF);
    c->FillBuffer(2, 0xFFFFFF00);
    // The pictures must be saved during this message, while the device still works; after the next
    // line it can only be reset.
    MainWndProc(t.window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(g_AppActive, 0);
    plat::D3D8ForceDeviceState(t.display->GetDevice(), plat::D3D8DeviceState::NotReset);
    // This single message has to do the whole recovery that the test of the handlers' order spells
    // out step by step.
    MainWndProc(t.window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(g_AppActive, 1);
    EXPECT_EQ(t.display->GetDevice()->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(1), 1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(TexturePixel(t.display, c->GetBuffer(2), 1, 1) & 0xFFFFFF, 0xFFFF00u);
}

// A callback answering 0 before or after a layer's parts ends the chain at that layer. Present
// reports the bottom layer's result alone, so stopping at layer 2 still counts as success.
TEST(Compositor3D, ARenderCallbackAnsweringZeroSkipsTheLayersAbove) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CountingPart one, two, three;
    ASSERT_EQ(g_Layer1->AddObject(nullptr, &one), 1);
    ASSERT_EQ(g_Layer2->AddObject(nullptr, &two), 1);
    ASSERT_EQ(g_Layer3->AddObject(nullptr, &three), 1);
    CLayer* const layers[] = {g_Layer1, g_Layer2};
    struct Case {
        int layer;  // 0: layer 1, 1: layer 2
        bool pre;
        int present;
        int draws[3];  // of the parts on layers 1, 2 and 3
    };
    const Case cases[] = {
        {0, true, 0, {0, 0, 0}},   // stopped at the bottom: nothing drawn, Present fails
        {0, false, 0, {1, 0, 0}},  // the bottom drew, then stopped
        {1, true, 1, {1, 0, 0}},   // the bottom's own answer stands
        {1, false, 1, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer * 10 + c.pre);
        // The counters add up over frames, so they are cleared before the stopped frame and again
        // before the complete one.
        one.draws = two.draws = three.draws = 0;
        if (c.pre)
            layers[c.layer]->SetPreRenderCallback([] { return 0; });
        else
            layers[c.layer]->SetPostRenderCallback([] { return 0; });
        ASSERT_EQ(g_Compositor->Update(), 1);
        EXPECT_EQ(g_Compositor->Present(), c.present);
        EXPECT_EQ(one.draws, c.draws[0]);
        EXPECT_EQ(two.draws, c.draws[1]);
        EXPECT_EQ(three.draws, c.draws[2]);
        // Both callbacks are removed whichever was set, or the next case would be stopped by this
        // one as well.
        layers[c.layer]->SetPreRenderCallback(nullptr);
        layers[c.layer]->SetPostRenderCallback(nullptr);
        // The scene was ended in any case: the next frame draws the whole chain.
        one.draws = two.draws = three.draws = 0;
        EXPECT_EQ(g_Compositor->Present(), 1);
        EXPECT_EQ(one.draws + two.draws + three.draws, 3);
    }
    // The parts are destroyed before the fixture cleans up the layers, so no layer may still list
    // them.
    g_Layer1->RemoveObject(&one);
    g_Layer2->RemoveObject(&two);
    g_Layer3->RemoveObject(&three);
}

TEST(Compositor3D, FillModeOneClearsBlackAndCoveringPicturesKeepTheBackBuffer) {
    TempDir dir;
    DisplayFixture<CDirect3D> t;
    ASSERT_TRUE(t.Create(0));
    CTextCanvas canvas;
    ASSERT_EQ(canvas.Create(800, 600), 1);
    // A fully transparent text layer, so the pixels read below are the background alone.
    canvas.Fill(0, nullptr);  // layer 4 lets everything through
    ASSERT_EQ(canvas.CopyToLayer(g_Layer4), 1);
    IDirect3DDevice8* device = t.display->GetDevice();
    struct Case {
        int mode;
        bool covered;
        uint32_t expect;
    };
    // Mode 1 gives black and mode 2 white, covered or not, and mode 3 keeps what is there. Only
    // mode 0 asks the cover query: black when uncovered, untouched when covered.
    const Case cases[] = {
        {1, false, 0xFF000000u}, {1, true, 0xFF000000u}, {0, true, 0xFF777777u},
        {0, false, 0xFF000000u}, {2, true, 0xFFFFFFFFu}, {3, false, 0xFF777777u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.covered);
        // Grey is a colour that no fill mode produces, so finding it in the frame means that the
        // compositor did not clear.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF777777u, 1.0f, 0), D3D_OK);
        g_GameState.screenFillMode = c.mode;
        // The plus sign turns the lambda into a plain function pointer; without it the two
        // branches of the conditional would have no common type.
        SetScreenCoverQuery(c.covered ? +[](int, int, int, int) { return 1; } : nullptr);
        ASSERT_EQ(g_Compositor->Update(), 1);
        ASSERT_EQ(g_Compositor->Present(), 1);
        ASSERT_TRUE(t.display->Present());
        std::vector<uint32_t> f = t.Frame();
        ASSERT_EQ(f.size(), 800u * 600u);
        EXPECT_EQ(f[50 * 800 + 50], c.expect);
        EXPECT_EQ(f[599 * 800 + 799], c.expect);
    }
    // The query is global and would otherwise answer for later tests too.
    SetScreenCoverQuery(nullptr);
}
