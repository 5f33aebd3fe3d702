// The main loop inside this process: WinMain with the window it opens, frames only while
// the application is active, and the end through a posted WM_CLOSE.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MessageFixture.h"
#include "Base/InputManager.h"
#include "Base/Timing.h"
#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/StartupFixture.h"
#include "Src/mainwndproc.h"
#include "Src/tasklist.h"
#include "Src/winmain.h"
#include "support/CountingDisplay.h"
#include "support/FreshProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Script {
    int phase = 0;
    DWORD frames = 0;
    int idle = 0;
    bool clientOk = false;
    bool framesWhileInactive = false;
    int activeSeen = 0;
    plat::test::ScriptedMessageBoxes* boxes = nullptr;
};

void Step(void* ctx) {
    Script& s = *static_cast<Script*>(ctx);
    if (!g_hWnd || !IsWindow(g_hWnd)) return;
    const DWORD frames = g_FrameLimiter.GetFrameCount();
    switch (s.phase) {
    case 0: {
        RECT c{};
        GetClientRect(g_hWnd, &c);
        s.clientOk = c.right == 800 && c.bottom == 600;
        if (g_AppActive) {
            s.frames = frames;
            s.phase = 1;
        }
        break;
    }
    case 1:
        if (frames >= s.frames + 3) {  // frames run while active
            plat::test::InjectFocus(g_hWnd, false);
            s.phase = 2;
        }
        break;
    case 2:
        if (!g_AppActive) {
            s.frames = frames;
            s.phase = 3;
        }
        break;
    case 3:
        // Inactive: each message wakes the loop, but no frame runs.
        if (frames != s.frames) s.framesWhileInactive = true;
        if (++s.idle < 5) {
            PostMessageA(g_hWnd, WM_NULL, 0, 0);
        } else {
            plat::test::InjectFocus(g_hWnd, true);
            s.phase = 4;
        }
        break;
    case 4:
        // Frames run again; a close is heard once the window's quiet second is over.
        if (g_AppActive && frames > s.frames + 2 && GetTickCount() - g_ModeTick > QUIET_PERIOD_MS) {
            s.boxes->Answer(IDYES);  // yes, the player means to quit
            PostMessageA(g_hWnd, WM_CLOSE, 0, 0);
            s.phase = 5;
        }
        break;
    default:
        break;
    }
}

void PlayTheMainLoop() {
    // The program's folder is this test's own: keep its files apart from other runs.
    const fs::path run = fs::path(SP_BINARY_DIR) / "tmp-mainloop";
    fs::remove_all(run);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // The program's folder is the folder of this test program: the start's data goes there.
    const fs::path data = fs::path(SP_BINARY_DIR) / "Data";
    fs::remove_all(data);
    startup::WriteGameData(SP_BINARY_DIR);
    plat::TestClock clock;
    plat::test::ScriptedMessageBoxes boxes;
    Script script;
    script.boxes = &boxes;
    plat::test::SetRetrievalHook(&Step, &script);
    static int instance;
    char cmd[] = "";
    int code = WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, cmd, SW_SHOWNORMAL);
    plat::test::SetRetrievalHook(nullptr, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(script.phase, 5);
    EXPECT_TRUE(script.clientOk);
    EXPECT_FALSE(script.framesWhileInactive);
    EXPECT_EQ(g_Quitting, 1);
    // The close asks first; a machine without a sound device may say so at the start.
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().text, "本当に終了しますか？");
    for (size_t i = 0; i + 1 < boxes.calls().size(); ++i)
        EXPECT_EQ(boxes.calls()[i].text, "サウンドドライバの初期化に失敗しました。");
    // The cleanup's steps in their order and then the loop's end line, in the program's
    // folder (the current directory by now).
    std::ifstream in("REPORT.log", std::ios::binary);
    std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string end = "[CleanupApp]: VORBIS.ACMを破棄しています。\nシステムは正常に終了しました。\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    size_t at = 0;
    for (const char* step : {"[CleanupApp]: コンフィグウインドウ", "[CleanupApp]: コンフィグデータを保存",
                             "[CleanupApp]: <GameCleanup>を開始", "[GameCleanup]: 背景バッファを解放しています",
                             "[GameCleanup]: ＢＧＭバッファを解放しました", "[CleanupApp]: <GameCleanup>は完了",
                             "[CleanupApp]: 入力管理", "[CleanupApp]: メニューを破棄"}) {
        const size_t found = report.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        if (found != std::string::npos) at = found;
    }
    fs::remove_all(data);
    // A nested pass after the end sees WM_QUIT again and says so.
    EXPECT_FALSE(PumpMessages());
    fs::remove_all(run);
}

}  // namespace

// WinMain starts the program and runs once in its process, so the whole run is played in a
// fresh one.
TEST(MainLoop, RunsFramesOnlyWhileActiveAndEndsOnClose) { ExpectInAFreshProcess(PlayTheMainLoop); }

TEST(MainLoop, TheDebugSwitchIsFoundAnywhereInTheCommandLine) {
    EXPECT_EQ(HasDebugSwitch("-d"), 1);
    EXPECT_EQ(HasDebugSwitch("x -dx"), 1);
    EXPECT_EQ(HasDebugSwitch("-D"), 0);
    EXPECT_EQ(HasDebugSwitch(""), 0);
    DebugSwitch(2);  // accepted, no effect
}

namespace {

int g_calls = 0;
int32_t FailingTask(int32_t, int32_t*, void*) {
    ++g_calls;
    return 0;
}

}  // namespace

TEST(FrameStep, AFailingTaskAsksEveryFrameUntilThePlayerEndsIt) {
    plat::TestClock clock;
    g_calls = 0;
    plat::test::ScriptedMessageBoxes boxes;
    ASSERT_GT(g_TaskList.Regist(&FailingTask, nullptr, TASK_RUN, 0), 0);
    boxes.Answer(IDNO);
    boxes.Answer(IDNO);
    boxes.Answer(IDYES);
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_EQ(g_calls, 3);
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_EQ(boxes.calls()[0].type, UINT(MB_YESNO | MB_ICONHAND));
    EXPECT_EQ(boxes.calls()[0].text,
              "実行中のタスクでエラーが発生しました。\nこのまま実行を続けることは不可能と思われます。\n終了しますか？");
    g_TaskList.Clear();
}

TEST(FrameStep, DuringAMovieOnlyInputIsClearedAndTheFrameWaited) {
    plat::TestClock clock;
    CInputManager input(nullptr);
    g_InputManager = &input;
    g_calls = 0;
    ASSERT_GT(g_TaskList.Regist(&FailingTask, nullptr, TASK_RUN, 0), 0);
    g_GameState.mode = MODE_MOVIE;
    g_FrameInterrupt = 1;
    input.KeyDown(VK_SPACE);
    const DWORD before = g_FrameLimiter.GetFrameCount();
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_FrameInterrupt, 0);
    EXPECT_EQ(g_calls, 0);  // no task pass
    EXPECT_EQ(input.IsPressed(VK_SPACE), 0);
    EXPECT_EQ(g_FrameLimiter.GetFrameCount(), before + 1);
    g_GameState.mode = MODE_NONE;
    g_TaskList.Clear();
    g_InputManager = nullptr;
}

int32_t StartMovieTask(int32_t, int32_t* state, void*) {
    g_GameState.mode = MODE_MOVIE;
    *state = TASK_END;
    return 1;
}

// A movie that starts during the frame's task pass covers the screen at once: the frame does
// not present the scene over its first picture.
TEST(FrameStep, AMovieStartedInTheFrameIsNotDrawnOver) {
    plat::TestClock clock;
    CountingDisplay display;
    g_Display = &display;
    ASSERT_GT(g_TaskList.Regist(&StartMovieTask, nullptr, TASK_RUN, 0), 0);
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(display.presents, 0);
    g_GameState.mode = MODE_NONE;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(display.presents, 1);
    g_Display = nullptr;
    g_TaskList.Clear();
}

TEST(FrameStep, QuittingLeavesInputAndTheFrameWaitAlone) {
    plat::TestClock clock;
    CInputManager input(nullptr);
    g_InputManager = &input;
    g_Quitting = 1;
    input.KeyDown(VK_SPACE);
    const DWORD before = g_FrameLimiter.GetFrameCount();
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(input.IsPressed(VK_SPACE), 1);
    EXPECT_EQ(g_FrameLimiter.GetFrameCount(), before);
    g_Quitting = 0;
    g_InputManager = nullptr;
}

namespace {

// A started game on a window with the program's window procedure, as WinMain leaves it
// before the main loop, in a game folder of its own.
class RunningGame : public ::testing::Test {
protected:
    messagefixture::MessageState messages_;  // put back after everything below is gone
    void Start(const std::string& mainScript) {
        startup::Contents contents;
        contents.mainScript = mainScript;
        folder_ = std::make_unique<startup::GameFolder>(contents);
        ASSERT_NE(startup::OpenMainWindow("RunningGame", MainWndProc), nullptr);
        boxes_ = std::make_unique<plat::test::ScriptedMessageBoxes>();
        ASSERT_EQ(AppInitialize(), 1);
        boxes_.reset();  // a machine without a sound device may have said so
        boxes_ = std::make_unique<plat::test::ScriptedMessageBoxes>();
        g_AppActive = 1;
        clock_.Advance(QUIET_PERIOD_MS + 1);
        g_ScriptVars[VAR_RESTART_REASON] = 0;
    }
    void TearDown() override {
        if (!folder_) return;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {  // the WM_QUIT posted again
        }
        if (g_hWnd && IsWindow(g_hWnd)) DestroyWindow(g_hWnd);
        CleanupApp();
        g_hWnd = nullptr;
        g_Quitting = 0;
        g_AppActive = 0;
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        ResetGameState(&g_GameState);
        boxes_.reset();
        folder_.reset();
    }
    std::vector<std::string> Texts() const { return startup::Texts(*boxes_); }

    plat::TestClock clock_;
    std::unique_ptr<plat::test::ScriptedMessageBoxes> boxes_;
    std::unique_ptr<startup::GameFolder> folder_;
};

const char kReallyReturn[] = "本当によろしいですか？";
const char kReallyQuit[] = "本当に終了しますか？";

// What the player does while a command waits in nested frames: posted before the wait.
UINT g_requestMessage = 0;
WPARAM g_requestWParam = 0;
LPARAM g_requestLParam = 0;
char g_loadFolder[] = "Save";

int32_t NeverEnds(int32_t, int32_t*, void*) { return 1; }

// A command that waits in nested frames, as a text event script's choice does, while the
// player asks for something and then closes the window and says Yes.
int32_t WaitThroughAClose(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    PostMessageA(g_hWnd, g_requestMessage, g_requestWParam, g_requestLParam);
    PostMessageA(g_hWnd, WM_CLOSE, 0, 0);
    const int task = g_TaskList.Regist(NeverEnds, nullptr, TASK_RUN, 0);
    g_TaskList.Wait(task);
    return 1;
}

}  // namespace

// The window is closed during the nested wait in which a return to the title or a load was
// asked for: the cleanup has run when the step returns, and what was left for after the step
// is forgotten with the game.
TEST_F(RunningGame, ACloseDuringANestedWaitDropsTheRequestsLeftForAfterTheStep) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"return to the title", WM_COMMAND, ID_RETURNTITLE, 0, {kReallyReturn, kReallyQuit}},
        {"load", WM_LOADSAVE, WPARAM(g_loadFolder), 0, {kReallyQuit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(".label main\n    cmd 0x120\nagain:\n    sys Nop04\n    jmp again\n");
        static const SyscallEntry kTable[] = {{0x120, WaitThroughAClose}, {SYS_TABLE_END, nullptr}};
        g_ScriptEngine.RegistSyscalls(kTable);
        g_requestMessage = c.message;
        g_requestWParam = c.wParam;
        g_requestLParam = c.lParam;
        for (int i = 0; i < 2; ++i) boxes_->Answer(IDYES);
        EXPECT_EQ(RunFrame(), 1);
        EXPECT_EQ(g_Quitting, 1);
        EXPECT_EQ(g_Display, nullptr) << "cleaned up";
        EXPECT_FALSE(IsReturnToTitlePending());
        EXPECT_FALSE(IsLoadPending());
        EXPECT_EQ(Texts(), c.boxes);
        EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0) << "neither a return nor a load was carried out";
        TearDown();
    }
}

// The last frame of the script ends the program through WM_DESTROY in that frame, without
// the frame's input clearing and wait; a return to the title queued behind it finds nothing
// to return to.
TEST_F(RunningGame, TheScriptsEndDestroysTheGameInItsFrameAndLaterCommandsFindNothing) {
    Start(".label main\n    exit\n");
    PostMessageA(g_hWnd, WM_COMMAND, ID_RETURNTITLE, 0);
    boxes_->Answer(IDYES);
    DWORD frames = 0;
    int result = 0;
    for (int i = 0; i < 4 && g_Display; ++i) {  // the script runs to its end
        frames = g_FrameLimiter.GetFrameCount();
        result = RunFrame();
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_Display, nullptr) << "WM_DESTROY ran the cleanup";
    EXPECT_EQ(g_FrameLimiter.GetFrameCount(), frames) << "the last frame did not wait";
    const std::vector<std::string> report = startup::ReportLines(*folder_);
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.back().find("[CleanupApp]: VORBIS.ACMを破棄しています。"), std::string::npos);

    // The queued command, then WM_QUIT (the hidden window may have made the game inactive,
    // and then each pass takes one message).
    bool ended = false;
    for (int i = 0; i < 4 && !ended; ++i) ended = !PumpMessages();
    EXPECT_TRUE(ended);
    EXPECT_EQ(g_Quitting, 1);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0);
}

// The save folder's write test makes a file of its own or fails: a name that is taken is
// left as it is (a link is never followed to what it points at), and nothing stays behind.
TEST(SaveFolderWriteTest, WritesOnlyAFileOfItsOwnAndLeavesNothingBehind) {
    TempDir dir;
    const fs::path test = dir.path() / "Save" / "SP2ADMINTEST.DAT";
    fs::create_directories(dir.path() / "Save");
    EXPECT_EQ(SaveFolderWritable(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(test)));

    struct Case {
        const char* target;  // what a link under the test file's name points at
        bool exists;
    };
    const Case cases[] = {{"player.dat", true}, {"nowhere.dat", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        if (c.exists) dir.Write(c.target, "the player's");
        fs::create_symlink(dir.path() / c.target, test);
        EXPECT_EQ(SaveFolderWritable(), 0);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(test)));
        EXPECT_EQ(fs::exists(dir.path() / c.target), c.exists);
        if (c.exists) {
            EXPECT_EQ(dir.Read(c.target), "the player's");
        }
        fs::remove(test);
    }

    // The byte cannot be written (no file may grow): a failed test, and no file left.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const int result = SaveFolderWritable();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(test)));
}
