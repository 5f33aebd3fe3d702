// Shared by the movie tests: movies written into a temporary folder, an owner window that
// counts the graph's notifications, message pumping with a generous real-time limit (the
// graph runs on its own thread), and the colour the window shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DisplayHooks.h"
#include "Platform/MovieHooks.h"
#include "Platform/Win32.h"
#include "support/TempDir.h"

namespace moviefixture {

inline constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A movie of solid-colour pictures (and a tone) below the current folder, e.g. "Movie/op.mpg".
inline void WriteMovie(const std::filesystem::path& rel, const std::vector<uint32_t>& frames, int audioMs = 0,
                       int width = 160, int height = 120) {
    std::filesystem::create_directories(std::filesystem::absolute(rel).parent_path());
    plat::test::TestMovie m;
    m.frames = frames;
    m.audioMs = audioMs;
    m.width = width;
    m.height = height;
    ASSERT_TRUE(plat::test::WriteTestMovie(std::filesystem::absolute(rel).string(), m)) << rel;
}

inline int g_notifications = 0;
inline LPARAM g_lastNotifyData = 0;

inline LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 1) {
        ++g_notifications;
        g_lastNotifyData = lParam;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A plain top-level window with an 800 x 600 client area.
inline HWND MakeOwner(WNDPROC proc = OwnerProc) {
    g_notifications = 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "MovieOwner";
    RegisterClassExA(&wc);
    RECT r{0, 0, 800, 600};
    AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
    return CreateWindowExA(0, "MovieOwner", "movie", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

inline void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        DispatchMessageA(&m);
    }
}

// Pumps until the condition holds; false after five seconds of real time (a failure: the
// graph's thread answers within milliseconds).
inline bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    return done();
}

// The colour shown at a client point of the window, 0x00RRGGBB; ~0u when nothing is shown.
inline uint32_t ShownAt(HWND window, int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!plat::ReadPresentedFrame(window, &px, &w, &h) || x >= w || y >= h) return ~0u;
    return px[size_t(y) * w + x] & 0xFFFFFF;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance = 16) {
    if (a == ~0u) return false;
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

// Whether 16-bit PCM holds more than a whisper.
inline bool HasSound(const std::vector<uint8_t>& pcm) {
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        if (std::abs(int16_t(uint16_t(pcm[i] | (pcm[i + 1] << 8)))) > 1000) return true;
    return false;
}

}  // namespace moviefixture
