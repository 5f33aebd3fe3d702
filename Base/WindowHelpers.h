// The helpers bound to windows and the desktop: bringing the running instance to the front,
// the input-method switch, centring on the desktop, the desktop's metrics.
#pragma once

#include "Platform/Win32.h"

// Finds the top-level window of that class and title (also in another running instance),
// restores it when minimised and brings its last active popup (or itself) to the front.
void ActivatePrevInstance(const char* className, const char* title);
// on 0 detaches the window's input context and keeps it (unless one is kept already);
// on 1 attaches the kept context again and forgets it.
void SetImeMode(HWND window, int on);
// Moves the rectangle to the centre of the desktop, keeping its size.
void CenterRect(RECT* rect);
void GetScreenWidth(int* out);
void GetScreenHeight(int* out);
void GetScreenBpp(int* out);
