/*
 * Freezes the screen for a scene change and then animates the change to the new scene.
 * g_GameState.screenState is the thread through it: PrepareScreenProc moves it from idle to
 * captured, ScreenEffectRun to effect, SyncDrawScreen to sync, and EndEffect back to idle, which
 * releases the waiting script. The request functions just fill g_GameState.pendingEffect;
 * RegistEffectRun turns that into a task with its own data block, and the task draws from
 * compositor buffer 1 (the old picture) and buffer 2 (the new picture or a plain colour). The
 * stopwatches and the quake and flash phases are shared by the whole file, so the code relies on
 * one effect of a kind running at a time. The scroll keeps a separate state and may run beside
 * normal drawing.
 */
#include "Src/transition.h"

#include <algorithm>
#include <cstdlib>

#include "Base/InputManager.h"
#include "Base/Timing.h"
#include "Draw/Blit.h"
#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Draw/DirectDraw.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/Crt.h"
#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/character.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/resource.h"
#include "Src/sprite.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"
#include "Src/winmain.h"

// Modes 0 and 1 step through phases 0 and 1; mode 2 uses 0 to 3. EffectQuakeProc picks a new
// starting phase for these three modes, so a leftover value matters just for other modes, which
// ignore it.
int32_t g_QuakePhase = 1;
LayerCallback g_EffectPreRender = nullptr;
LayerCallback g_EffectPostRender = nullptr;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr RECT kScreenRect{0, 0, kScreenWidth, kScreenHeight};

// The message window's skip and auto buttons: held in their normal look while a screen
// change is prepared.
constexpr int kSkipButton = 1100;
constexpr int kAutoButton = 1101;

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kFlashRed = 0x00FF0000u;
// The quake draws the shifted picture half transparent over the last frame in 3D.
constexpr uint32_t kQuakeTint = 0x80FFFFFFu;

// Allocated with malloc and filled by position in RegistEffectRun, so it must stay a plain struct
// and the field order must match the initialiser there. The same holds for the quake and flash
// data.
struct FadeData {
    int32_t style;
    int32_t time;  // scaled
    // 0 until the first tick, which prepares buffer 2 and starts the clock. Time spent between
    // registration and that tick is therefore not taken off the effect.
    int32_t started;
};

struct QuakeData {
    int32_t mode;
    int32_t amplitude;
    uint32_t time;  // scaled
    int32_t started;
};

struct FlashData {
    int32_t colour;
    // Goes down each time the colour gives way to the picture; below 0 the flash is over.
    int32_t count;
    // The length of one phase, colour or picture, not of a whole colour and picture pair.
    uint32_t period;  // scaled
    int32_t started;
};

struct ScrollData {
    int32_t direction;
    int32_t distance;
    uint32_t time;  // not scaled
    int32_t started;
};

CStopwatch g_fadeStopwatch;
CStopwatch g_flashStopwatch;
CStopwatch g_quakeStopwatch;
// Restarted when a step is drawn, not when a quake begins, so time passed since an earlier quake's
// last step counts towards the first step of the next one.
CStopwatch g_quakeStepStopwatch;
CStopwatch g_scrollStopwatch;
int32_t g_flashShowColour = 0;
// Null until the particle module hands in its fields; CaptureScreen skips a null entry.
int32_t* g_particleModes[2] = {nullptr, nullptr};

bool SkipOrAuto() { return g_GameState.skipMode != 0 || g_GameState.autoMode != 0; }

// dynamic_cast yields null both for the other kind of compositor and for no compositor at all.
// Drawing code tests for 2D first and then for 3D, and draws nothing when neither fits.
CCompositor2D* Compositor2D() { return dynamic_cast<CCompositor2D*>(g_Compositor); }
CCompositor3D* Compositor3D() { return dynamic_cast<CCompositor3D*>(g_Compositor); }

IDirect3DDevice8* Device() {
    CDirect3D* display = dynamic_cast<CDirect3D*>(g_Display);
    return display ? display->GetDevice() : nullptr;
}

CDIB32* Surface(int index) {
    return g_Compositor ? dynamic_cast<CDIB32*>(g_Compositor->GetBuffer(index)) : nullptr;
}

CD3DImage* Texture(int index) {
    return g_Compositor ? dynamic_cast<CD3DImage*>(g_Compositor->GetBuffer(index)) : nullptr;
}

// Forced normal look while a change is prepared; free normal again after it.
void SetChangeButtons(int forced) {
    CButtonSprite* skip = GetWindowButton(WINDOW_MESSAGE, kSkipButton, 1);
    CButtonSprite* autoButton = GetWindowButton(WINDOW_MESSAGE, kAutoButton, 1);
    if (forced) {
        // Forcing needs both buttons, while the release below handles each one alone, so a button
        // whose partner has gone is still set free.
        if (skip && autoButton) {
            skip->SetState(1, 0);
            autoButton->SetState(1, 0);
        }
        return;
    }
    if (skip) skip->SetState(0, 0);
    if (autoButton) autoButton->SetState(0, 0);
}

// The end of an effect: normal drawing resumes. The 2D compositor redraws only what changed,
// so the whole screen is marked to be composed again; otherwise the effect's last frame (a
// flash's colour, a fade's last blend) would stay wherever nothing moves.
void EndEffect(int32_t* state, bool clearAll) {
    if (CCompositor2D* compositor = Compositor2D()) compositor->GetDirtyList()->Add(&kScreenRect);
    // Request accepts a new effect only when this slot is EFFECT_NONE, so without the reset the
    // next scene change could not ask for its own effect.
    g_GameState.pendingEffect[0] = EFFECT_NONE;
    g_GameState.pendingEffect[1] = 0;
    g_GameState.pendingEffect[2] = 0;
    // A fade uses just the first three slots and leaves the fourth as it found it; efxFadeRequest
    // keeps it unchanged in the same way.
    if (clearAll) g_GameState.pendingEffect[3] = 0;
    // SyncDrawScreenProc polls for this value, and PrepareScreen refuses to start until it is
    // back.
    g_GameState.screenState = SCREEN_IDLE;
    *state = TASK_END;
}

// One effect frame: buffer index (1 the old picture, 2 the second one) at (dx, dy) and the
// overlay, into buffer 0 and the screen in 2D, onto the back buffer in 3D. The 2D copy
// leaves the strip that a shift uncovers as it was; tint is the 3D draw's colour (0 for the
// plain draw).
void DrawEffectFrame(int index, int dx, int dy, uint32_t tint) {
    if (Compositor2D()) {
        CDIB32* front = Surface(0);
        if (!front) return;
        Blt(front, Surface(index), dx, dy, &kScreenRect);
        DrawOverlayLayers(front);
        BlitBufferToScreen();
        return;
    }
    IDirect3DDevice8* device = Device();
    // A failed BeginScene must not be followed by EndScene, so the frame is dropped here; past
    // this point every path reaches EndScene.
    if (!Compositor3D() || !device || device->BeginScene() != D3D_OK) return;
    // A buffer is missing only when its re-creation after device loss failed.
    if (CD3DImage* picture = Texture(index)) {
        if (tint)
            DrawImageAlphaColor(device, picture, dx, dy, &kScreenRect, tint);
        else
            DrawImage(device, picture, dx, dy, &kScreenRect);
    }
    DrawOverlayLayers(nullptr);
    device->EndScene();
}

// b is the weight of the new picture, from 0 (old picture alone) to 255 (new picture alone). Both
// paths lay down buffer 1 first and mix buffer 2 over it, so the order of the two draws matters.
void DrawFadeFrame(int32_t b) {
    if (Compositor2D()) {
        CDIB32* front = Surface(0);
        if (!front) return;
        Blt(front, Surface(1), 0, 0, &kScreenRect);
        // The multiplication repeats one byte in the three colour channels, and the two weights
        // add up to 255. For b = 64 src is 0x404040 and dst is 0xBFBFBF (191).
        const uint32_t src = uint32_t(b) * 0x010101u;
        const uint32_t dst = uint32_t(255 - b) * 0x010101u;
        BltBlend(front, Surface(2), 0, 0, &kScreenRect, dst, src);
        DrawOverlayLayers(front);
        BlitBufferToScreen();
        return;
    }
    IDirect3DDevice8* device = Device();
    if (!Compositor3D() || !device || device->BeginScene() != D3D_OK) return;
    if (CD3DImage* before = Texture(1)) DrawImage(device, before, 0, 0, &kScreenRect);
    // Here the weight goes into the alpha byte over a white tint, which leaves the colours alone:
    // b = 64 gives 0x40FFFFFF.
    if (CD3DImage* after = Texture(2))
        DrawImageAlphaColor(device, after, 0, 0, &kScreenRect, uint32_t(b) * 0x1000000u + 0xFFFFFFu);
    DrawOverlayLayers(nullptr);
    device->EndScene();
}

// The offset of one quake step, advancing the phase. A shift by a screen's width or more
// shows nothing of the picture, so larger amplitudes are drawn as that (the draws then need no
// arithmetic near the integer limits).
void QuakeOffset(int mode, int amplitude, int* dx, int* dy) {
    amplitude = std::clamp(amplitude, -kScreenWidth, kScreenWidth);
    *dx = 0;
    *dy = 0;
    switch (mode) {
    case 0:
    case 1: {
        // The sign flips with each step, so the picture swings between +amplitude and -amplitude
        // around its place and does not drift.
        const int d = g_QuakePhase == 0 ? amplitude : -amplitude;
        (mode == 0 ? *dx : *dy) = d;
        // Phase 0 goes to 1, and 1 is raised to 2 and wraps to 0.
        if (++g_QuakePhase > 1) g_QuakePhase = 0;
        break;
    }
    case 2: {
        switch (g_QuakePhase) {
        case 0: *dx = amplitude; break;
        case 1: *dx = -amplitude; break;
        case 2: *dy = amplitude; break;
        case 3: *dy = -amplitude; break;
        default: break;
        }
        // Phase 3 only comes from the first tick.
        int next;
        // Draws again until the phase differs from the current one, so no two steps in a row shift
        // the same way. At least two of the three values always qualify, so the loop soon ends.
        do next = rand() % 3;
        while (next == g_QuakePhase);
        g_QuakePhase = next;
        break;
    }
    default:  // no defined offset: the picture stands
        break;
    }
}

// The scroll's offset for a distance d in a direction, in 64 bits: whatever distance a
// script gives, the positions it leads to are held within the screen-position range.
void ScrollOffset(int direction, int32_t d, int64_t* dx, int64_t* dy, bool* known) {
    *dx = 0;
    *dy = 0;
    *known = true;
    switch (direction) {
    // Widened before the negation: the lowest 32-bit distance has no positive counterpart in 32
    // bits, but -int64_t(-2147483648) is simply 2147483648.
    case 0: *dy = -int64_t(d); break;
    case 1: *dy = d; break;
    case 2: *dx = -int64_t(d); break;
    case 3: *dx = d; break;
    // The offset stays 0 and callers skip the move, so an unknown direction leaves the slots where
    // they are.
    default: *known = false; break;
    }
}

void SetScrollTargets(int direction, int32_t distance, uint32_t time) {
    int64_t dx = 0, dy = 0;
    bool known = false;
    // The same calculation that EffectScrollProc makes when the scroll is cut short (t equal to
    // the total), so the stored targets agree with where that tick puts the slots.
    ScrollOffset(direction, ScaleByProgress(distance, time, time), &dx, &dy, &known);
    if (!known) return;
    // One array serves both kinds: pictures take the first SUBGRP_COUNT entries and characters
    // follow, so character i is at SUBGRP_COUNT + i. Entries of empty slots keep their old values.
    ScrollPoint* base = g_GameState.scrollBase;
    for (int i = 0; i < SUBGRP_COUNT; ++i)
        if (const CSubGrp* s = g_SubGrps[i]) base[i] = {ClampScreenPos(s->baseX + dx), ClampScreenPos(s->baseY + dy)};
    for (int i = 0; i < CHARACTER_COUNT; ++i)
        if (const CCharacter* c = g_Characters[i])
            base[SUBGRP_COUNT + i] = {ClampScreenPos(c->baseX + dx), ClampScreenPos(c->baseY + dy)};
}

}  // namespace

// ---- time ----------------------------------------------------------------------------------

uint32_t ScaleEffectTime(uint32_t ms) {
    // Skip mode wins over auto mode. A time of 0 makes a fade or quake finish on its first tick,
    // since the elapsed time has then already reached the total.
    if (g_GameState.skipMode) return 0;
    const int speed = g_GameState.autoMode ? g_Config.AutoEffectSpeed : g_Config.NormalEffectSpeed;
    switch (speed) {
    case 1: return ms / 2;
    case 2: return ms;
    case 3: return uint32_t(uint64_t(double(ms) * 1.5));  // the low 32 bits, as times wrap
    case 4: return ms * 2;
    default: return 0;
    }
}

// Effect tasks ask this on every tick, so a click or a switch to skip mode takes hold in the
// middle of an effect. The scaled duration, by contrast, is fixed when the effect is registered.
int IsEffectSkipped() {
    if (g_InputManager && g_InputManager->IsPressed(VK_LBUTTON)) return 1;
    if (g_GameState.skipMode) return 1;
    if (g_GameState.autoMode == 0 && g_Config.NormalEffectSpeed == 0) return 1;
    if (g_GameState.autoMode == 1 && g_Config.AutoEffectSpeed == 0) return 1;
    return 0;
}

int32_t ScaleByProgress(int32_t full, uint32_t t, uint32_t total) {
    // Guards the division, and makes an effect without duration count as complete at once.
    if (total == 0) return full;
    // For full = 255, t = 250 and total = 1000 this is 63750 / 1000 = 63. A late tick at t = 1200
    // gives 306, which the next line cuts to 255.
    const int32_t part = int32_t(uint32_t(full) * t / total);
    return part > full ? full : part;
}

// ---- drawing -------------------------------------------------------------------------------

void SetCaptureParticleModes(int32_t* backMode, int32_t* frontMode) {
    // The addresses are kept and written through at each capture, so the owner must pass null
    // before its fields go away.
    g_particleModes[0] = backMode;
    g_particleModes[1] = frontMode;
}

void CaptureScreen(int index) {
    if (!g_Compositor) return;
    int32_t saved[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        if (g_particleModes[i]) {
            saved[i] = *g_particleModes[i];
            *g_particleModes[i] = 0;
        }
    // Layers 3 and 4 are left out by linking layer 2 and layer 5 directly to each other. Both
    // directions are changed, and this is done only when all four layers exist, so the chain
    // cannot be left half linked.
    const bool dropOverlay = !g_GameState.captureAllLayers && g_Layer2 && g_Layer3 && g_Layer4 && g_Layer5;
    if (dropOverlay) {
        g_Layer2->SetUpper(g_Layer5);
        g_Layer5->SetLower(g_Layer2);
    }
    // Buffer 0 is the working buffer of the other drawing code, so it must be selected again after
    // composing. If the switch fails nothing is composed, yet the links and particle modes below
    // are still put back.
    if (g_Compositor->SetCurrentBuffer(index)) {
        g_Compositor->PresentRect(&kScreenRect);
        g_Compositor->SetCurrentBuffer(0);
    }
    if (dropOverlay) {
        // Just the two outer links were changed here, so restoring them brings layers 3 and 4 back
        // into the chain.
        g_Layer2->SetUpper(g_Layer3);
        g_Layer5->SetLower(g_Layer4);
    }
    for (int i = 0; i < 2; ++i)
        if (g_particleModes[i]) *g_particleModes[i] = saved[i];
}

void DrawOverlayLayers(CGraphic* target) {
    if (!g_Layer3 || !g_Layer4) return;
    // Update needs a list to report changed areas to. It is thrown away, because the effect frame
    // is drawn whole each time.
    CDirtyRectList list;
    const bool is3D = Compositor3D() != nullptr;
    if (is3D) {
        if (g_EffectPreRender) g_EffectPreRender();
        if (g_EffectPostRender) g_EffectPostRender();
    }
    g_Layer3->Update(&list);
    CLayer* upper = g_Layer4->GetUpper();
    // Rendering starts at layer 3 and follows the upper links, so cutting the link above layer 4
    // stops it there. The saved link must be restored before returning, or the layers above would
    // vanish from normal drawing.
    g_Layer4->SetUpper(nullptr);
    if (is3D)
        g_Layer3->Render(nullptr, nullptr, 0);
    else
        g_Layer3->Render(target, &kScreenRect, 1);
    g_Layer4->SetUpper(upper);
}

void BlitBufferToScreen() {
    if (!Compositor2D()) return;
    CDirectDraw* display = dynamic_cast<CDirectDraw*>(g_Display);
    IDirectDrawSurface7* offscreen = display ? display->GetOffscreenSurface() : nullptr;
    CDIB32* front = Surface(0);
    if (!offscreen || !front) return;
    HDC dc = nullptr;
    // A DirectDraw surface stays locked while its DC is held, so every check that can return early
    // comes before or at this call, and ReleaseDC follows the copy directly.
    if (offscreen->GetDC(&dc) != DD_OK || !dc) return;
    BitBlt(dc, 0, 0, kScreenWidth, kScreenHeight, front->GetDC(), 0, 0, SRCCOPY);
    offscreen->ReleaseDC(dc);
}

void ResumeCharacterAnims() {
    StartCharacterBlinks();
    if (g_MsgLipNames[0] && voicebuf_IsPlaying()) StartLipSync(g_MsgLipNames);
}

void RestoreFadeLayers() {
    if (!g_Compositor) return;
    const int fill = g_GameState.screenFillMode;
    // The same pairing of fill mode and bottom layer that RegistEffectRun sets up for a fade; the
    // two must be changed together.
    g_Compositor->SetBottomLayer(fill == 1 || fill == 2 ? g_Layer3 : g_Layer1);
}

// ---- the scene change ----------------------------------------------------------------------

int PrepareScreen() {
    // Because of this reset, a transition time meant for a change has to be set after
    // PrepareScreen, not before it.
    g_GameState.transitionTime = DEFAULT_TRANSITION_TIME;
    if (g_GameState.screenState != SCREEN_IDLE) return -1;
    // Registered before anything else is touched: if it fails, the script keeps running and the
    // animations and buttons are as they were.
    const int id = g_TaskList.Regist(PrepareScreenProc, nullptr, TASK_RUN, 0);
    if (id == -1) {
        LogTaskRegistFailure("PrepareScreen");
        return -1;
    }
    StopCharacterBlinks();
    StopCharacterMouths();
    // Holds the script until PrepareScreenProc has taken the picture and sets the flag again;
    // otherwise the script could alter the scene before it is captured.
    g_ScriptEngine.runFlag = 0;
    g_GameState.screenChanging = 1;
    if (!SkipOrAuto()) SetChangeButtons(1);
    return id;
}

int32_t PrepareScreenProc(int32_t, int32_t* state, void*) {
    // Looks again on each tick until the faces are at rest, so that no half-closed eye is frozen
    // into the picture. After a fade out the wait is skipped, as the pictures and characters lie
    // below the bottom layer and do not show.
    if (g_GameState.screenFillMode == 0 && (IsAnyBlinkPlaying() || IsAnyMouthPlaying())) return 1;
    g_GameState.screenState = SCREEN_CAPTURED;
    CaptureScreen(1);
    BlitBufferToScreen();  // 2D: the capture went to the screen; the last frame goes back
    // The script may now rebuild the scene behind the frozen picture.
    g_ScriptEngine.runFlag = 1;
    *state = TASK_END;
    return 1;
}

int ScreenEffectRun() {
    if (g_GameState.screenState != SCREEN_CAPTURED) return -1;
    g_GameState.screenState = SCREEN_EFFECT;
    // The default goes into the same slots a request would use, so one path starts and clears
    // both. The time is stored unscaled, as RegistEffectRun applies the effect speed.
    if (g_GameState.pendingEffect[0] == EFFECT_NONE) {
        g_GameState.pendingEffect[0] = EFFECT_FADE;
        g_GameState.pendingEffect[1] = FADE_CROSS;
        g_GameState.pendingEffect[2] = g_GameState.transitionTime;
    }
    const int id = RegistEffectRun();
    if (id == -1) {
        // No task will end the effect: drawing resumes at once, so that a following
        // SyncDrawScreen returns and the screen does not stay frozen.
        for (int32_t& v : g_GameState.pendingEffect) v = 0;
        g_GameState.screenState = SCREEN_IDLE;
    }
    return id;
}

// Each case allocates the task's data and chooses its callback, and one shared registration
// follows. The block belongs to the task once registration succeeds and is freed here when it
// fails.
int RegistEffectRun() {
    const int32_t* p = g_GameState.pendingEffect;
    TaskCallback callback = nullptr;
    void* data = nullptr;
    switch (p[0]) {
    case EFFECT_FADE: {
        FadeData* fade = static_cast<FadeData*>(std::malloc(sizeof(FadeData)));
        // Leaves callback null, so the shared code below reports the failure; freeing the null
        // data there does nothing.
        if (!fade) break;
        *fade = {p[1], int32_t(ScaleEffectTime(uint32_t(p[2]))), 0};
        data = fade;
        callback = EffectFadeProc;
        // A fade out leaves only the message window and texts over a plain colour.
        CLayer* bottom = nullptr;
        // Stays -1 for an unknown style, which then changes neither the bottom layer nor the fill
        // mode.
        int fill = -1;
        switch (p[1]) {
        case FADE_OUT_BLACK: bottom = g_Layer3; fill = 1; break;
        case FADE_OUT_WHITE: bottom = g_Layer3; fill = 2; break;
        case FADE_IN_BLACK:
        case FADE_IN_WHITE:
        case FADE_CROSS: bottom = g_Layer1; fill = 0; break;
        default: break;
        }
        if (fill >= 0) {
            // This has to precede the task's first tick: EffectFadeProc captures the new scene
            // into buffer 2 then, and with layer 3 still at the bottom after a fade out the
            // pictures would be absent from it.
            if (g_Compositor) g_Compositor->SetBottomLayer(bottom);
            g_GameState.screenFillMode = fill;
        }
        break;
    }
    case EFFECT_QUAKE: {
        QuakeData* quake = static_cast<QuakeData*>(std::malloc(sizeof(QuakeData)));
        if (!quake) break;
        *quake = {p[1], p[2], ScaleEffectTime(uint32_t(p[3])), 0};
        data = quake;
        callback = EffectQuakeProc;
        break;
    }
    case EFFECT_FLASH: {
        FlashData* flash = static_cast<FlashData*>(std::malloc(sizeof(FlashData)));
        if (!flash) break;
        *flash = {p[1], p[2], ScaleEffectTime(uint32_t(p[3])), 0};
        data = flash;
        callback = EffectFlashProc;
        break;
    }
    default:
        return -1;
    }
    const int id = callback ? g_TaskList.Regist(callback, data, TASK_RUN, 0) : -1;
    if (id == -1) {
        LogTaskRegistFailure("RegistEffectRun");
        std::free(data);
        return -1;
    }
    return id;
}

int32_t EffectFadeProc(int32_t, int32_t* state, void* data) {
    FadeData* fade = static_cast<FadeData*>(data);
    if (!fade) return 0;
    if (!fade->started) {
        if (g_Compositor) {
            // Only the fades out fill buffer 2 with a colour. The fades in go the same way as the
            // cross fade: they capture the new scene and start from whatever picture is in buffer
            // 1.
            if (fade->style == FADE_OUT_BLACK)
                g_Compositor->FillBuffer(2, kOpaqueBlack);
            else if (fade->style == FADE_OUT_WHITE)
                g_Compositor->FillBuffer(2, kOpaqueWhite);
            else
                CaptureScreen(2);
        }
        g_fadeStopwatch.Start();
        fade->started = 1;
    }
    const uint32_t total = uint32_t(fade->time);
    // Skipping sets the time to the end instead of leaving early, so the normal path below still
    // draws the final frame and cleans up.
    const uint32_t t = IsEffectSkipped() ? total : uint32_t(g_fadeStopwatch.GetElapsed());
    // Drawn before the end test, so the last frame shown has full weight 255. With a total of 750,
    // a tick at 375 draws with 127.
    DrawFadeFrame(ScaleByProgress(255, t, total));
    if (t < total) return 1;
    EndEffect(state, false);
    return 1;
}

int32_t EffectQuakeProc(int32_t, int32_t* state, void* data) {
    QuakeData* quake = static_cast<QuakeData*>(data);
    if (!quake) return 0;
    if (!quake->started) {
        g_quakeStopwatch.Start();
        quake->started = 1;
        // Chooses the first direction at random among the phases the mode knows: two for a
        // straight quake, four for the random one.
        if (quake->mode == 0 || quake->mode == 1)
            g_QuakePhase = rand() % 2;
        else if (quake->mode == 2)
            g_QuakePhase = rand() % 4;
    }
    const uint32_t t = IsEffectSkipped() ? quake->time : uint32_t(g_quakeStopwatch.GetElapsed());
    if (t >= quake->time) {
        // Puts the picture back unshifted and opaque, so the quake does not end on a displaced,
        // half-transparent frame.
        DrawEffectFrame(1, 0, 0, 0);
        EndEffect(state, true);
        return 1;
    }
    // Between steps nothing is drawn and the last frame stands. With steps at least 75 ms apart, a
    // quake of 750 ms shows at most ten of them.
    if (g_quakeStepStopwatch.GetElapsed() >= QUAKE_STEP_MS) {
        g_quakeStepStopwatch.Start();
        int dx = 0, dy = 0;
        QuakeOffset(quake->mode, quake->amplitude, &dx, &dy);
        DrawEffectFrame(1, dx, dy, kQuakeTint);
    }
    return 1;
}

int32_t EffectFlashProc(int32_t, int32_t* state, void* data) {
    FlashData* flash = static_cast<FlashData*>(data);
    if (!flash) return 0;
    if (!flash->started) {
        if (g_Compositor) {
            if (flash->colour == 0)
                g_Compositor->FillBuffer(2, kOpaqueWhite);
            else if (flash->colour == 1)
                g_Compositor->FillBuffer(2, kFlashRed);
        }
        g_flashStopwatch.Start();
        flash->started = 1;
        g_flashShowColour = 1;
    }
    // With the count at 0 and the picture showing, the next phase change turns to the colour and
    // sets the count to -1, which ends the flash before that colour is drawn. A period above 0
    // must still run out first.
    if (IsEffectSkipped()) {
        flash->count = 0;
        g_flashShowColour = 0;
    }
    DrawEffectFrame(g_flashShowColour ? 2 : 1, 0, 0, 0);
    // With count 2 the phases run colour, picture (count 1), colour, picture (count 0); the next
    // change sets -1 and ends it, so a period of 100 ms lasts about 400 ms in all. Count 0 ends
    // right after the first colour phase.
    if (g_flashStopwatch.GetElapsed() >= flash->period) {
        g_flashStopwatch.Start();
        g_flashShowColour = !g_flashShowColour;
        // A count below 0 ends the flash at this tick; it is not taken lower, so that the
        // lowest count (from a save) cannot wrap round to the highest and flash for ever.
        if (!g_flashShowColour) {
            if (flash->count >= 0) --flash->count;
        } else if (flash->count == 0)
            flash->count = -1;
    }
    if (flash->count < 0) EndEffect(state, true);
    return 1;
}

int SyncDrawScreen(int param) {
    g_GameState.syncDrawParam = param;
    if (g_GameState.screenState == SCREEN_EFFECT) {
        // The effect task does not look at this state, so it carries on undisturbed, and EndEffect
        // sets idle from here just as it would from SCREEN_EFFECT.
        g_GameState.screenState = SCREEN_SYNC;
        const int id = g_TaskList.Regist(SyncDrawScreenProc, nullptr, TASK_RUN, 0);
        if (id != -1) {
            g_ScriptEngine.runFlag = 0;
            return id;
        }
        // The script is not paused in this case. The effect task is still registered and returns
        // the screen to idle by itself.
        LogTaskRegistFailure("SyncDrawScreen");
    }
    // The effect has ended already (a click, skip mode or a speed of 0 ends it on its first
    // frame): the change is over here, so the buttons held since PrepareScreen go free too.
    ResumeCharacterAnims();
    g_GameState.screenChanging = 0;
    if (!SkipOrAuto()) SetChangeButtons(0);
    return -1;
}

int32_t SyncDrawScreenProc(int32_t, int32_t* state, void*) {
    // The effect's task is the one to reset this state; until then the wait simply looks again on
    // the next tick.
    if (g_GameState.screenState != SCREEN_IDLE) return 1;
    ResumeCharacterAnims();
    g_GameState.screenChanging = 0;
    g_ScriptEngine.runFlag = 1;
    *state = TASK_END;
    if (!SkipOrAuto()) SetChangeButtons(0);
    return 1;
}

int SetTransitionTime(int ms) {
    g_GameState.transitionTime = DEFAULT_TRANSITION_TIME;
    if (ms != -1) g_GameState.transitionTime = ms;
    return 1;
}

int ScreenModeCommand(int value) {
    const bool fullScreen = g_SysConfig.ScreenMode == 1;
    switch (value) {
    // The answer goes into the slot from which sys_ScreenModeCommand took the argument, so the
    // query overwrites its own -1.
    case -1: g_ScriptArgs[0] = fullScreen ? 1 : 0; break;
    case 0:
        // One command id serves both directions, so it is sent only when the mode differs from the
        // wanted one. SendMessageA returns after the window has handled it.
        if (fullScreen) SendMessageA(g_hWnd, WM_COMMAND, ID_SCREENMODE, 0);
        break;
    case 1:
        if (!fullScreen) SendMessageA(g_hWnd, WM_COMMAND, ID_SCREENMODE, 0);
        break;
    default: break;
    }
    return 1;
}

namespace {

int Request(EffectType type, int p0, int p1, int p2) {
    // The first request wins. A later one, or one made outside the captured state, is dropped and
    // still answers 1, so the caller cannot tell from the result.
    if (g_GameState.screenState != SCREEN_CAPTURED || g_GameState.pendingEffect[0] != EFFECT_NONE) return 1;
    g_GameState.pendingEffect[0] = type;
    g_GameState.pendingEffect[1] = p0;
    g_GameState.pendingEffect[2] = p1;
    g_GameState.pendingEffect[3] = p2;
    return 1;
}

}  // namespace

// Hands the fourth slot its own current value, because a fade has no third parameter.
int efxFadeRequest(int style, int time) { return Request(EFFECT_FADE, style, time, g_GameState.pendingEffect[3]); }

int efxQuakeRequest(int mode, int amplitude, int time) { return Request(EFFECT_QUAKE, mode, amplitude, time); }

int efxFlashRequest(int colour, int count, int period) { return Request(EFFECT_FLASH, colour, count, period); }

// ---- scroll --------------------------------------------------------------------------------

int efxScroll(int direction, int distance, int time) {
    ScrollData* scroll = static_cast<ScrollData*>(std::malloc(sizeof(ScrollData)));
    if (!scroll) return -1;
    *scroll = {direction, distance, uint32_t(time), 0};
    // The starting positions must be saved before SetScrollTargets, which computes the end
    // positions from them.
    SaveSubGrpBasePos();
    SaveCharacterBasePos();
    const int id = g_TaskList.Regist(EffectScrollProc, scroll, TASK_RUN, 0);
    if (id == -1) {
        LogTaskRegistFailure("efxScroll");
        std::free(scroll);
        return -1;
    }
    // Set after registration has succeeded, so a failed start does not leave a scroll marked as
    // running with no task to finish it.
    g_GameState.scrollState = SCROLL_RUNNING;
    SetScrollTargets(direction, distance, uint32_t(time));
    return id;
}

int efxScrollEnd() {
    // An idle scroll is left alone; a running one is moved to its end by EffectScrollProc, which
    // also sets the state back to idle.
    if (g_GameState.scrollState == SCROLL_RUNNING) g_GameState.scrollState = SCROLL_END_NOW;
    return 1;
}

int32_t EffectScrollProc(int32_t, int32_t* state, void* data) {
    ScrollData* scroll = static_cast<ScrollData*>(data);
    if (!scroll) return 0;
    if (!scroll->started) {
        g_scrollStopwatch.Start();
        scroll->started = 1;
    }
    const uint32_t t = g_GameState.scrollState == SCROLL_END_NOW ? scroll->time
                                                                 : uint32_t(g_scrollStopwatch.GetElapsed());
    int64_t dx = 0, dy = 0;
    bool known = false;
    // The offset is measured from the saved starting positions, not from the last tick, so
    // rounding does not add up. For distance 200 to the left over 1000 ms, t = 250 gives 50 and dx
    // = -50.
    ScrollOffset(scroll->direction, ScaleByProgress(scroll->distance, t, scroll->time), &dx, &dy, &known);
    if (known) {
        MoveSubGrpsBy(dx, dy);
        MoveCharactersBy(dx, dy);
    }
    // Tested after the move, so the final tick places the slots at the full distance before the
    // task ends. An unknown direction moves nothing but still runs for its time.
    if (t >= scroll->time) {
        g_GameState.scrollState = SCROLL_IDLE;
        *state = TASK_END;
    }
    return 1;
}

// ---- commands ------------------------------------------------------------------------------

int32_t sys_PrepareScreen(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return PrepareScreen() == -1 ? 0 : 1; }

int32_t sys_RegistEffectRun(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return ScreenEffectRun() == -1 ? 0 : 1;
}

// 0 tells the script that there is nothing to wait for, since SyncDrawScreen has already finished
// the change in that case.
int32_t sys_SyncDrawScreen(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return SyncDrawScreen(g_ScriptArgs[0]) == -1 ? 0 : 1;
}

int32_t sys_SetTransitionTime(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return SetTransitionTime(g_ScriptArgs[0]);
}

int32_t sys_ScreenModeCommand(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return ScreenModeCommand(g_ScriptArgs[0]);
}

int32_t sys_efxFadeRequest(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return efxFadeRequest(g_ScriptArgs[0], g_ScriptArgs[1]);
}

int32_t sys_efxQuakeRequest(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return efxQuakeRequest(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_efxFlashRequest(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return efxFlashRequest(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_efxScroll(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    // Failure is passed on as -1 here, unlike the scene change commands above, which turn it into
    // 0.
    return efxScroll(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]) == -1 ? -1 : 1;
}

int32_t sys_efxScrollEnd(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return efxScrollEnd(); }
