// The box the layer draws when the desktop shows none, and requests from another instance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Platform/src/user/Remote.h"

namespace {

HWND MakeWindow(const char* cls, const char* title) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = cls;
    RegisterClassExA(&wc);
    return CreateWindowExA(0, cls, title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 620, nullptr,
                           nullptr, nullptr, nullptr);
}

}  // namespace

TEST(DrawnBox, KeysAnswerIt) {
    HWND h = MakeWindow("BoxHost", "box");
    ASSERT_NE(h, nullptr);
    // The default button answers Enter.
    plat::test::InjectKey(h, VK_RETURN, true);
    EXPECT_EQ(MessageBoxA(h, "question", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // The arrow moves the focus to Yes.
    plat::test::InjectKey(h, VK_LEFT, true);
    plat::test::InjectKey(h, VK_RETURN, true);
    EXPECT_EQ(MessageBoxA(h, "question", "caption", MB_YESNO | MB_DEFBUTTON2), IDYES);
    // Esc cannot dismiss a Yes/No question; the N key answers it.
    plat::test::InjectKey(h, VK_ESCAPE, true);
    plat::test::InjectKey(h, 'N', true);
    EXPECT_EQ(MessageBoxA(h, "question", "caption", MB_YESNO), IDNO);
    // Esc is the OK of a lone OK box; a box without an owner uses the game window.
    plat::test::InjectKey(h, VK_ESCAPE, true);
    EXPECT_EQ(MessageBoxA(nullptr, "line one\nline two", "caption", MB_OK | MB_ICONERROR), IDOK);
    DestroyWindow(h);
}

TEST(DrawnBox, WithoutAnyWindowItShowsInAWindowOfItsOwn) {
    plat::test::InjectKey(nullptr, VK_RETURN, true);
    EXPECT_EQ(MessageBoxA(nullptr, "before the window", "caption", MB_OKCANCEL), IDOK);
}

TEST(OtherInstance, ComesForwardRestoredWhenAsked) {
    HWND h = MakeWindow("InstanceTestClass", "instance title");
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(h));
    std::atomic<bool> done{false};
    std::atomic<int> wasIconic{-1};
    // The second instance's side, as ActivatePrevInstance asks through a proxy handle.
    std::thread other([&] {
        HWND proxy = plat::user::FindRemoteWindow("instancetestclass", "instance title");
        if (proxy) {
            wasIconic = IsIconic(proxy) ? 1 : 0;
            ShowWindow(proxy, SW_RESTORE);
            SetForegroundWindow(GetLastActivePopup(proxy));
        }
        done = true;
    });
    MSG m;
    while (!done) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    other.join();
    EXPECT_EQ(wasIconic, 1);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_EQ(plat::user::FindRemoteWindow("InstanceTestClass", "another title"), nullptr);
    DestroyWindow(h);
}
