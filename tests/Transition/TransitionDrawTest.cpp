// The effects as the player sees them, on both display devices: frames read back from the
// window after each frame step. The 2D emulation is exact; the Direct3D path (OpenGL on
// llvmpipe) is allowed a few levels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Draw/DIB32.h"
#include "Draw/DirectDraw.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/DisplayHooks.h"
#include "Platform/TestClock.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/sprite.h"
#include "Src/tasklist.h"
#include "Src/transition.h"
#include "support/D3DTestDevice.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kGreen = 0x00C000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

IDirect3DDevice8* Device() {
    CDirect3D* d = dynamic_cast<CDirect3D*>(g_Display);
    return d ? d->GetDevice() : nullptr;
}

// A part that paints its rectangle in one opaque colour: into the layer's surface in 2D, on
// the device's render target in 3D.
class ColourPart : public CSprite {
public:
    ColourPart(RECT r, uint32_t colour) : colour_(colour) {
        m_x = r.left;
        m_y = r.top;
        m_w = r.right - r.left;
        m_h = r.bottom - r.top;
        m_drawFlags = SPRITE_OPAQUE;
    }
    void SetColour(uint32_t colour, CLayer* layer) {
        colour_ = colour;
        const RECT r = GetRect();
        InvalidateLayerRect(layer, &r);
    }
    int Update(CDirtyRectList*, CRegionMap*, CGraphic*) override { return 1; }
    int Draw(CGraphic* target, const RECT* rects, int count) override {
        const RECT mine = GetRect();
        if (CDIB32* surface = dynamic_cast<CDIB32*>(target)) {
            for (int i = 0; i < count; ++i) {
                RECT cut{std::max(mine.left, rects[i].left), std::max(mine.top, rects[i].top),
                         std::min(mine.right, rects[i].right), std::min(mine.bottom, rects[i].bottom)};
                if (cut.left < cut.right && cut.top < cut.bottom) surface->Fill(0xFF000000u | colour_, &cut);
            }
        } else if (IDirect3DDevice8* device = Device()) {
            const D3DRECT r{mine.left, mine.top, mine.right, mine.bottom};
            device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF000000u | colour_, 1.0f, 0);
        }
        return 1;
    }

private:
    uint32_t colour_;
};

// drawMode 0: Direct3D; 1: 2D emulation.
class TransitionDraw : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ConfigDefault();
        g_Config.NormalEffectSpeed = 2;
        g_SysConfig.DrawMode = GetParam();
        ResetGameState(&g_GameState);
        g_ScriptEngine.runFlag = 1;
        window = MakeDisplayWindow(&menu);
        ASSERT_NE(window, nullptr);
        if (GetParam() == 0)
            display = new CDirect3D;
        else
            display = new CDirectDraw;
        g_Display = display;
        display->SetMode(800, 600, DesktopBitsPerPixel());
        ASSERT_TRUE(display->Initialize(window, nullptr, menu));
        ASSERT_TRUE(display->InitWindowMode());
        ASSERT_EQ(LayerInitialize(), 1);
        ASSERT_EQ(g_Layer1->AddObject(nullptr, &background), 1);
        ASSERT_EQ(g_Layer3->AddObject(nullptr, &window3), 1);
    }
    void TearDown() override {
        g_TaskList.Clear();
        if (g_Layer1) g_Layer1->RemoveObject(&background);
        if (g_Layer3) g_Layer3->RemoveObject(&window3);
        LayerCleanup();
        g_Display = nullptr;
        delete display;
        if (window) DestroyWindow(window);
        SetCaptureParticleModes(nullptr, nullptr);
        g_EffectPreRender = g_EffectPostRender = nullptr;
    }

    // One frame step as the main loop runs it: the tasks, the layers while no transition
    // draws, the display. The frame shown, 0x00RRGGBB.
    void Frame() {
        ASSERT_EQ(g_TaskList.Run(), 1);
        if (g_GameState.screenState == SCREEN_IDLE) {
            g_Compositor->Update();
            g_Compositor->Present();
        }
        ASSERT_TRUE(display->Present());
        int w = 0, h = 0;
        ASSERT_TRUE(plat::ReadPresentedFrame(window, &shown, &w, &h));
        ASSERT_EQ(w * h, 800 * 600);
        for (uint32_t& p : shown) p &= 0xFFFFFF;
    }
    uint32_t At(int x, int y) const { return shown[size_t(y) * 800 + x]; }
    // A colour as a fade's start leaves it: the 2D blend's factors divide by 256.
    uint32_t Faded(uint32_t colour) const {
        if (GetParam() == 0) return colour;
        uint32_t out = 0;
        for (int s = 0; s < 24; s += 8) out |= (((colour >> s) & 0xFF) * 255 / 256) << s;
        return out;
    }
    int Tolerance() const { return GetParam() == 0 ? 3 : 0; }
    void ExpectAt(int x, int y, uint32_t colour) const {
        EXPECT_TRUE(NearColor(At(x, y), colour, Tolerance()))
            << std::hex << "at " << std::dec << x << "," << y << std::hex << ": " << At(x, y) << " not " << colour;
    }
    // PrepareScreen and its capture frame.
    void Prepare() {
        ASSERT_NE(PrepareScreen(), -1);
        Frame();
        ASSERT_EQ(g_GameState.screenState, SCREEN_CAPTURED);
    }

    plat::TestClock clock;
    TempDir dir;
    HMENU menu = nullptr;
    HWND window = nullptr;
    CDisplay* display = nullptr;
    ColourPart background{{0, 0, 800, 600}, kGreen};
    ColourPart window3{{100, 100, 200, 200}, kBlue};  // stands for the message window
    std::vector<uint32_t> shown;
};

// The capture leaves the message window out; the picture then stands while the scene
// changes; the cross fade mixes the two by the time gone, with the message window over it.
TEST_P(TransitionDraw, CrossFadeFromTheCapturedPictureToTheNewScene) {
    Frame();
    ExpectAt(50, 50, kGreen);
    ExpectAt(150, 150, kBlue);
    Prepare();
    ExpectAt(50, 50, kGreen);
    ExpectAt(150, 150, kBlue);

    // The new scene, built while the picture stands: another background, the window gone.
    background.SetColour(kRed, g_Layer1);
    g_Layer3->RemoveObject(&window3);
    Frame();
    ExpectAt(50, 50, kGreen);
    ExpectAt(150, 150, kBlue);

    g_GameState.transitionTime = 1000;
    ASSERT_NE(ScreenEffectRun(), -1);
    Frame();  // b = 0: the old picture, without the window it was captured without
    ExpectAt(50, 50, Faded(kGreen));
    ExpectAt(150, 150, Faded(kGreen));
    clock.Advance(500);
    Frame();  // b = 127
    const uint32_t mixed = GetParam() == 0 ? 0x7F6000u : 0x7E6000u;  // 2D factors divide by 256
    ExpectAt(50, 50, mixed);
    ExpectAt(150, 150, mixed);
    EXPECT_EQ(g_GameState.screenState, SCREEN_EFFECT);
    clock.Advance(500);
    Frame();  // b = 255, the last effect frame, and the scene drawn whole after it
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    ExpectAt(50, 50, kRed);
    ExpectAt(150, 150, kRed);
}

// A fade out leaves the message window over plain black; the fade in brings the scene back.
TEST_P(TransitionDraw, FadeOutToBlackKeepsTheMessageWindowAndFadeInBringsTheSceneBack) {
    Frame();
    Prepare();
    efxFadeRequest(FADE_OUT_BLACK, 1000);
    ASSERT_NE(ScreenEffectRun(), -1);
    Frame();
    clock.Advance(500);
    Frame();
    ExpectAt(50, 50, 0x006000);
    ExpectAt(150, 150, kBlue);  // drawn over every effect frame
    clock.Advance(500);
    Frame();
    Frame();
    EXPECT_EQ(g_GameState.screenFillMode, 1);
    EXPECT_EQ(g_Compositor->GetBottomLayer(), g_Layer3);
    ExpectAt(50, 50, 0);
    ExpectAt(150, 150, kBlue);

    // A reset to a fresh game state brings the pictures back under the message window.
    const GameState faded = g_GameState;
    ResetGameState(&g_GameState);
    RestoreFadeLayers();
    EXPECT_EQ(g_Compositor->GetBottomLayer(), g_Layer1);
    g_GameState = faded;
    RestoreFadeLayers();
    EXPECT_EQ(g_Compositor->GetBottomLayer(), g_Layer3);

    Prepare();
    efxFadeRequest(FADE_IN_BLACK, 1000);
    ASSERT_NE(ScreenEffectRun(), -1);
    EXPECT_EQ(g_Compositor->GetBottomLayer(), g_Layer1);
    EXPECT_EQ(g_GameState.screenFillMode, 0);
    Frame();
    clock.Advance(1000);
    Frame();
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    ExpectAt(50, 50, kGreen);
    ExpectAt(150, 150, kBlue);
}

// The colour shows count times (once for 0), one period each, with the old picture between
// and after.
TEST_P(TransitionDraw, FlashShowsTheColourCountTimes) {
    struct Case { int colour, count; uint32_t shownColour; std::vector<uint32_t> sequence; };
    const Case cases[] = {
        {0, 2, kWhite, {kWhite, kGreen, kWhite, kGreen}},
        {1, 1, kRed, {kRed, kGreen}},
        {0, 0, kWhite, {kWhite, kGreen}},
    };
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Prepare();
        efxFlashRequest(c.colour, c.count, 100);
        ASSERT_NE(ScreenEffectRun(), -1);
        std::vector<uint32_t> sequence;
        for (int tick = 0; tick < 20 && g_GameState.screenState != SCREEN_IDLE; ++tick) {
            Frame();
            if (sequence.empty() || !NearColor(sequence.back(), At(50, 50), Tolerance()))
                sequence.push_back(At(50, 50));
            ExpectAt(150, 150, kBlue);
            clock.Advance(100);
        }
        ASSERT_EQ(sequence.size(), c.sequence.size());
        for (size_t i = 0; i < sequence.size(); ++i)
            EXPECT_TRUE(NearColor(sequence[i], c.sequence[i], Tolerance())) << i << ": " << std::hex << sequence[i];
        EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
        SyncDrawScreen(0);
    }
}

// In 2D the quake copies the picture shifted by the amplitude: the strip it uncovers keeps
// the frame before. Its end shows the picture unshifted in both modes.
TEST_P(TransitionDraw, QuakeShiftsThePictureAndEndsUnshifted) {
    ColourPart right{{400, 0, 800, 600}, kRed};
    ASSERT_EQ(g_Layer1->AddObject(nullptr, &right), 1);
    Frame();
    Prepare();
    efxQuakeRequest(0, 8, 1000);
    ASSERT_NE(ScreenEffectRun(), -1);
    for (int i = 0; i < 2; ++i) {  // the first tick steps unless a step was due only now
        clock.Advance(QUAKE_STEP_MS);
        Frame();
    }
    if (GetParam() == 1) {
        // The phase has moved on: 1 now means the step went right.
        const bool movedRight = g_QuakePhase == 1;
        ExpectAt(403, 300, movedRight ? kGreen : kRed);
        ExpectAt(396, 300, movedRight ? kGreen : kRed);
        ExpectAt(movedRight ? 3 : 796, 300, movedRight ? kGreen : kRed);  // the strip kept
        clock.Advance(QUAKE_STEP_MS);
        Frame();  // back the other way
        ExpectAt(403, 300, movedRight ? kRed : kGreen);
        ExpectAt(396, 300, movedRight ? kRed : kGreen);
    }
    clock.Advance(1000);
    Frame();
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    ExpectAt(396, 300, kGreen);
    ExpectAt(403, 300, kRed);
    ExpectAt(150, 150, kBlue);
    g_Layer1->RemoveObject(&right);
}

// Amplitudes at the integer limits shift the picture off the screen, nothing worse.
TEST_P(TransitionDraw, QuakesAtTheIntegerLimits) {
    Frame();
    for (int mode : {0, 1, 2})
        for (int amplitude : {INT32_MIN, INT32_MAX}) {
            SCOPED_TRACE(::testing::Message() << mode << " " << amplitude);
            Prepare();
            efxQuakeRequest(mode, amplitude, 200);
            ASSERT_NE(ScreenEffectRun(), -1);
            for (int i = 0; i < 4; ++i) {  // steps at 0, 75 and 150 ms, the end at 225
                clock.Advance(QUAKE_STEP_MS);
                Frame();
            }
            EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
            ExpectAt(50, 50, kGreen);
            SyncDrawScreen(0);
        }
}

// After a failed re-creation of the 3D buffers (device loss) an effect still runs to its end,
// drawing what it has.
TEST_P(TransitionDraw, AnEffectWithoutItsBuffersRunsToItsEnd) {
    if (GetParam() != 0) GTEST_SKIP() << "2D buffers live as long as the compositor";
    Frame();
    Prepare();
    dynamic_cast<CCompositor3D*>(g_Compositor)->ReleaseTextures();
    g_GameState.transitionTime = 200;
    ASSERT_NE(ScreenEffectRun(), -1);
    Frame();
    clock.Advance(200);
    Frame();
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    ExpectAt(150, 150, kBlue);
}

int32_t* g_seenModes[2];
int32_t g_modesAtRender[2] = {-1, -1};
int g_overlayCalls = 0;
int RecordModes() {
    g_modesAtRender[0] = *g_seenModes[0];
    g_modesAtRender[1] = *g_seenModes[1];
    return 1;
}
int CountOverlayCall() {
    ++g_overlayCalls;
    return 1;
}

// No particle shows in a capture; in 3D the effects draw the particles under the message
// window, in 2D there are none to draw.
TEST_P(TransitionDraw, ParticlesAreOffInTheCaptureAndDrawnUnderTheOverlayIn3D) {
    int32_t modes[2] = {2, 3};
    g_seenModes[0] = &modes[0];
    g_seenModes[1] = &modes[1];
    SetCaptureParticleModes(&modes[0], &modes[1]);
    g_Layer2->SetPreRenderCallback(RecordModes);
    Frame();
    EXPECT_EQ(g_modesAtRender[0], 2);
    Prepare();
    EXPECT_EQ(g_modesAtRender[0], 0);
    EXPECT_EQ(g_modesAtRender[1], 0);
    EXPECT_EQ(modes[0], 2);
    EXPECT_EQ(modes[1], 3);

    g_EffectPreRender = CountOverlayCall;
    g_EffectPostRender = CountOverlayCall;
    g_overlayCalls = 0;
    efxFlashRequest(0, 0, 100);
    ASSERT_NE(ScreenEffectRun(), -1);
    Frame();
    EXPECT_EQ(g_overlayCalls, GetParam() == 0 ? 2 : 0);
    g_Layer2->SetPreRenderCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Displays, TransitionDraw, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Direct3D") : std::string("Emulation2D");
                         });

}  // namespace
