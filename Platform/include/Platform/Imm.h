// The input-method switch of a window (user area). A window starts with its own input
// context; while one is associated the desktop's text input (and its input method) is on,
// without one it is off and the window gets plain key presses only.
#pragma once

#include "Platform/WinTypes.h"

// Associates the context (null: none) with the window; returns the previous one.
HIMC ImmAssociateContext(HWND hwnd, HIMC context);
