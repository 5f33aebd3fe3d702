// What the other platform areas (the Direct3D and DirectDraw devices, the browser host)
// need from the user area's windows. Not part of the system's interface.
//
// A top-level window is one SDL window, created with SDL_WINDOW_OPENGL so that a GL context
// can be made on it at any time. Its pixels, top to bottom: the menu row (MenuRowHeight
// rows, 0 when the window has none), then the client area. The layer draws the menu row,
// an open menu and its own message boxes (the "overlay"); whoever presents the window
// composes the overlay over its picture:
//
//   - Until a presenter is registered, the layer presents the window itself through the
//     SDL window surface: the client area shows what window DCs drew (WM_PAINT).
//   - A device that draws into the window (GL or its own surface) registers a presenter.
//     From then on the layer never touches the window surface; it calls the presenter
//     whenever the overlay changed (a menu opened, a box drawn) or the window needs to be
//     shown again, and the presenter draws its last frame plus DrawOverlay and shows it.
//
// Full screen: the device changes the window (style WS_POPUP, SDL full screen or a
// desktop-sized window) and tells the layer where the 800 x 600 client area lies inside the
// window's pixels (SetClientPlacement), so that mouse positions map to client coordinates
// and the menu row can be drawn over the client area's top when shown.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "Platform/WinTypes.h"

namespace plat {

// The SDL window behind a top-level window; null for a child, a foreign or a dead window.
SDL_Window* SdlWindowOf(HWND hwnd);
// The top-level window behind an SDL window id, or null.
HWND WindowOfSdl(uint32_t sdlWindowId);

// The window's layout in its SDL window's pixels (not the desktop's: the window manager's
// frame is outside).
struct WindowLayout {
    int pixelWidth, pixelHeight;  // the SDL window's size in pixels
    int menuRow;                  // rows of the menu row at the top (0 when none)
    // Where the client area lies and how large it is drawn (a scaled full-screen picture
    // may be larger or smaller than the client size).
    int clientX, clientY, clientDrawWidth, clientDrawHeight;
    int clientWidth, clientHeight;  // the client size the window procedure sees
};
WindowLayout GetWindowLayout(HWND hwnd);

// Places the client area inside the window's pixels, scaled to drawWidth x drawHeight
// (letterboxing in full screen). Mouse positions are mapped back to client coordinates;
// positions outside the picture are clamped to its edge. menuOverClient: the menu row, when
// the window has a menu, is drawn over the top of the picture instead of above it.
// Calling it with placement null returns to the layer's own layout.
struct ClientPlacement {
    int x, y, drawWidth, drawHeight;
    bool menuOverClient;
};
void SetClientPlacement(HWND hwnd, const ClientPlacement* placement);

// The presenter: called on the user-interface thread when the window must be shown again.
// ctx is handed back. Null removes it (the layer then presents itself again).
using PresentFn = void (*)(HWND hwnd, void* ctx);
void SetPresenter(HWND hwnd, PresentFn fn, void* ctx);

// Draws the overlay (menu row, open menu, the layer's message box) into an ARGB buffer of
// the window's pixel size (0xAARRGGBB, top row first, pitch in bytes). Pixels where the
// overlay has nothing are left untouched. Returns false when there is nothing to draw.
bool DrawOverlay(HWND hwnd, uint32_t* argb, int pitch, int width, int height);
// Counts up whenever the overlay's picture changed.
uint32_t OverlayGeneration(HWND hwnd);

// The pixels a window DC of this window draws into: the client area, 32-bit 0xAARRGGBB,
// client size. Valid until the window is destroyed or resized. Null for a child window.
uint32_t* ClientPixels(HWND hwnd, int* pitch, int* width, int* height);
// Tells the layer that the client pixels changed (it presents them when no presenter runs).
void ClientPixelsChanged(HWND hwnd, const RECT& rect);

// Work of another area that must run between messages on the user-interface thread (the
// browser's web view): called at every message retrieval, and while one is set a waiting
// GetMessageA wakes at least every 10 ms to call it. Null removes it.
using PumpFn = void (*)();
void SetPumpHook(PumpFn fn);

}  // namespace plat
