// Hooks of the display areas (d3d8, ddraw): how they find the SDL window behind a HWND,
// how the window area paints its own parts (menu bar, boxes) over a presented picture and
// maps the mouse back from a scaled full-screen picture, and what only tests use: bare
// windows without a window procedure, read-back of the shown picture, forced device loss.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/WinTypes.h"

struct IDirect3DDevice8;

namespace plat {

// Where a HWND's client area lies: the SDL window (an SDL_Window*, kept opaque here) and
// the client rectangle in the window's drawable pixels.
struct NativeWindowInfo {
    void* sdlWindow;
    RECT client;
};
using NativeWindowResolver = bool (*)(HWND window, NativeWindowInfo* out);

// The window area registers its resolver once; bare windows below resolve without it.
void SetNativeWindowResolver(NativeWindowResolver resolver);

// An opaque picture that the window area wants shown over the client area, in logical
// client coordinates (those of the back buffer or primary surface): pixels 0xAARRGGBB,
// top-down, width x height, placed at (x, y). Return false when there is nothing to paint.
struct WindowOverlay {
    const uint32_t* pixels;
    int width;
    int height;
    int x;
    int y;
};
using WindowOverlayPainter = bool (*)(HWND window, std::vector<WindowOverlay>* out);
void SetWindowOverlayPainter(WindowOverlayPainter painter);

// Shows the window's last picture again (with the overlays), e.g. after the window area
// changed its menu bar or a box over a full-screen picture. False without a picture.
bool RepaintPresentedWindow(HWND window);

// Maps a point in the SDL window's pixels to logical client coordinates of the shown
// picture (which is scaled and letterboxed in full screen). False when the window shows no
// picture of the display areas; the point is then left as it was.
bool MapWindowPointToClient(HWND window, int* x, int* y);

// ---- for tests ------------------------------------------------------------------------------
// A HWND with a hidden OpenGL-capable SDL window of that client size behind it and no window
// procedure, so the display devices can be tested without the window system. Initialises
// SDL video when needed.
HWND CreateBareDisplayWindow(int width, int height);
void DestroyBareDisplayWindow(HWND window);

// The picture last shown in the window's client area, in logical client coordinates,
// 0xAARRGGBB top-down (alpha 0xFF). False when nothing was shown.
bool ReadPresentedFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);

// Forces the device into a state as a lost full-screen device goes through: Lost (nothing
// can be reset yet), NotReset (Reset may now succeed) or Operational.
enum class D3D8DeviceState { Operational, Lost, NotReset };
void D3D8ForceDeviceState(IDirect3DDevice8* device, D3D8DeviceState state);

}  // namespace plat
