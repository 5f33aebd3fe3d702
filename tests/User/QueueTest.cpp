// The message queue and the window's life: order of posted and sent messages, WM_QUIT
// through nested loops, activation on the first show, the client area.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Platform/src/user/WindowInternal.h"

namespace {

// Runs real windows whose procedure logs each message in g_seen before the default handling, so a
// test can compare what arrived, and in which order, with what it posted, sent or injected. The
// log is shared by the whole file and creating a window already fills it, so a test that reads it
// clears it first. The queue tests also call Drain after MakeWindow, which keeps creation messages
// out of their counts.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({msg, wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// AdjustWindowRectEx turns the wanted 800 x 600 client area into the outer rectangle. Its left and
// top can become negative, so the size passed on is the difference of the edges, not right and
// bottom.
HWND MakeWindow(DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "QueueTestWindow";
    RegisterClassExA(&wc);
    RECT r{0, 0, 800, 600};
    AdjustWindowRectEx(&r, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, TRUE, 0);
    return CreateWindowExA(0, "QueueTestWindow", "test", style, 10, 10, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

// Both bounds are inclusive, and the log's order is kept.
std::vector<UINT> Messages(UINT from = 0, UINT to = 0xFFFF) {
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (s.message >= from && s.message <= to) out.push_back(s.message);
    return out;
}

// Drains what is there now, dispatching it; returns false on WM_QUIT.
bool Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the WM_QUIT out, so a caller that must pass it on has to
        // post it again. Messages still queued behind it stay there.
        if (m.message == WM_QUIT) return false;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return true;
}

}  // namespace

TEST(Window, AdjustedRectangleGivesTheClientAreaAndTheFirstShowActivates) {
    g_seen.clear();  // nothing that the windows of earlier tests heard
    HWND h = MakeWindow();
    ASSERT_NE(h, nullptr);
    RECT c;
    ASSERT_TRUE(GetClientRect(h, &c));
    EXPECT_EQ(c.right - c.left, 800);
    EXPECT_EQ(c.bottom - c.top, 600);
    ASSERT_NE(plat::SdlWindowOf(h), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(plat::SdlWindowOf(h)) & SDL_WINDOW_OPENGL);
    // Created visible: activated at once, the application first.
    std::vector<UINT> act;
    for (const Seen& s : g_seen)
        if (s.message == WM_ACTIVATEAPP || s.message == WM_ACTIVATE) act.push_back(s.message);
    // Nothing has been pumped since MakeWindow, so both messages must have reached the procedure
    // during creation itself.
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0], UINT(WM_ACTIVATEAPP));
    EXPECT_EQ(act[1], UINT(WM_ACTIVATE));
    EXPECT_EQ(GetForegroundWindow(), h);
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Queue, PostedMessagesKeepTheirOrderAndSendRunsAtOnce) {
    HWND h = MakeWindow();
    Drain();
    g_seen.clear();
    PostMessageA(h, WM_USER + 1, 1, 0);
    PostMessageA(h, WM_USER + 2, 2, 0);
    // The 0 is DefWindowProcA's answer to a message it does not know. The log then holds only
    // WM_USER + 3, as the two posted earlier wait for Drain.
    EXPECT_EQ(SendMessageA(h, WM_USER + 3, 3, 0), 0);
    ASSERT_EQ(Messages(WM_USER, WM_USER + 10), (std::vector<UINT>{WM_USER + 3}));
    Drain();
    EXPECT_EQ(Messages(WM_USER, WM_USER + 10), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
    DestroyWindow(h);
}

TEST(Queue, QuitPostedAgainByANestedLoopReachesTheOuterLoop) {
    HWND h = MakeWindow();
    Drain();
    PostMessageA(h, WM_USER + 1, 0, 0);
    PostQuitMessage(7);
    int nestedQuits = 0, outerQuits = 0;
    // The nested loop: sees WM_QUIT, posts it again and leaves.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            ++nestedQuits;
            EXPECT_EQ(m.wParam, 7u);
            PostQuitMessage(int(m.wParam));
            break;
        }
        DispatchMessageA(&m);
    }
    // The outer loop sees it too, with the same code.
    BOOL r = GetMessageA(&m, nullptr, 0, 0);
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    ++outerQuits;
    EXPECT_EQ(nestedQuits, 1);
    EXPECT_EQ(outerQuits, 1);
    // The quit must be used up by now, or it would end the loop of a later test.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    DestroyWindow(h);
}

TEST(Queue, GetMessageWakesForAMessagePostedFromAnotherThread) {
    HWND h = MakeWindow();
    Drain();
    std::thread t([h] {
        // The delay gives the main thread time to be waiting inside GetMessageA when the post
        // comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageA(h, WM_USER + 9, 42, 0);
    });
    MSG m;
    do {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    } while (m.message != WM_USER + 9);
    EXPECT_EQ(m.wParam, 42u);
    t.join();
    DestroyWindow(h);
}

TEST(Queue, CloseDestroysTheWindowByDefault) {
    HWND h = MakeWindow();
    Drain();
    g_seen.clear();
    plat::test::InjectClose(h);
    Drain();
    EXPECT_FALSE(IsWindow(h));
    std::vector<UINT> got;
    // DefWindowProcA answers WM_CLOSE by destroying the window, which sends WM_DESTROY, hence this
    // order and no DestroyWindow here.
    for (UINT m : Messages())
        if (m == WM_CLOSE || m == WM_DESTROY) got.push_back(m);
    EXPECT_EQ(got, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}
