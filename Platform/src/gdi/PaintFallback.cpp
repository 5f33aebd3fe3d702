// Stand-ins for the painting functions until the gdi area's own land: a display device can
// paint nothing black and reads the desktop's depth from SDL. Each is weak, so the gdi
// area's definitions replace them without a change here.
#include <SDL.h>

#include "Platform/WinGdi.h"

namespace {
int g_icTag;
}

__attribute__((weak)) HGDIOBJ GetStockObject(int) { return nullptr; }
__attribute__((weak)) int FillRect(HDC, const RECT*, HBRUSH) { return 0; }
__attribute__((weak)) HDC CreateICA(LPCSTR, LPCSTR, LPCSTR, const void*) { return reinterpret_cast<HDC>(&g_icTag); }
__attribute__((weak)) int GetDeviceCaps(HDC, int index) {
    if (index != BITSPIXEL) return 0;
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return 32;
    const int b = int(SDL_BITSPERPIXEL(m.format));
    return b == 24 && SDL_BYTESPERPIXEL(m.format) == 4 ? 32 : b;
}

// Window device contexts: none yet, so nothing is painted through them.
#include "Platform/WinUser.h"

__attribute__((weak)) HDC BeginPaint(HWND, LPPAINTSTRUCT paint) {
    if (paint) *paint = PAINTSTRUCT{};
    return nullptr;
}
__attribute__((weak)) BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
__attribute__((weak)) HDC GetDC(HWND) { return nullptr; }
__attribute__((weak)) int ReleaseDC(HWND, HDC) { return 0; }
