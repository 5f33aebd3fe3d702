// Screen transitions and effects.
//
// A scene change runs in three steps. PrepareScreen freezes the picture: once the eyes and
// mouths rest it captures the screen without the message window and texts into compositor
// buffer 1, and the frame step stops drawing the layers (g_GameState.screenState 1). The
// script then rebuilds the scene and may request one effect (a fade, a quake or a flash).
// ScreenEffectRun starts it as a per-frame task that draws every frame from the compositor
// buffers with the message window and texts over it (screenState 2); SyncDrawScreen lets the
// script wait for its end (screenState 3). When the effect ends screenState is 0 again and
// the normal drawing resumes. A scroll moves all picture and character slots over time while
// the normal drawing goes on.
//
// Effect times follow the player's effect speeds (ScaleEffectTime); a click or skip mode
// shortens them (IsEffectSkipped). Text event scripts drive the same operations: each that
// answers a task id may be waited on with CTaskList::Wait.
//
//   PrepareScreen()              -> task id (wait for it), or -1 when a change runs already
//   efxFadeRequest(style, ms)    fade: 0 in from black, 1 out to black, 2 in from white,
//                                3 out to white, 4 cross fade
//   efxQuakeRequest(mode, amplitude, ms)     mode 0 horizontal, 1 vertical, 2 random
//   efxFlashRequest(colour, count, period)   colour 0 white, 1 red
//   ScreenEffectRun()            -> task id (wait for it), or -1; a cross fade of
//                                g_GameState.transitionTime when nothing was requested
//   SyncDrawScreen(param)        -> task id (wait for it), or -1 when the effect is over
//   efxScroll(direction, distance, ms) -> task id, or -1; efxScrollEnd() ends it at once
#pragma once

#include <cstdint>

#include "Src/layer.h"

class CGraphic;
class CScriptEngine;
struct ScriptVm;

// g_GameState.screenState.
enum ScreenState : int32_t {
    SCREEN_IDLE = 0,      // the frame step updates and presents the layers
    SCREEN_CAPTURED = 1,  // the picture stands still; an effect may be requested
    SCREEN_EFFECT = 2,    // an effect task draws the screen
    SCREEN_SYNC = 3,      // the effect task draws and the script waits for its end
};

// g_GameState.pendingEffect[0].
enum EffectType : int32_t {
    EFFECT_NONE = 0,
    EFFECT_FADE = 1,
    EFFECT_QUAKE = 2,
    EFFECT_FLASH = 3,
};

enum FadeStyle : int32_t {
    FADE_IN_BLACK = 0,
    FADE_OUT_BLACK = 1,
    FADE_IN_WHITE = 2,
    FADE_OUT_WHITE = 3,
    FADE_CROSS = 4,
};

// g_GameState.scrollState.
enum ScrollState : int32_t {
    SCROLL_IDLE = 0,
    SCROLL_RUNNING = 1,
    SCROLL_END_NOW = 2,
};

// The quake moves the picture once per step of this many milliseconds.
inline constexpr uint32_t QUAKE_STEP_MS = 75;

// ---- the scene change ----------------------------------------------------------------------

// Sets the transition time back to 750 ms (always), then, when the screen is idle, registers
// the capture task, stops blinks and mouths, clears the script's run flag and sets
// g_GameState.screenChanging. The task id, or -1.
int PrepareScreen();
// Command 0x41: in the captured state starts the requested effect (a cross fade when none
// was requested). The task id, or -1; a start that fails leaves the screen idle again.
int ScreenEffectRun();
// Starts the effect of g_GameState.pendingEffect as a task: its id, or -1.
int RegistEffectRun();
// Stores param; while an effect runs, registers the wait for its end and clears the run
// flag (the task id). Otherwise resumes the characters' animations, clears
// g_GameState.screenChanging and answers -1.
int SyncDrawScreen(int param);
// g_GameState.transitionTime = ms, or 750 for -1. Answers 1.
int SetTransitionTime(int ms);
// -1: g_ScriptArgs[0] = 1 in full screen, else 0. 0 (window) or 1 (full screen): switches
// the screen mode through the main window when it differs. Answers 1.
int ScreenModeCommand(int value);

// Effect requests: taken only while the screen is captured and nothing is requested yet.
// Answer 1.
int efxFadeRequest(int style, int time);
int efxQuakeRequest(int mode, int amplitude, int time);
int efxFlashRequest(int colour, int count, int period);

// Moves every picture and character slot by distance pixels (direction 0 up, 1 down, 2 left,
// 3 right) over time ms, not scaled; the task id, or -1. g_GameState.scrollBase holds the end
// positions while it runs.
int efxScroll(int direction, int distance, int time);
// Makes a running scroll jump to its end on its next tick. Answers 1.
int efxScrollEnd();

// ---- drawing -------------------------------------------------------------------------------

// Composes layers 1, 2 and 5 (all five with g_GameState.captureAllLayers) into compositor
// buffer index, with the particles off.
void CaptureScreen(int index);
// Draws the message window and the texts (layers 3 and 4) over the effect picture: into the
// target surface in 2D, onto the device's render target in 3D (target unused).
void DrawOverlayLayers(CGraphic* target);
// 2D: copies compositor buffer 0 whole onto the display's off-screen surface. 3D: nothing.
void BlitBufferToScreen();
// Blinks on, and the mouths of the shown message's speakers while its voice still plays.
void ResumeCharacterAnims();
// Puts the compositor's bottom layer where g_GameState.screenFillMode says a fade left it:
// layer 3 after a fade out (fill mode 1 or 2), else layer 1. A game reset or load that
// replaces the game state calls it, so that a screen faded out before does not hide the
// pictures and characters of the new one.
void RestoreFadeLayers();

// ---- time ----------------------------------------------------------------------------------

// An effect time by the effect speed in force (0 in skip mode; AutoEffectSpeed in auto
// mode, else NormalEffectSpeed): speed 0: 0; 1: ms / 2; 2: ms; 3: ms * 1.5; 4: ms * 2;
// any other speed: 0.
uint32_t ScaleEffectTime(uint32_t ms);
// 1 when this frame's effect step goes to the end: a latched left click, skip mode, or an
// effect speed of 0 for the mode in force.
int IsEffectSkipped();
// min(full, full * t / total) with the 32-bit product divided without sign; full when total
// is 0. A negative full therefore gives full from t = 0 on.
int32_t ScaleByProgress(int32_t full, uint32_t t, uint32_t total);

// ---- tasks ---------------------------------------------------------------------------------

int32_t PrepareScreenProc(int32_t id, int32_t* state, void* data);
int32_t EffectFadeProc(int32_t id, int32_t* state, void* data);
int32_t EffectQuakeProc(int32_t id, int32_t* state, void* data);
int32_t EffectFlashProc(int32_t id, int32_t* state, void* data);
int32_t SyncDrawScreenProc(int32_t id, int32_t* state, void* data);
int32_t EffectScrollProc(int32_t id, int32_t* state, void* data);

// The program-wide direction phase of the quake (1 at start, kept from one quake to the
// next); tests set it.
extern int32_t g_QuakePhase;

// ---- the particles' share ------------------------------------------------------------------

// The modes of the two particle emitters: a capture sets both to 0 (off) and restores them,
// so that no particle shows in a captured picture. The particle module hands in its two mode
// fields (null for none).
void SetCaptureParticleModes(int32_t* backMode, int32_t* frontMode);
// The particle render functions installed on layer 2 (pre and post), kept here too: in 3D
// the effects draw them under the message window, since layer 2 is not drawn during an
// effect. The particle module stores and clears them with layer 2's callbacks.
extern LayerCallback g_EffectPreRender;
extern LayerCallback g_EffectPostRender;

// ---- commands ------------------------------------------------------------------------------

int32_t sys_PrepareScreen(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_RegistEffectRun(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SyncDrawScreen(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SetTransitionTime(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_ScreenModeCommand(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_efxFadeRequest(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_efxQuakeRequest(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_efxFlashRequest(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_efxScroll(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_efxScrollEnd(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
