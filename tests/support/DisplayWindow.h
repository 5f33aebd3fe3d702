// A real top-level window of the window area, 800 x 600 client area with a menu bar, whose
// procedure forwards the display messages to g_Display, for tests of the display devices.
#pragma once

#include <cstdint>
#include <vector>

#include "Draw/Display.h"
#include "Platform/DisplayHooks.h"
#include "Platform/Resource.h"
#include "Platform/Win32.h"

inline LRESULT CALLBACK DisplayTestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_Display) {
        switch (msg) {
        case WM_PAINT:  // as the game's procedure: paint, then validate the whole window
            g_Display->OnPaint(wParam, lParam);
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_MOVE: g_Display->OnMove(wParam, lParam); return 0;
        case WM_MOUSEMOVE: g_Display->OnMouseMove(wParam, lParam); return 0;
        default: break;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline HWND MakeDisplayWindow(HMENU* menu) {
    static const plat::MenuItemResource items[] = {
        {0, MF_POPUP, "File", 0},
        {1, MF_STRING, "Quit", 40001},
    };
    static const plat::MenuResource menus[] = {{101, items, 2}};
    static const plat::ModuleResources res{nullptr, 0, menus, 1, nullptr, 0, nullptr, 0, nullptr, 0};
    plat::SetModuleResources(&res);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DisplayTestProc;
    wc.lpszClassName = "DisplayTestWindow";
    RegisterClassExA(&wc);
    *menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(101));
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT r{0, 0, 800, 600};
    AdjustWindowRect(&r, style, TRUE);
    return CreateWindowExA(0, "DisplayTestWindow", "display", style, 0, 0, r.right - r.left,
                           r.bottom - r.top, nullptr, *menu, nullptr, nullptr);
}

// A display device of the given kind on a display window, 800 x 600 at the desktop's depth;
// it is g_Display while it lives.
template <class Display>
struct TestDisplay {
    HMENU menu = nullptr;
    HWND window = nullptr;
    Display* display = nullptr;

    // The window and the device (of a kind derived from Display where it is named), initialised
    // but in neither screen mode yet.
    template <class Device = Display>
    bool Open() {
        window = MakeDisplayWindow(&menu);
        if (!window) return false;
        display = new Device;
        g_Display = display;
        display->SetMode(800, 600, DesktopBitsPerPixel());
        return display->Initialize(window, nullptr, menu);
    }
    bool Create(bool fullScreen) {
        return Open() && (fullScreen ? display->InitFullScreenMode() : display->InitWindowMode());
    }
    ~TestDisplay() {
        g_Display = nullptr;
        delete display;
        if (window) DestroyWindow(window);
    }
    // The last presented frame.
    std::vector<uint32_t> Frame() {
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        plat::ReadPresentedFrame(window, &f, &w, &h);
        return f;
    }
};
