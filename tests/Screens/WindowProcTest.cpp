// The main window's ways into the screens: the right button and the message window's popup
// button open the popup, the wheel, Page Up and the log button the message log, Space hides
// the message window; a screen that cannot open says so.
#include <gtest/gtest.h>

#include "Platform/TestUser.h"
#include "ScreenFixture.h"
#include "Src/logscreen.h"
#include "Src/mainwndproc.h"
#include "Src/configscreen.h"
#include "Src/popup.h"
#include "Src/savescreen.h"

namespace {

class WindowProcScreens : public screenfixture::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        WritePopup();
        WriteLogWindow();
    }
    void Reset() {
        g_TaskList.Clear();
        DeleteObjectWindow(WINDOW_POPUP);
        DeleteObjectWindow(WINDOW_LOG);
        GetObjectWindow(WINDOW_MESSAGE)->Show(g_Layer3, 1);
        g_Layer2->SetUpper(g_Layer3);
        g_Layer3->EnableInput(1);
        g_GameState.mode = MODE_MESSAGE;
        g_WheelRequest = 0;
    }
    plat::test::ScriptedMessageBoxes boxes_;
};

TEST_F(WindowProcScreens, EachWayOpensItsScreen) {
    struct Case {
        const char* what;
        int mode;  // the mode it is tried in
        void (*act)(HWND);
        int opened;  // the mode after
    };
    const Case cases[] = {
        {"right button", MODE_MESSAGE, [](HWND h) { OnRButtonDown(h, WM_RBUTTONDOWN, 0, 0); }, MODE_POPUP},
        {"right button in a choice", MODE_CHOICE, [](HWND h) { OnRButtonDown(h, WM_RBUTTONDOWN, 0, 0); }, MODE_POPUP},
        {"wheel away", MODE_CHOICE, [](HWND h) { OnMouseWheel(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }, MODE_LOG},
        {"page up", MODE_MESSAGE, [](HWND h) { OnKeyDown(h, WM_KEYDOWN, VK_PRIOR, 0); }, MODE_LOG},
        {"space", MODE_MESSAGE, [](HWND h) { OnKeyDown(h, WM_KEYDOWN, VK_SPACE, 0); }, MODE_HIDE},
        {"space in a choice", MODE_CHOICE, [](HWND h) { OnKeyDown(h, WM_KEYDOWN, VK_SPACE, 0); }, MODE_HIDE},
        {"popup button", MODE_MESSAGE,
         [](HWND h) {
             ASSERT_EQ(g_InputManager->SetMousePos(610, 465), 1);  // button 1100 of the message window
             OnLButtonDown(h, WM_LBUTTONDOWN, 0, 0);
         },
         MODE_POPUP},
        {"log button", MODE_MESSAGE,
         [](HWND h) {
             ASSERT_EQ(g_InputManager->SetMousePos(655, 465), 1);  // button 1101
             OnLButtonDown(h, WM_LBUTTONDOWN, 0, 0);
         },
         MODE_LOG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        g_GameState.mode = c.mode;
        c.act(hwnd_);
        EXPECT_EQ(g_GameState.mode, c.opened);
    }
    // The popup button opens the popup at its fixed place.
    Reset();
    ASSERT_EQ(g_InputManager->SetMousePos(610, 465), 1);
    OnLButtonDown(hwnd_, WM_LBUTTONDOWN, 0, 0);
    ASSERT_NE(GetObjectWindow(WINDOW_POPUP), nullptr);
    EXPECT_EQ(GetObjectWindow(WINDOW_POPUP)->GetX(), 550);
    EXPECT_EQ(GetObjectWindow(WINDOW_POPUP)->GetY(), 390);
    // Page Up also asks the log to step once.
    Reset();
    OnKeyDown(hwnd_, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(g_WheelRequest, 1);
    EXPECT_TRUE(boxes_.calls().empty());
}

TEST_F(WindowProcScreens, AScreenThatCannotOpenSaysSo) {
    std::filesystem::remove(game_.Data("win_popup\\win_popup.wdd"));
    std::filesystem::remove(game_.Data("win_log\\win_log.wdd"));
    OnRButtonDown(hwnd_, WM_RBUTTONDOWN, 0, 0);
    OnMouseWheel(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    ASSERT_EQ(boxes_.calls().size(), 2u);
    EXPECT_EQ(boxes_.calls()[0].text, "ポップアップウインドウの表示に失敗しました。");
    EXPECT_EQ(boxes_.calls()[1].text, "メッセージログウインドウの表示に失敗しました。");
    EXPECT_EQ(boxes_.calls()[0].type, UINT(MB_ICONERROR));
    ExpectBackToTheMessage();
}

TEST_F(WindowProcScreens, TheScriptCommandsOpenTheLoadAndConfigScreensOrSaySo) {
    int found = 0;
    for (const SyscallEntry* e = g_SyscallTable; e->id != SYS_TABLE_END; ++e) {
        if (e->id == SYS_OpenLoadWindow) found += e->handler == sys_OpenLoadWindow;
        if (e->id == SYS_OpenConfigWindow) found += e->handler == sys_OpenConfigWindow;
    }
    EXPECT_EQ(found, 2);
    // Neither window is in the game's data here: both commands succeed and say so.
    std::filesystem::create_directories(game_.dir.path() / "Save");
    EXPECT_EQ(sys_OpenLoadWindow(nullptr, SYS_OpenLoadWindow, 0, &g_ScriptEngine), 1);
    EXPECT_EQ(sys_OpenConfigWindow(nullptr, SYS_OpenConfigWindow, 0, &g_ScriptEngine), 1);
    ASSERT_EQ(boxes_.calls().size(), 2u);
    EXPECT_EQ(boxes_.calls()[0].text, "ロードウインドウの表示に失敗しました。");
    EXPECT_EQ(boxes_.calls()[1].text, "コンフィグウインドウの表示に失敗しました。");
    ExpectBackToTheMessage();
}

}  // namespace
