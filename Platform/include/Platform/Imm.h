// The input-method switch of a window (user area). A window starts with its own input
// context associated. The desktop's text input (and its input method) starts off, as the
// system reads key presses only; associating a context turns it on, detaching turns it off.
#pragma once

#include "Platform/WinTypes.h"

// Associates the context (null: none) with the window; returns the previous one.
HIMC ImmAssociateContext(HWND hwnd, HIMC context);
