// Start-up and shutdown of the game's global objects: AppInitialize builds them in a fixed
// order once the main window exists; CleanupApp destroys them in a fixed order, each step
// logged to REPORT.log, when the window is destroyed and after a failed start.
#pragma once

#include "Platform/Win32.h"

class CArchive;

extern HMENU g_hMenu;            // menu resource 102, the window's menu bar
extern CArchive* g_GrpArchive;  // "./Data/GRP.ARC"
extern CArchive* g_SndArchive;  // "./Data/SND.ARC"; finds nothing when it did not open

// 1 when the game can run; 0 after a failure that it has already shown. Objects made before
// the failure stay alive for CleanupApp.
int AppInitialize();
// Saves the settings and destroys the global objects. Runs any number of times: every step
// skips what is gone already and clears each pointer it frees.
void CleanupApp();

// Makes g_Display: 2D emulation for a drawMode other than 0, else Direct3D; 800 x 600 at
// the desktop's colour depth, in full screen for a screenMode other than 0. 1 with g_Display
// set, or 0 with g_Display null.
int CreateDisplay(HWND window, HINSTANCE instance, HMENU menu, int drawMode, int screenMode);

// A message of the start-up, the shutdown and the window's commands, with the window title
// as caption: over the display once it exists (so that it shows over full screen), else a
// plain box owned by the main window. Returns the box's answer.
int AppMessageBox(const char* text, UINT type);
