// Child windows: their pixels over the top-level window's picture, presses that reach them,
// their painting, and the layer's push button.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Platform/src/user/WindowInternal.h"

namespace {

struct Commands {
    std::vector<WPARAM> wParams;
    std::vector<LPARAM> lParams;
};
Commands g_commands;
int g_paints = 0;
// Presses and releases as each window got them: the window and the point.
struct Press {
    HWND hwnd;
    UINT message;
    int x, y;
};
std::vector<Press> g_presses;

LRESULT CALLBACK TopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        g_presses.push_back({hwnd, message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return TopProc(hwnd, message, wParam, lParam);
    case WM_COMMAND:
        g_commands.wParams.push_back(wParam);
        g_commands.lParams.push_back(lParam);
        return 0;
    case WM_PAINT: {
        ++g_paints;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        EXPECT_NE(dc, nullptr);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all{0, 0, 800, 35};
        FillRect(dc, &all, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

class ChildWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_commands = {};
        g_paints = 0;
        g_presses.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TopProc;
        wc.lpszClassName = "ChildTestTop";
        RegisterClassExA(&wc);
        wc.lpfnWndProc = BarProc;
        wc.lpszClassName = "ChildTestBar";
        RegisterClassExA(&wc);
        top_ = CreateWindowExA(0, "ChildTestTop", "top", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 620, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(top_, nullptr);
        bar_ = CreateWindowExA(0, "ChildTestBar", "bar", WS_CHILD | WS_VISIBLE, 0, 565, 800, 35, top_,
                               reinterpret_cast<HMENU>(1000), nullptr, nullptr);
        ASSERT_NE(bar_, nullptr);
        button_ = CreateWindowExA(0, "BUTTON", "Back", WS_CHILD | WS_VISIBLE, 210, 5, 200, 25, bar_,
                                  reinterpret_cast<HMENU>(1002), nullptr, nullptr);
        ASSERT_NE(button_, nullptr);
        Pump();
    }
    void TearDown() override { DestroyWindow(top_); }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    void Click(int x, int y, int releaseX, int releaseY) {
        plat::test::InjectButton(top_, 1, true, x, y);
        Pump();
        plat::test::InjectButton(top_, 1, false, releaseX, releaseY);
        Pump();
    }
    // The overlay's pixel at a client point (the window's menu row lies above the client).
    uint32_t OverlayAt(int cx, int cy) {
        const plat::WindowLayout l = plat::GetWindowLayout(top_);
        std::vector<uint32_t> px(size_t(l.pixelWidth) * l.pixelHeight, 0x12345678u);
        plat::DrawOverlay(top_, px.data(), l.pixelWidth * 4, l.pixelWidth, l.pixelHeight);
        return px[size_t(cy + l.clientY) * l.pixelWidth + size_t(cx + l.clientX)];
    }

    HWND top_ = nullptr, bar_ = nullptr, button_ = nullptr;
};

TEST_F(ChildWindowTest, AChildPaintsOverTheWindowsPicture) {
    EXPECT_GE(g_paints, 1);
    EXPECT_EQ(OverlayAt(5, 590), 0xFFFF0000u);     // the bar's own pixels
    EXPECT_EQ(OverlayAt(5, 100), 0x12345678u);     // above the bar: untouched
    const uint32_t face = OverlayAt(215, 572);     // on the button, clear of its text
    EXPECT_NE(face, 0xFFFF0000u);
    EXPECT_NE(face, 0x12345678u);
    ShowWindow(bar_, SW_HIDE);  // a hidden child and its children are not drawn
    EXPECT_EQ(OverlayAt(5, 590), 0x12345678u);
    EXPECT_EQ(OverlayAt(215, 572), 0x12345678u);
}

TEST_F(ChildWindowTest, AClickOnTheButtonTellsItsParent) {
    Click(300, 580, 301, 581);
    ASSERT_EQ(g_commands.wParams.size(), 1u);
    EXPECT_EQ(LOWORD(g_commands.wParams[0]), 1002);
    EXPECT_EQ(HIWORD(g_commands.wParams[0]), BN_CLICKED);
    EXPECT_EQ(g_commands.lParams[0], LPARAM(button_));

    Click(300, 580, 600, 300);  // released elsewhere: no click
    EXPECT_EQ(g_commands.wParams.size(), 1u);
    Click(100, 580, 300, 580);  // pressed beside the button: no click either
    EXPECT_EQ(g_commands.wParams.size(), 1u);

    ShowWindow(button_, SW_HIDE);  // a hidden button takes no press
    Click(300, 580, 300, 580);
    EXPECT_EQ(g_commands.wParams.size(), 1u);
}

TEST_F(ChildWindowTest, APressOnAChildDoesNotReachTheTopLevelWindow) {
    Click(50, 580, 60, 100);  // released above the bar: the release still goes to the bar
    Click(50, 100, 50, 580);  // pressed on the window: its release, also over the bar
    ASSERT_EQ(g_presses.size(), 4u);
    EXPECT_EQ(g_presses[0].hwnd, bar_);
    EXPECT_EQ(g_presses[0].x, 50);
    EXPECT_EQ(g_presses[0].y, 15);  // in the bar's own coordinates
    EXPECT_EQ(g_presses[1].hwnd, bar_);
    EXPECT_EQ(g_presses[1].message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(g_presses[1].y, 100 - 565);
    EXPECT_EQ(g_presses[2].hwnd, top_);
    EXPECT_EQ(g_presses[2].y, 100);
    EXPECT_EQ(g_presses[3].hwnd, top_);
    EXPECT_EQ(g_presses[3].message, UINT(WM_LBUTTONUP));
}

}  // namespace
