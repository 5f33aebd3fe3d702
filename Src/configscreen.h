// The config screen (window 105): the player's CONFIG settings while the game runs: text and
// effect speeds for normal and auto mode, the auto-mode page delay, the colour of text read
// before with a live sample, the three volumes (heard at once) and three switches. A system
// screen (see systemscreen.h); closing always applies, there is no cancel.
#pragma once

#include <cstdint>

#define WINDOW_CONFIG 105
#define CONFIG_CLOSE 1145

class CSprite;
class CScriptEngine;
struct ScriptVm;

// Ten volume steps; the last is 127, not 126.
inline constexpr int VOLUME_STEP_COUNT = 10;
extern const int32_t VOLUME_STEPS[VOLUME_STEP_COUNT];

// Volume kinds of ApplyConfigVolume.
#define CONFIG_VOLUME_VOICE 1
#define CONFIG_VOLUME_BGM 2
#define CONFIG_VOLUME_SE 3

// The colour sample ("あ" and "Ａ" in the chosen colour) at (141, 323) on layer 5, and the
// colour it showed when the screen opened.
extern CSprite* g_ConfigSampleSprite;
extern int32_t g_ConfigOpenColor;
// Takes the sample off layer 5 and deletes it, when there is one.
void DeleteConfigColorSample();

// 1 opened (or a screen change is prepared), 0 failed with nothing left open.
int winConfigInitialize();
int32_t winConfigTask(int32_t id, int32_t* state, void* data);
void winConfigClose();
// Sliders and switches into g_Config (values whose element the window lacks stay).
void ApplyConfigWindow();
// Shows the first button selected and the second normal, unless the first is selected.
void SelectConfigSwitch(int onId, int offId);
// The master of that kind from its slider, handed to the sound that is not fading.
void ApplyConfigVolume(int kind);
// Draws the sample in the colour of sliders 108 to 110: red | green << 8 | blue << 16.
int32_t DrawConfigColorSample();

// The command 0x26: the config screen from the script.
int OpenConfigWindow();
int32_t sys_OpenConfigWindow(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
