// The popup menu (window 102), from which the player hides the message window, opens the
// save, load or config screen; and the hidden message window, which takes the message window
// and everything above the characters off the screen until the next click. Both are system
// screens (see systemscreen.h).
#pragma once

#include <cstdint>

#include "Platform/WinTypes.h"

#define WINDOW_POPUP 102
// The popup's buttons.
#define POPUP_HIDE 1105
#define POPUP_SAVE 1106
#define POPUP_LOAD 1107
#define POPUP_CONFIG 1108

// Opens the popup at the position (its top-left), or at the cursor kept inside the screen
// when there is none. 1 opened (or a screen change is prepared), 0 failed.
int PopupInitialize(const POINT* position);
int32_t PopupTask(int32_t id, int32_t* state, void* data);
void PopupClose();
// Moves the popup to the cursor, pushed back inside the 800 x 600 screen.
void PlacePopupAtCursor();

// Hides the message window and everything above the characters: 1 (also while a screen
// change is prepared), 0 when the task cannot be registered.
int NoWindowInitialize();
int32_t NoWindowTask(int32_t id, int32_t* state, void* data);
void NoWindowClose();
