// A plain 800x600 game window for tests that need the desktop's cursor or keyboard state:
// input is injected as desktop events and taken by Pump.
#pragma once

#include "Platform/TestUser.h"
#include "Platform/Win32.h"

class TestWindow {
public:
    TestWindow() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "MessageTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // The result is not checked: a second TestWindow in the same process finds the class name
        // already registered, and CreateWindowExA below works with that registration.
        RegisterClassExA(&wc);
        RECT r{0, 0, 800, 600};
        // Grows the 800x600 client rectangle by the caption and borders. Left and top can turn
        // negative, so the outer size below is taken as differences.
        AdjustWindowRectEx(&r, WS_CAPTION | WS_SYSMENU, FALSE, 0);
        hwnd = CreateWindowExA(0, "MessageTestWindow", "test", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0,
                               0, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        Pump();
    }
    ~TestWindow() {
        // A test may have destroyed the window already.
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        Pump();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void Pump() {
        MSG m;
        // The null window filter takes messages for the whole thread, so what DestroyWindow leaves
        // behind is drained too.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    void MoveTo(int x, int y) {
        plat::test::InjectMove(hwnd, x, y);
        Pump();
    }
    void Key(int vk, bool down) {
        plat::test::InjectKey(hwnd, vk, down);
        Pump();
    }

    HWND hwnd = nullptr;
};
