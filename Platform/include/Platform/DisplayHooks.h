// Hooks of the display areas (d3d8, ddraw) that only tests use: bare windows without a
// window procedure, read-back of the shown picture, forced device loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/WinTypes.h"

struct IDirect3DDevice8;

namespace plat {

// ---- for tests ------------------------------------------------------------------------------
// A HWND with a hidden OpenGL-capable SDL window of that client size behind it and no window
// procedure, so the display devices can be tested without the window system. Initialises
// SDL video when needed.
HWND CreateBareDisplayWindow(int width, int height);
void DestroyBareDisplayWindow(HWND window);

// The picture last shown in the window's client area, in logical client coordinates,
// 0xAARRGGBB top-down (alpha 0xFF). False when nothing was shown.
bool ReadPresentedFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);

// While on, every picture shown in a window is also kept as the whole window showed it (the
// picture, scaled and letterboxed, with the window area's menu row and boxes over it), in
// the window's pixels, 0xAARRGGBB top-down.
void SetComposedWindowCapture(bool on);
bool ReadComposedWindow(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);

// Forces the device into a state as a lost full-screen device goes through: Lost (nothing
// can be reset yet), NotReset (Reset may now succeed) or Operational.
enum class D3D8DeviceState { Operational, Lost, NotReset };
void D3D8ForceDeviceState(IDirect3DDevice8* device, D3D8DeviceState state);

// Surface memory above this many bytes in one piece is refused as if the system had no more
// (0, the default: no limit), so that a test can see a failed allocation end as a failed
// call.
void D3D8SetAllocationLimit(size_t bytes);

// Another machine's video memory for every device, in bytes (0: the default 256 MB); textures
// count against it and the device reports what is left.
void D3D8SetVideoMemory(int64_t bytes);
// While set, a device cannot be created, as on a machine without 3D hardware.
void D3D8SetDeviceCreationFails(bool fail);

}  // namespace plat
