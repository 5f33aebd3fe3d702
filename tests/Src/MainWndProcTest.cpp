// The main window's procedure by its message table, on a real window of the layer, with a
// clock and message-box answers under the test's control.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "MessageFixture.h"
#include "Base/InputManager.h"
#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/StartupFixture.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/mainwndproc.h"
#include "Src/tasklist.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"

namespace {

// Both texts are compared whole with what the message box received, so this file's text encoding
// must agree with the one the window procedure's own strings have.
const std::string kReallyQuit = "本当によろしいですか？";
const std::string kLoadFailed = "ロード処理に失敗しました。";

// Gives each test a game folder, a real window, its menu and an input manager, all reached through
// the program's globals. A test sets g_GameState, sends one message through MainWndProc and then
// reads back the globals, the latched keys and the recorded message boxes. What one test leaves in
// a global can reach the next, so SetUp sets and TearDown clears the ones the window depends on.
class MainWndProcTest : public ::testing::Test {
protected:
    // Members are built in order of declaration and destroyed in reverse. Standing first, it notes
    // the script's run flag before SetUp runs and puts the state back last.
    messagefixture::MessageState messages_;  // put back after everything below is gone
    // The window comes first because the input manager is built on g_hWnd. A failed ASSERT here
    // skips the test body but not TearDown, which therefore cannot count on a window.
    void SetUp() override {
        startup::Contents contents;
        contents.graphics = false;  // no start runs here: the archives are not needed
        folder_ = std::make_unique<startup::GameFolder>(contents);
        ASSERT_NE(startup::OpenMainWindow("MainWndProcTest", MainWndProc), nullptr);
        // Opening the window stamps the tick, so the quiet second runs from here and the tests
        // count their milliseconds from this moment.
        EXPECT_EQ(g_ModeTick, clock_.now());
        g_hMenu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
        ASSERT_NE(g_hMenu, nullptr);
        g_InputManager = new CInputManager(g_hWnd);
        ResetGameState(&g_GameState);
        g_AppActive = 1;
    }
    // The window goes while the folder still exists, because its cleanup writes REPORT.log there;
    // the script engine, which opens its archive from the folder, is closed before the folder goes
    // too. The wait hooks are taken out because a test may have installed a local object that
    // ended with its body. Some tests have already closed the window, hence the IsWindow check.
    void TearDown() override {
        if (g_hWnd && IsWindow(g_hWnd)) DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        g_ScriptEngine.Close();
        SetTaskWaitHooks(nullptr);
        folder_.reset();
    }

    // A message sent to a window of the same thread runs the procedure before the call returns, so
    // its effects can be checked on the next line without pumping.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageA(g_hWnd, message, wParam, lParam); }
    LRESULT Command(int id) { return Send(WM_COMMAND, WPARAM(id)); }
    // The limit itself still belongs to the quiet period: 1000 ms after the tick is ignored, 1001
    // ms is accepted.
    void PastQuiet() { clock_.Advance(QUIET_PERIOD_MS + 1); }
    bool Pressed(int vk) const { return g_InputManager->IsPressed(vk) != 0; }
    // Reads the first item of the first menu. GetMenuState answers a missing item with all bits
    // set, so that also counts as not enabled.
    bool TitleItemEnabled() const {
        return (GetMenuState(GetSubMenu(g_hMenu, 0), 0, MF_BYPOSITION) & MF_GRAYED) == 0;
    }
    // Takes and dispatches what is queued, as the main loop does.
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageA reports WM_QUIT like any other message, unlike GetMessageA, so the loop
            // has to look for it.
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    plat::TestClock clock_;
    plat::test::ScriptedMessageBoxes boxes_;
    std::unique_ptr<startup::GameFolder> folder_;
};

TEST_F(MainWndProcTest, TheQuietSecondIgnoresCloseAndTheGuardedCommands) {
    clock_.Advance(500);
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(Command(ID_RETURNTITLE), 0);
    EXPECT_EQ(Command(ID_SYSCONFIG), 0);
    Send(WM_KEYDOWN, VK_ESCAPE);  // Esc asks to close: ignored too
    EXPECT_TRUE(boxes_.calls().empty());
    EXPECT_TRUE(IsWindow(g_hWnd));

    clock_.Advance(500);  // exactly one second: the commands are still ignored
    EXPECT_EQ(Command(ID_RETURNTITLE), 0);
    EXPECT_TRUE(boxes_.calls().empty());

    clock_.Advance(1);
    // With No the command goes no further than the question, and the window stays for the checks.
    boxes_.Answer(IDNO);
    Command(ID_RETURNTITLE);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, kReallyQuit);
    // MB_DEFBUTTON2 puts the default on No, so a hasty Enter does not leave the game.
    EXPECT_EQ(boxes_.calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(boxes_.calls()[0].caption, std::string(g_Title));
}

TEST_F(MainWndProcTest, TheScreenSwitchIsNotGuardedAndStartsAnotherQuietSecond) {
    clock_.Advance(300);
    Command(ID_SCREENMODE);  // at once after creation: the switch runs
    EXPECT_EQ(g_ModeTick, clock_.now());
    // The flag has to be down again after the switch: while it is up, WM_ACTIVATEAPP is ignored.
    EXPECT_EQ(g_ScreenSwitching, 0);
    clock_.Advance(200);
    Command(ID_SCREENMODE);  // twice within a second: runs again
    EXPECT_EQ(g_ModeTick, clock_.now());
    // The second switch moved the tick from 300 to 500. Measured from the creation, the commands
    // below would already be let through at 1400.
    clock_.Advance(900);  // 1400 ms after creation, 900 after the switch
    EXPECT_EQ(Command(ID_RETURNTITLE), 0);
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_TRUE(boxes_.calls().empty());
    EXPECT_TRUE(IsWindow(g_hWnd));

    g_AppActive = 0;  // an inactive game does not switch
    const DWORD tick = g_ModeTick;
    // Moving the clock makes a wrong restamp visible; at an unchanged time the tick would compare
    // equal even if the switch had run.
    clock_.Advance(50);
    Command(ID_SCREENMODE);
    EXPECT_EQ(g_ModeTick, tick);
}

// The fixture creates no display, so Esc leads through the close request straight to the end of
// the window, and no answer is queued for a question.
TEST_F(MainWndProcTest, CloseWithoutADisplayEndsTheProgramAndCleansUp) {
    PastQuiet();
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(g_hWnd));
    EXPECT_EQ(g_hMenu, nullptr);
    EXPECT_EQ(g_InputManager, nullptr);
    EXPECT_NE(folder_->Read("REPORT.log").find("[CleanupApp]: VORBIS.ACM"), std::string::npos);
    MSG msg;
    // The loop drops everything queued ahead of WM_QUIT and takes the quit message out too. Left
    // in the thread's queue, it would stop the Pump of a later test.
    bool quit = false;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit = msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(MainWndProcTest, CtrlHoldsSkipModeAndDeactivationWhileHeldEndsIt) {
    g_GameState.mode = MODE_MESSAGE;
    g_GameState.autoMode = 1;
    Send(WM_KEYDOWN, VK_CONTROL);
    EXPECT_EQ(g_GameState.skipMode, 1);
    EXPECT_EQ(g_GameState.autoMode, 0) << "Ctrl ends auto mode";
    Send(WM_KEYDOWN, VK_CONTROL);  // a repeat keeps it on
    EXPECT_EQ(g_GameState.skipMode, 1);
    Send(WM_KEYUP, VK_CONTROL);
    EXPECT_EQ(g_GameState.skipMode, 0);
    EXPECT_FALSE(Pressed(VK_CONTROL)) << "Ctrl is never latched";

    // Held through the desktop's events, then another window takes the keyboard.
    plat::test::InjectKey(g_hWnd, VK_CONTROL, true);
    Pump();
    EXPECT_EQ(g_GameState.skipMode, 1);
    // The key-up will now go to the other window. If deactivation did not end skip mode, the game
    // would go on skipping after the player let go of Ctrl.
    Send(WM_ACTIVATEAPP, FALSE);
    EXPECT_EQ(g_AppActive, 0);
    EXPECT_EQ(g_GameState.skipMode, 0);
    Send(WM_ACTIVATEAPP, TRUE);
    EXPECT_EQ(g_AppActive, 1);

    g_ScreenSwitching = 1;  // a switch in progress ignores activation entirely
    Send(WM_ACTIVATEAPP, FALSE);
    EXPECT_EQ(g_AppActive, 1);
    // The flag is global and would outlast the test, leaving later activations ignored.
    g_ScreenSwitching = 0;
}

TEST_F(MainWndProcTest, KeysByModeAndSkipState) {
    // leftLatched means the key was turned into a left click; keyLatched means the key itself was
    // stored for the game to read. The two are separate outcomes, and a row may have neither.
    struct Case {
        const char* what;
        int vk;
        int32_t mode;
        int32_t skip;
        bool leftLatched;
        bool keyLatched;
        // 99 is a value no row expects a key to write, so finding it afterwards means that the
        // request was not touched; 0 could not be told from a request that was cleared.
        int32_t wheel;  // g_WheelRequest after the key (it starts at 99)
        int32_t skipAfter;
    };
    // Page Down and Page Up are not mirror images. In skip mode Page Down clears the flag, loses
    // its click and still requests -1, while Page Up clears the flag and leaves the request at 99.
    // In a choice the skip flag does not hold Enter back: the click is latched and the flag stays
    // 1.
    const Case cases[] = {
        {"Page Down in the log scrolls without a click", VK_NEXT, MODE_LOG, 0, false, false, -1, 0},
        {"Page Down in a message clicks and scrolls", VK_NEXT, MODE_MESSAGE, 0, true, false, -1, 0},
        {"Page Down in skip mode ends it and scrolls", VK_NEXT, MODE_MESSAGE, 1, false, false, -1, 0},
        {"Page Down with the window hidden clicks", VK_NEXT, MODE_HIDE, 0, true, false, -1, 0},
        {"Page Up in the save screen scrolls", VK_PRIOR, MODE_SAVE, 0, false, false, 1, 0},
        {"Page Up in skip mode only ends it", VK_PRIOR, MODE_MESSAGE, 1, false, false, 99, 0},
        {"Enter clicks", VK_RETURN, MODE_MESSAGE, 0, true, false, 99, 0},
        {"Enter in skip mode only ends it", VK_RETURN, MODE_NONE, 1, false, false, 99, 0},
        {"Enter in a choice clicks in skip mode", VK_RETURN, MODE_CHOICE, 1, true, false, 99, 1},
        {"Space with nothing waiting is latched", VK_SPACE, MODE_NONE, 0, false, true, 99, 0},
        {"Space in a message is not latched", VK_SPACE, MODE_MESSAGE, 0, false, false, 99, 0},
        {"Space in the config screen is latched", VK_SPACE, MODE_CONFIG, 0, false, true, 99, 0},
        {"a cursor key is latched", VK_UP, MODE_LOG, 0, false, true, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A latch outlives its row: Enter leaves the left button latched, and the key-up below is
        // only checked to clear the key that was sent. Without this, the next row could see an old
        // click.
        g_InputManager->Clear();
        g_GameState.mode = c.mode;
        g_GameState.skipMode = c.skip;
        g_WheelRequest = 99;
        EXPECT_EQ(Send(WM_KEYDOWN, WPARAM(c.vk)), 0);
        EXPECT_EQ(Pressed(VK_LBUTTON), c.leftLatched);
        EXPECT_EQ(Pressed(c.vk), c.keyLatched);
        EXPECT_EQ(g_WheelRequest, c.wheel);
        EXPECT_EQ(g_GameState.skipMode, c.skipAfter);
        Send(WM_KEYUP, WPARAM(c.vk));
        EXPECT_FALSE(Pressed(c.vk)) << "a key-up clears the latch";
    }
}

// A positive step turns the wheel away from the player, and 120 is one notch. The log and load
// screens receive the raw step, so two notches towards the player arrive as -240, not as the 1 or
// -1 of the page keys.
TEST_F(MainWndProcTest, TheWheelByModeAndDirection) {
    struct Case {
        const char* what;
        int32_t mode;
        int step;
        int32_t skip;
        bool latched;
        int32_t wheel;
        int32_t skipAfter;
    };
    const Case cases[] = {
        {"away from the player with the window hidden: nothing", MODE_HIDE, 120, 0, false, 0, 0},
        {"towards the player with the window hidden: a click", MODE_HIDE, -120, 0, true, 0, 0},
        {"towards the player in a message: a click", MODE_MESSAGE, -120, 0, true, 0, 0},
        {"away in skip mode ends it", MODE_MESSAGE, 120, 1, false, 0, 0},
        {"towards the player in a choice: nothing", MODE_CHOICE, -120, 0, false, 0, 0},
        {"in the load screen: the scroll request", MODE_LOAD, -240, 0, false, -240, 0},
        {"in the log: the scroll request", MODE_LOG, 120, 0, false, 120, 0},
        {"in the popup: nothing", MODE_POPUP, -120, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_InputManager->Clear();
        g_GameState.mode = c.mode;
        g_GameState.skipMode = c.skip;
        g_WheelRequest = 0;
        // The step travels as a signed 16-bit value in the high word: -120 becomes 0xFF88 there.
        // The low word stays 0, which means no button or modifier key is held.
        EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(c.step)))), 0);
        EXPECT_EQ(Pressed(VK_LBUTTON), c.latched);
        EXPECT_EQ(g_WheelRequest, c.wheel);
        EXPECT_EQ(g_GameState.skipMode, c.skipAfter);
    }
}

// One click ends one thing. With skip and auto mode both on, the first click clears skip only and
// leaves auto at 1, so a second is needed for auto. In the save screen the skip flag is passed
// over: the click is latched and the flag stays 1.
TEST_F(MainWndProcTest, ClicksFirstEndSkipOrAutoMode) {
    struct Case {
        const char* what;
        UINT message;
        int32_t mode;
        int32_t skip, autoMode;
        bool left, right;
        int32_t skipAfter, autoAfter;
    };
    const Case cases[] = {
        {"a click with nothing on is latched", WM_LBUTTONDOWN, MODE_MESSAGE, 0, 0, true, false, 0, 0},
        {"a click in skip mode ends it", WM_LBUTTONDOWN, MODE_MESSAGE, 1, 0, false, false, 0, 0},
        {"a click in auto mode ends it", WM_LBUTTONDOWN, MODE_NONE, 0, 1, false, false, 0, 0},
        {"skip mode goes first", WM_LBUTTONDOWN, MODE_MESSAGE, 1, 1, false, false, 0, 1},
        {"a click in the save screen is latched", WM_LBUTTONDOWN, MODE_SAVE, 1, 0, true, false, 1, 0},
        {"a right click in skip mode only ends it", WM_RBUTTONDOWN, MODE_MESSAGE, 1, 0, false, false, 0, 0},
        {"a right click in a message opens the popup", WM_RBUTTONDOWN, MODE_MESSAGE, 0, 0, false, false, 0, 0},
        {"a right click in the log is latched", WM_RBUTTONDOWN, MODE_LOG, 0, 0, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_InputManager->Clear();
        g_GameState.mode = c.mode;
        g_GameState.skipMode = c.skip;
        g_GameState.autoMode = c.autoMode;
        EXPECT_EQ(Send(c.message, 0, MAKELPARAM(10, 10)), 0);
        EXPECT_EQ(Pressed(VK_LBUTTON), c.left);
        EXPECT_EQ(Pressed(VK_RBUTTON), c.right);
        EXPECT_EQ(g_GameState.skipMode, c.skipAfter);
        EXPECT_EQ(g_GameState.autoMode, c.autoAfter);
    }
    Send(WM_LBUTTONDOWN);
    g_GameState.mode = MODE_LOG;
    Send(WM_LBUTTONDOWN);
    EXPECT_TRUE(Pressed(VK_LBUTTON));
    // The latch lasts through repeated presses until the button comes up.
    Send(WM_LBUTTONUP);
    EXPECT_FALSE(Pressed(VK_LBUTTON));
}

// The item is brought up to date when the menu loop is entered, so the state has to be set before
// the message is sent. Skip or auto mode bars the return during a message but not during a choice.
TEST_F(MainWndProcTest, TheTitleItemFollowsTheModeWhenTheMenuOpens) {
    struct Case {
        int32_t mode, skip, autoMode;
        bool enabled;
    };
    const Case cases[] = {
        {MODE_MESSAGE, 0, 0, true},  {MODE_MESSAGE, 1, 0, false}, {MODE_MESSAGE, 0, 1, false},
        {MODE_CHOICE, 1, 1, true},   {MODE_CHOICE, 0, 0, true},   {MODE_NONE, 0, 0, false},
        {MODE_SAVE, 0, 0, false},    {MODE_MOVIE, 0, 0, false},   {MODE_HIDE, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " skip " << c.skip << " auto " << c.autoMode);
        g_GameState.mode = c.mode;
        g_GameState.skipMode = c.skip;
        g_GameState.autoMode = c.autoMode;
        EXPECT_EQ(Send(WM_ENTERMENULOOP), 0);
        EXPECT_EQ(TitleItemEnabled(), c.enabled);
    }
    // No menu: nothing to change, nothing touched.
    HMENU menu = g_hMenu;
    g_hMenu = nullptr;
    EXPECT_EQ(Send(WM_ENTERMENULOOP), 0);
    // Put back so that the window's cleanup in TearDown still finds its menu.
    g_hMenu = menu;
}

// The slots of a folder are 0 to 19, so -1 and 20 are the nearest values outside. The folder name
// travels as a bare pointer in wParam, which works because the sent message is handled before the
// call returns.
TEST_F(MainWndProcTest, ALoadRequestRefusesASlotOutsideTheFolder) {
    for (long slot : {-1L, 20L, 1000L}) {
        SCOPED_TRACE(slot);
        // A recorder of its own for each slot makes the count of one box belong to this request
        // alone.
        plat::test::ScriptedMessageBoxes boxes;
        // Cleared first so that the 1 checked below can only come from this request; a return to
        // the title leaves 2 instead.
        g_ScriptVars[VAR_RESTART_REASON] = 0;
        EXPECT_EQ(Send(WM_LOADSAVE, reinterpret_cast<WPARAM>("Save\\Folder01"), LPARAM(slot)), 0);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, kLoadFailed);
        EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 1);
        EXPECT_TRUE(IsWindow(g_hWnd));
    }
    plat::test::ScriptedMessageBoxes boxes;
    Send(WM_LOADSAVE, 0, 3);  // no folder
    EXPECT_EQ(boxes.calls().size(), 1u);
}

// Returns 1 with the slot padded to two digits, or 0 for a slot out of range, a missing folder or
// a buffer that is too small.
TEST(FormatSavePath, SlotsAndBounds) {
    char out[32];
    EXPECT_EQ(FormatSavePath(out, sizeof out, "Save\\Folder01", 0), 1);
    EXPECT_STREQ(out, "Save\\Folder01\\save00.dat");
    EXPECT_EQ(FormatSavePath(out, sizeof out, "Save\\Folder09", 19), 1);
    EXPECT_STREQ(out, "Save\\Folder09\\save19.dat");
    EXPECT_EQ(FormatSavePath(out, sizeof out, "Save\\Folder01", 20), 0);
    // The buffer held the save19 path until now, so a refusal must empty it; a caller cannot go on
    // with an old or a cut path.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(FormatSavePath(out, sizeof out, "Save\\Folder01", -1), 0);
    EXPECT_EQ(FormatSavePath(out, sizeof out, std::string(40, 'a').c_str(), 1), 0) << "too long for the buffer";
    EXPECT_STREQ(out, "");
    // The folder takes 13 characters and the file part with its backslash 11, so with the closing
    // zero the path needs 25 bytes. At 24 only the zero would be missing, and the call refuses.
    EXPECT_EQ(FormatSavePath(out, 25, "Save\\Folder01", 1), 1) << "exactly fits";
    EXPECT_EQ(FormatSavePath(out, 24, "Save\\Folder01", 1), 0);
    EXPECT_EQ(FormatSavePath(out, sizeof out, nullptr, 1), 0);
}

// Passed on to the default procedure, SC_KEYMENU would enter the menu's modal loop and hold up the
// game's main loop.
TEST_F(MainWndProcTest, TheSystemCommandsOfTheKeyboardMenuAndMonitorAreSwallowed) {
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 0);
    // An lParam of 2 asks for the monitor to be shut off.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
    EXPECT_EQ(Send(WM_POWER, 1), 0);
}

TEST_F(MainWndProcTest, TheSettingsProgramCommandAsksSavesAndEnds) {
    PastQuiet();
    g_SysConfig.DrawMode = 1;
    boxes_.Answer(IDNO);
    Command(ID_SYSCONFIG);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_TRUE(IsWindow(g_hWnd));
    // No must leave the settings unwritten; an empty string here shows that nothing was saved
    // before the answer.
    EXPECT_EQ(folder_->Read("Save/SYSCONFIG.INI"), "");
    boxes_.Answer(IDYES);
    Command(ID_SYSCONFIG);
    EXPECT_FALSE(IsWindow(g_hWnd));
    // Read after the window is gone, so the settings must have reached the file as part of ending
    // the program.
    EXPECT_NE(folder_->Read("Save/SYSCONFIG.INI").find("DrawMode=1"), std::string::npos);
}

// The script step has already returned when the command arrives, so the return is carried out
// inside the command and nothing stays pending.
TEST_F(MainWndProcTest, TheTitleCommandRestartsTheEntryScript) {
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    g_ScriptEngine.Step();
    PastQuiet();
    boxes_.Answer(IDYES);
    g_ScriptVars[VAR_RESTART_REASON] = 0;
    Command(ID_RETURNTITLE);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 2);
    EXPECT_NE(g_ScriptEngine.GetMachine(), nullptr);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_FALSE(IsReturnToTitlePending());

    // A script archive that has gone: the return fails and the program ends.
    std::filesystem::remove(folder_->Data("SCR.ARC"));
    boxes_.Answer(IDYES);
    Command(ID_RETURNTITLE);
    EXPECT_EQ(boxes_.calls().back().text, std::string("タイトル画面の復旧に失敗しました。"));
    EXPECT_FALSE(IsWindow(g_hWnd));
}

// A command that waits in nested frames, as a text event script's choice does: the player
// returns to the title from the menu during the wait.
struct NestedWait {
    int task = -1;
    int pumps = 0;
    ScriptVm* machineAfterWait = nullptr;
    int waitResult = -1;
    bool engineAliveInWait = true;
};
NestedWait g_nested;

// Does not finish by itself, so the wait on it can end only through the frame hook or the recorded
// return.
int32_t ForeverTask(int32_t, int32_t*, void*) { return 1; }

// One nested frame: the menu command arrives in the first; each frame step then offers to
// carry out a recorded return, as the main loop's frame step does.
bool PumpWithMenuChoice() {
    ++g_nested.pumps;
    if (g_nested.pumps == 1) SendMessageA(g_hWnd, WM_COMMAND, ID_RETURNTITLE, 0);
    // At this point the script step is still on the call stack below. Carrying the return out now
    // would close the engine that WaitingCommand goes back to, so the call must leave the request
    // recorded.
    RunPendingReturnToTitle();
    if (!g_ScriptEngine.GetMachine()) g_nested.engineAliveInWait = false;
    return g_nested.pumps < 50;  // a wait that never ended would stop here
}

// Stands for a script command that blocks: Wait runs nested frames, and the code after it uses the
// same engine and machine again. That makes it the place where an engine closed too early would
// show.
int32_t WaitingCommand(ScriptVm* vm, int32_t, int32_t, CScriptEngine* engine) {
    g_nested.task = g_TaskList.Regist(ForeverTask, nullptr, TASK_RUN, 0);
    g_nested.waitResult = g_TaskList.Wait(g_nested.task);
    // The code behind the wait still runs on the engine it came from.
    g_nested.machineAfterWait = engine->GetMachine();
    EXPECT_EQ(engine->GetMachine(), vm);
    return 1;
}

TEST_F(MainWndProcTest, ReturningToTheTitleInsideANestedWaitWaitsForTheStepToUnwind) {
    g_nested = NestedWait();  // nothing left from an earlier run of this test
    // The script calls command 0x120, which the table below maps to WaitingCommand, and then loops
    // so that it does not run off its end.
    folder_->WriteEntryScript(".label main\n    cmd 0x120\nagain:\n    sys Nop04\n    jmp again\n");
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    static const SyscallEntry kTable[] = {{0x120, WaitingCommand}, {SYS_TABLE_END, nullptr}};
    g_ScriptEngine.RegistSyscalls(kTable);
    ScriptVm* vm = g_ScriptEngine.GetMachine();
    static BYTE noInterrupt = 0;  // the frame steps clear the load's interrupt every frame
    TaskWaitHooks hooks{PumpWithMenuChoice, &noInterrupt};
    SetTaskWaitHooks(&hooks);
    PastQuiet();
    boxes_.Answer(IDYES);
    g_ScriptVars[VAR_RESTART_REASON] = 0;

    // The whole scene happens inside this one call: Step runs WaitingCommand, its Wait calls
    // PumpWithMenuChoice, and that sends the menu command to MainWndProc, which asks and records
    // the return. Then everything unwinds in reverse.
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, kReallyQuit);
    EXPECT_EQ(g_nested.pumps, 1) << "the wait ended with the frame in which the return was chosen";
    EXPECT_EQ(g_nested.waitResult, 1);
    EXPECT_TRUE(g_nested.engineAliveInWait) << "the engine was not closed under the running step";
    EXPECT_EQ(g_nested.machineAfterWait, vm);
    EXPECT_TRUE(IsReturnToTitlePending());
    // Still 0, because the return has been recorded but not carried out; 2 appears only after the
    // frame step below.
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0);

    // Every wait begun before the return is carried out ends at once; the menu command is
    // not taken a second time.
    EXPECT_EQ(g_TaskList.Wait(g_nested.task), 1);
    EXPECT_EQ(g_nested.pumps, 1);
    Command(ID_RETURNTITLE);
    EXPECT_EQ(boxes_.calls().size(), 1u);

    // The frame step, after the script step has returned.
    RunPendingReturnToTitle();
    EXPECT_FALSE(IsReturnToTitlePending());
    // The flag must be lowered together with the pending return, or every later wait would end at
    // once.
    EXPECT_EQ(g_EndNestedWaits, 0);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 2);
    EXPECT_NE(g_ScriptEngine.GetMachine(), nullptr);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_TRUE(IsWindow(g_hWnd));
    RunPendingReturnToTitle();  // nothing recorded: nothing done
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 2);
}

}  // namespace

namespace {

// The switch between window and full screen on a real display and layer chain.
TEST(SwitchScreenMode, SwitchesBothWaysAndKeepsTheSetting) {
    TempDir dir;
    plat::TestClock clock;
    plat::test::ScriptedMessageBoxes boxes;
    HMENU menu = nullptr;
    HWND window = MakeDisplayWindow(&menu);
    ASSERT_NE(window, nullptr);
    for (int drawMode : {1, 0}) {
        SCOPED_TRACE(drawMode);
        g_SysConfig.DrawMode = drawMode;
        g_SysConfig.ScreenMode = 0;
        ASSERT_EQ(CreateDisplay(window, nullptr, menu, drawMode, 0), 1);
        ASSERT_EQ(LayerInitialize(), 1);
        // Clears what creating the display may have slept, so the time checked below belongs to
        // the switch.
        clock.ResetSlept();
        ASSERT_EQ(SwitchScreenMode(window, WM_COMMAND, ID_SCREENMODE, 0), 1);
        EXPECT_EQ(g_SysConfig.ScreenMode, 1);
        // The two values run opposite ways: a ScreenMode of 1 goes with an IsWindowed of 0.
        EXPECT_EQ(g_Display->IsWindowed(), 0);
        EXPECT_GE(clock.slept(), 1000u) << "the screen settles for a second";
        // Activation after the switch restores what the device may have lost.
        EXPECT_EQ(OnActivateApp(window, WM_ACTIVATEAPP, FALSE, 0), 1);
        EXPECT_EQ(OnActivateApp(window, WM_ACTIVATEAPP, TRUE, 0), 1);
        ASSERT_EQ(SwitchScreenMode(window, WM_COMMAND, ID_SCREENMODE, 0), 1);
        EXPECT_EQ(g_SysConfig.ScreenMode, 0);
        EXPECT_EQ(g_Display->IsWindowed(), 1);
        // Taken down in the reverse order of creation, layers before the display, so the next
        // round starts with neither.
        LayerCleanup();
        delete g_Display;
        g_Display = nullptr;
    }
    EXPECT_TRUE(boxes.calls().empty());
    DestroyWindow(window);
}


// A 2D compositor that counts the whole-screen presents of the activation.
class CountingCompositor : public CCompositor2D {
public:
    int PresentRect(const RECT*) override {
        ++presents;
        return 1;
    }
    int presents = 0;
};

// Back from another application the screen is presented again, unless the browser window
// covers it.
TEST(ActivateApp, PresentsTheScreenAgainUnlessTheBrowserCoversIt) {
    TempDir dir;
    plat::test::ScriptedMessageBoxes boxes;
    HMENU menu = nullptr;
    HWND window = MakeDisplayWindow(&menu);
    ASSERT_NE(window, nullptr);
    const int32_t drawMode = g_SysConfig.DrawMode;
    g_SysConfig.DrawMode = 1;
    ASSERT_EQ(CreateDisplay(window, nullptr, menu, 1, 0), 1);
    CountingCompositor compositor;
    g_Compositor = &compositor;
    // The covered round comes first, so the second also shows that taking the browser away brings
    // the present back.
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        g_Display->SetBrowser(shown);
        compositor.presents = 0;
        EXPECT_EQ(OnActivateApp(window, WM_ACTIVATEAPP, TRUE, 0), 1);
        EXPECT_EQ(compositor.presents, shown ? 0 : 1);
    }
    // The compositor is a local object, so the global must let go of it before the test returns.
    g_Compositor = nullptr;
    delete g_Display;
    g_Display = nullptr;
    g_AppActive = 0;
    g_SysConfig.DrawMode = drawMode;
    EXPECT_TRUE(boxes.calls().empty());
    DestroyWindow(window);
}

}  // namespace

// Looks the handler up by its id in the program's own table, so the test also covers the row that
// connects the two. The handler gets a null machine and takes its argument from g_ScriptArgs.
TEST_F(MainWndProcTest, TheTitleMenuCommandGreysOrEnablesTheReturnToTitleItem) {
    SyscallHandler enable = nullptr;
    for (const SyscallEntry* row = g_SyscallTable; row->id != SYS_TABLE_END; ++row)
        if (row->id == 0x0E) enable = row->handler;
    ASSERT_NE(enable, nullptr);
    ASSERT_TRUE(TitleItemEnabled());
    // The neighbouring item's state is noted before the first call and compared after each one.
    const UINT second = GetMenuState(GetSubMenu(g_hMenu, 0), 1, MF_BYPOSITION);
    // Zero greys the item and any other value, even -7, enables it. The rows alternate, starting
    // from an enabled item, so each call has to change the state and a handler that did nothing
    // would fail at once.
    const struct {
        int32_t arg;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {0, false}, {-7, true}, {0, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        g_ScriptArgs[0] = c.arg;
        EXPECT_EQ(enable(nullptr, 0x0E, 0, &g_ScriptEngine), 1);
        EXPECT_EQ(TitleItemEnabled(), c.enabled);
        // Only the first item of the first menu is the command's.
        EXPECT_EQ(GetMenuState(GetSubMenu(g_hMenu, 0), 1, MF_BYPOSITION), second);
    }
    HMENU menu = g_hMenu;
    g_hMenu = nullptr;
    // Zero would grey the item if the menu were reached; the last row left it enabled, so the
    // final check shows that it was not touched.
    g_ScriptArgs[0] = 0;
    EXPECT_EQ(enable(nullptr, 0x0E, 0, &g_ScriptEngine), 1) << "no menu: nothing to change";
    g_hMenu = menu;
    EXPECT_TRUE(TitleItemEnabled());
}
