// The main window's procedure: the player's mouse, wheel and keys become latched input or
// direct actions (skip and auto mode off, the popup, the message log, hiding the message
// window, ending a movie), the menu commands are carried out, the screen switches between
// window and full screen, and a save is loaded on request. All on the user-interface
// thread, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/MoviePlayer.h"
#include "Platform/Win32.h"

// WM_USER+3: load a save; wParam the folder path (a string), lParam the slot 0-19.
#define WM_LOADSAVE (WM_USER + 3)
// WM_APP+1 (WM_MOVIEEVENT, Base/MoviePlayer.h): the movie player's notifications.

// The save slots of one folder.
inline constexpr int SAVE_SLOT_COUNT = 20;
// For this long after the window's creation and after each screen-mode switch, close
// requests and the version, settings-program and return-to-title commands are ignored and
// the window paints black.
inline constexpr DWORD QUIET_PERIOD_MS = 1000;

extern DWORD g_ModeTick;           // GetTickCount at creation and after each switch
extern int32_t g_ScreenSwitching;  // 1 while a screen-mode switch runs
extern int32_t g_WheelRequest;     // the list screens' scroll request, read and cleared by them

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT OnLButtonDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRButtonDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnMouseWheel(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnKeyDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnKeyUp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnActivate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 0 when the display cannot be restored.
LRESULT OnActivateApp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 1 on success, 0 on failure.
int SwitchScreenMode(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Resets the game and starts the entry script again: 1 on success, 0 on failure.
int ReturnToTitle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A return to the title chosen while a script step runs (inside a command's nested wait)
// cannot close the engine under the running code: it is recorded, the nested waits end, and
// the frame step carries it out here once the step has returned. Does nothing while a step
// runs or nothing is recorded; a failed return ends the program as the menu command does.
void RunPendingReturnToTitle();
bool IsReturnToTitlePending();
// A save-game load requested while a script step runs is kept the same way and carried out
// here once the step has returned (the nested waits end first).
void RunPendingLoad();
bool IsLoadPending();

// Enables or greys the first popup's first item (the return to the title), by position.
void SetTitleMenuItem(bool enabled);

// "<folder>\save<NN>.dat" for a slot of 0-19: 1, or 0 (out emptied) for another slot, a
// null folder or a path that does not fit.
int FormatSavePath(char* out, size_t size, const char* folder, long slot);
