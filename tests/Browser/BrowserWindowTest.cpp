// The game's browser window: commands 1025 and 1026 of the main window, the button bar, the
// script command that opens it, and the shutdown's step, with the recording web view.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/Browser.h"
#include "Platform/TestBrowser.h"
#include "Platform/TestClock.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/StartupFixture.h"
#include "Src/browserwindow.h"
#include "Src/control.h"
#include "Draw/Display.h"
#include "Src/mainwndproc.h"
#include "Src/winmain.h"
#include "support/CountingDisplay.h"

namespace {

namespace fs = std::filesystem;

const std::string kOpenFailed = "ウェブブラウザの表示に失敗しました。";

// Each test runs against a main window whose procedure is the game's own MainWndProc, with the
// real menu and a temporary game folder. The commands thus take the same path as in the program,
// and only the web view behind the control is replaced by one that logs what it is asked.
class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        startup::Contents contents;
        contents.graphics = false;
        contents.sound = false;
        folder_ = std::make_unique<startup::GameFolder>(contents);
        // The start page must exist on disk under the current directory, since Page() and the
        // script test's "index.html" both lead to it.
        fs::create_directories(folder_->Root() / "Html");
        std::ofstream(folder_->Root() / "Html" / "index.html") << "<p>start</p>";
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = "BrowserWindowTest";
        RegisterClassExA(&wc);
        g_hWnd = CreateWindowExA(0, "BrowserWindowTest", g_Title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800,
                                 620, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(g_hWnd, nullptr);
        g_hMenu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
        ASSERT_TRUE(AtlAxWinInit());
        plat::test::UseFakeWebView();
        plat::test::ClearFakeWebViewLog();  // what earlier tests' views were asked
    }
    void TearDown() override {
        // This comes first, while the main window still exists. It also runs after tests that have
        // closed the browser themselves, which is harmless: closing twice returns 1.
        CloseBrowserWindow(g_hWnd, WM_COMMAND, ID_BROWSER_CLOSE, 0);
        // TearDown runs even when an ASSERT in SetUp has failed, so the handle may still be null
        // here.
        if (g_hWnd && IsWindow(g_hWnd)) DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        // A bar that the shutdown's deletion of the browser left goes with the main window,
        // as it does in the program: no handle of it is kept for the next test.
        g_BrowserBarWnd = nullptr;
        // The engine lets go of the script archive before the folder that holds it is given up.
        g_ScriptEngine.Close();
        folder_.reset();
        plat::test::UseRealWebView();
        plat::test::ClearFakeWebViewLog();
    }
    // SendMessageA returns only after the window procedure has handled the command, so a test can
    // check the outcome on the next line without pumping messages.
    LRESULT Command(int id) { return SendMessageA(g_hWnd, WM_COMMAND, WPARAM(id), 0); }
    bool TitleItemEnabled() const {
        return (GetMenuState(GetSubMenu(g_hMenu, 0), 0, MF_BYPOSITION) & MF_GRAYED) == 0;
    }
    std::string Page() const { return "file:///" + fs::current_path().string() + "/Html/index.html"; }
    // Keeps the log entries that begin with "navigate " and cuts those 9 characters off, leaving
    // the bare addresses in the order they were asked for.
    static std::vector<std::string> Navigations() {
        std::vector<std::string> out;
        for (const std::string& e : plat::test::FakeWebViewLog())
            if (e.rfind("navigate ", 0) == 0) out.push_back(e.substr(9));
        return out;
    }
    // The bar's child with the id, found by its window text among the buttons' texts.
    static std::string Text(HWND hwnd) {
        char text[128] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }

    plat::TestClock clock_;
    // Records the message boxes over the whole test, so the counts add up. A test that expects a
    // box queues its answer with Answer() before sending the command.
    plat::test::ScriptedMessageBoxes boxes_;
    std::unique_ptr<startup::GameFolder> folder_;
};

TEST_F(BrowserWindowTest, OpensOnTheStartAddressWithItsBarAndClosesAgain) {
    // The open command takes its address from g_BrowserUrl, so this has to be filled beforehand.
    // In the game's scripts OpenWebPage does it.
    std::snprintf(g_BrowserUrl, sizeof g_BrowserUrl, "%s", Page().c_str());
    Command(ID_BROWSER_OPEN);
    EXPECT_TRUE(boxes_.calls().empty());
    ASSERT_NE(g_Browser, nullptr);
    EXPECT_EQ(g_Browser->IsCreated(), 1);
    EXPECT_FALSE(TitleItemEnabled());
    RECT r{};
    GetWindowRect(g_Browser->GetWindow(), &r);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 565);  // windowed: the menu is not over the screen
    ASSERT_NE(g_BrowserBarWnd, nullptr);
    EXPECT_EQ(GetParent(g_BrowserBarWnd), g_hWnd);
    GetWindowRect(g_BrowserBarWnd, &r);
    // The bar begins where the browser ends, and the two fill the 600 rows of the game's picture:
    // 565 + 35.
    EXPECT_EQ(r.top, 565);
    EXPECT_EQ(r.bottom - r.top, 35);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(Text(g_BrowserBarWnd), "BrowserBtnWindow");
    struct Button {
        int id;
        const char* text;
        int x;
    } buttons[] = {{ID_BROWSER_BTN_CLOSE, "タイトルに戻る", 5},
                   {ID_BROWSER_BTN_BACK, "１つ前のページへ", 210},
                   {ID_BROWSER_BTN_HOME, "このコンテンツの先頭へ", 420}};
    for (const Button& b : buttons) {
        HWND button = GetDlgItem(g_BrowserBarWnd, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(Text(button), b.text);
        GetWindowRect(button, &r);
        EXPECT_EQ(r.left, b.x);
        // Button positions are expected relative to the bar. Counted from the main window, as the
        // bar's own 565 is, the top would be 570.
        EXPECT_EQ(r.top, 5);
        EXPECT_EQ(r.right - r.left, 200);
        EXPECT_EQ(r.bottom - r.top, 25);
    }
    EXPECT_EQ(GetDlgItem(g_BrowserBarWnd, ID_BROWSER_BTN_FORWARD), nullptr);
    ASSERT_EQ(Navigations().size(), 1u);
    // The view gets three slashes although Page() was written with four: the extra one is dropped
    // on the way to the navigation.
    EXPECT_EQ(Navigations()[0], "file://" + fs::canonical(".").string() + "/Html/index.html");

    // Open again: nothing new, and it reports success.
    HWND bar = g_BrowserBarWnd;
    CBrowser* browser = g_Browser;
    Command(ID_BROWSER_OPEN);
    EXPECT_TRUE(boxes_.calls().empty());
    EXPECT_EQ(g_Browser, browser);
    EXPECT_EQ(g_BrowserBarWnd, bar);
    // A second view would raise this count even if the pointers above had stayed the same.
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);

    Command(ID_BROWSER_CLOSE);
    EXPECT_EQ(g_Browser, nullptr);
    EXPECT_EQ(g_BrowserBarWnd, nullptr);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_STREQ(g_BrowserUrl, "");
    EXPECT_TRUE(TitleItemEnabled());
    EXPECT_EQ(plat::test::FakeWebViewCount(), 0);
    // The bar's class went with it: it can be registered again.
    EXPECT_NE(RegistWindowClass(nullptr, DefWindowProcA, "BrowserBtnWindow"), 0);
    // The check above registered the class itself, so it is taken back. Otherwise the name would
    // still be in use when a later test's bar registers it.
    UnregisterClassA("BrowserBtnWindow", nullptr);
    // Closing what is closed does no harm.
    EXPECT_EQ(CloseBrowserWindow(g_hWnd, WM_COMMAND, ID_BROWSER_CLOSE, 0), 1);
}

TEST_F(BrowserWindowTest, TheBarsButtonsGoBackHomeAndClose) {
    std::snprintf(g_BrowserUrl, sizeof g_BrowserUrl, "%s", "http://example.com/start");
    Command(ID_BROWSER_OPEN);
    ASSERT_NE(g_BrowserBarWnd, nullptr);
    // Drops the navigation made by the opening, so that the list below holds only what the buttons
    // cause.
    plat::test::ClearFakeWebViewLog();
    SendMessageA(g_BrowserBarWnd, WM_COMMAND, ID_BROWSER_BTN_BACK, 0);
    SendMessageA(g_BrowserBarWnd, WM_COMMAND, ID_BROWSER_BTN_HOME, 0);
    // The bar has no forward button, but its procedure still answers the command, so it is sent
    // directly.
    SendMessageA(g_BrowserBarWnd, WM_COMMAND, ID_BROWSER_BTN_FORWARD, 0);
    std::vector<std::string> calls;
    for (const std::string& e : plat::test::FakeWebViewLog())
        if (e.rfind("place", 0) != 0) calls.push_back(e);
    EXPECT_EQ(calls, (std::vector<std::string>{"back", "navigate http://example.com/start", "forward"}));
    // The first button, clicked by the player, closes the window.
    for (bool down : {true, false}) {
        // The point is in main window coordinates: y 580 is row 15 of the bar, and the close
        // button covers rows 5 to 30 and columns 5 to 205. The input is queued, so the loop below
        // must dispatch it, and the click needs both press and release.
        plat::test::InjectButton(g_hWnd, 1, down, 100, 565 + 15);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    EXPECT_EQ(g_Browser, nullptr);
    EXPECT_EQ(g_BrowserBarWnd, nullptr);
}

TEST_F(BrowserWindowTest, AFailedOpeningShowsTheMessageAndLeavesNothing) {
    for (bool fake : {true, false}) {
        // Without a web view, and on the headless desktop where the real one cannot show.
        if (fake) plat::test::UseFakeWebView(false);
        else plat::test::UseRealWebView();
        boxes_.Answer(IDOK);
        Command(ID_BROWSER_OPEN);
        // The boxes of both rounds are kept: one after the first failure, two after the second.
        ASSERT_EQ(startup::Texts(boxes_).size(), fake ? 1u : 2u);
        EXPECT_EQ(startup::Texts(boxes_).back(), kOpenFailed);
        EXPECT_EQ(boxes_.calls().back().type, UINT(MB_ICONERROR));
        EXPECT_EQ(g_Browser, nullptr);
        EXPECT_EQ(g_BrowserBarWnd, nullptr);
        // The title item is greyed while a browser is open, so a failed opening must leave it
        // usable, or the player could not choose it any more.
        EXPECT_TRUE(TitleItemEnabled());
    }
}

TEST_F(BrowserWindowTest, TheScriptCommandOpensAPageOfTheHtmlFolderOrAWebAddress) {
    folder_->WriteEntryScript(R"(
.label main
    sys OpenWebPage 0, "index.html"
    sys OpenWebPage 1, "example.com/news"
)");
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    g_ScriptEngine.Step();
    EXPECT_STREQ(g_BrowserUrl, Page().c_str());
    ASSERT_NE(g_Browser, nullptr);
    ASSERT_EQ(Navigations().size(), 1u);
    // The browser must be closed before the second command, because opening while one is open
    // creates nothing new.
    Command(ID_BROWSER_CLOSE);
    g_ScriptEngine.Step();
    EXPECT_STREQ(g_BrowserUrl, "http://example.com/news");
    ASSERT_NE(g_Browser, nullptr);
    EXPECT_EQ(Navigations().back(), "http://example.com/news");
}

TEST_F(BrowserWindowTest, AnAddressThatDoesNotFitOpensNothing) {
    const std::string longText(BROWSER_URL_SIZE, 'a');
    // The refusal is silent: the call still returns 1 and no box appears, so only the empty
    // address and the missing browser show it.
    EXPECT_EQ(OpenWebPage(1, longText.c_str()), 1);
    EXPECT_EQ(g_Browser, nullptr);
    EXPECT_STREQ(g_BrowserUrl, "");
    EXPECT_TRUE(boxes_.calls().empty());
}

TEST_F(BrowserWindowTest, TheShutdownDeletesAnOpenBrowser) {
    std::snprintf(g_BrowserUrl, sizeof g_BrowserUrl, "%s", "http://example.com/");
    Command(ID_BROWSER_OPEN);
    ASSERT_NE(g_Browser, nullptr);
    // Unlike the close command, this is checked only for the browser and its view. The bar is left
    // to TearDown.
    DeleteBrowser();
    EXPECT_EQ(g_Browser, nullptr);
    EXPECT_EQ(plat::test::FakeWebViewCount(), 0);
    DeleteBrowser();  // nothing open: nothing to do
}

TEST_F(BrowserWindowTest, WhileTheBrowserIsOpenTheGameStandsStill) {
    CountingDisplay display;
    g_Display = &display;
    folder_->WriteEntryScript(R"(
.label main
    sys OpenWebPage 1, "example.com"
    mov v100, 7
again:
    sys Nop04
    jmp again
)");
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    // Cleared after the script is opened, so a 7 found later can only come from the script's mov.
    // The endless loop behind it keeps the script running for the frames that follow.
    g_ScriptVars[100] = 0;
    g_ScriptEngine.Step();
    ASSERT_NE(g_Browser, nullptr);
    EXPECT_EQ(display.IsBrowserShown(), 1);
    // RunFrame returns 1 whether the game stands still or not, so the script variable and the
    // present count have to tell the difference.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_ScriptVars[100], 0);  // no script step ran
    EXPECT_EQ(display.presents, 0);    // and nothing was drawn

    Command(ID_BROWSER_CLOSE);
    EXPECT_EQ(display.IsBrowserShown(), 0);
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_ScriptVars[100], 7);  // the game goes on
    EXPECT_EQ(display.presents, 1);
    // The display is a local object, so the global pointer must not outlast it. The close command
    // comes earlier because it still has to tell the display that the browser is gone.
    g_Display = nullptr;
}

TEST_F(BrowserWindowTest, AScreenModeSwitchPlacesTheBrowserForTheNewMode) {
    CountingDisplay display;
    g_Display = &display;
    g_AppActive = 1;
    std::snprintf(g_BrowserUrl, sizeof g_BrowserUrl, "%s", "http://example.com/");
    Command(ID_BROWSER_OPEN);
    ASSERT_NE(g_Browser, nullptr);
    const int menu = GetSystemMetrics(SM_CYMENU);
    struct Expect {
        int windowed;
        // The same command toggles the mode, so the order matters: the first switch leaves
        // windowed mode, the second returns to it. With a menu 20 pixels high, the browser would
        // shrink to 545 and then grow back to 565.
        int height;
    } steps[] = {{0, 565 - menu}, {1, 565}};  // to full screen, where the menu bar shows, and back
    for (const Expect& e : steps) {
        Command(ID_SCREENMODE);
        EXPECT_EQ(display.IsWindowed(), e.windowed);
        RECT r{};
        GetWindowRect(g_Browser->GetWindow(), &r);
        EXPECT_EQ(r.bottom - r.top, e.height);
        EXPECT_EQ(r.right - r.left, 800);
        GetWindowRect(g_BrowserBarWnd, &r);
        // The bar has to move with the browser's lower edge and keep its height, or a gap or an
        // overlap would appear between them.
        EXPECT_EQ(r.top, e.height);
        EXPECT_EQ(r.bottom - r.top, 35);
    }
    Command(ID_BROWSER_CLOSE);
    g_Display = nullptr;
}

}  // namespace
