// The scenario's control commands: waits for a time, a click, a choice or a button of a
// script window, switching skip and auto mode off, and the script's own UI windows (open,
// add a button, show, close). Each wait is a task on g_TaskList that clears the engine's run
// flag and sets it again when the wait ends.
#pragma once

#include <cstdint>

#include "Base/Timing.h"

class CScriptEngine;
struct ScriptVm;

// Windows 1901 to 1926 are the gallery's; 1921 to 1926 play music.
#define GALLERY_WINDOW_FIRST 1901
#define GALLERY_WINDOW_LAST 1926
#define MUSIC_WINDOW_FIRST 1921
#define MUSIC_WINDOW_LAST 1926
// The answer of a window wait closed with the right button.
#define INPUT_CANCELLED 0x7FFF
// The id of Input that asks for a choice list.
#define INPUT_CHOICE 100

// Started by TimerStart; execWait waits for its time.
extern CStopwatch g_WaitStopwatch;
// Set while a gallery window is open: the window wait then ignores Up and Down.
extern int32_t g_GalleryWindowOpen;
// Set while a music window's wait also ends when the music stops.
extern int32_t g_MusicWatch;

// The command bodies.
int TimerStart();                         // 1, or 0 when a wait is active
int execWait(uint32_t ms, int click);     // the task id, or -1
int Click();                              // the task id, or -1
int SkipAutoOff();                        // 1
int OpenObjectWindow(int id, int x, int y);                // 1 or 0
int OpenObjectWindowByName(const char* path, int x, int y);  // the window id, or -1
int CloseObjectWindow(int id);                             // 1 or 0
int AddWindowButton(int windowId, int buttonId, int x, int y, const char* image);  // 1 or 0
int ShowObjectWindow(int id, int on);                      // 1
// The choice list (id INPUT_CHOICE) of count strings, or a wait for a button of window id;
// the task id, or -1.
int InputChoice(const char* const* strings, int count);
int InputWindow(int id);
// The browser window on a page of the Html folder (kind 0) or a web address: 1.
int OpenWebPage(int kind, const char* text);

int32_t execWaitTask(int32_t id, int32_t* state, void* data);
int32_t ClickTask(int32_t id, int32_t* state, void* data);
int32_t InputSelectTask(int32_t id, int32_t* state, void* data);
int32_t InputWindowTask(int32_t id, int32_t* state, void* data);

// The commands 0x01 to 0x03, 0x14, 0x20 to 0x24 and 0x27.
int32_t sys_TimerStart(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_execWait(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_Click(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SkipAutoOff(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_OpenObjectWindow(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CloseObjectWindow(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_Input(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_AddWindowButton(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_ShowObjectWindow(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_OpenObjectWindowByName(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_OpenWebPage(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
