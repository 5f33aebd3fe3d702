// The control commands played from assembled scripts through the command table, frame by
// frame on the test clock: timed and click waits, the choice list, the script's own windows
// and their button waits.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MessageFixture.h"
#include "Base/InputManager.h"
#include "FontFixture.h"
#include "Platform/TestClock.h"
#include "Platform/WinUser.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/ScriptEngine.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/control.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/messageskip.h"
#include "Src/tasklist.h"
#include "WindowFixture.h"

namespace {

using windowfixture::Record;

// A choice plate of w x h whose whole rectangle answers with its button id.
class Plate : public CButtonSprite {
public:
    // The hit mask has one byte per pixel, all set to 1, so each point of the rectangle counts as
    // a hit and no bitmap has to be loaded. The size is multiplied as size_t, as the array needs
    // it.
    Plate(int w, int h, int id) {
        m_w = w;
        m_h = h;
        m_drawFlags = SPRITE_ALPHA | SPRITE_BUTTON;
        m_id = id;
        m_hitMaskW = w;
        m_hitMaskH = h;
        m_hitMask.reset(new uint8_t[size_t(w) * h]);
        std::memset(m_hitMask.get(), 1, size_t(w) * h);
    }
    int Update(CDirtyRectList*, CRegionMap*, CGraphic*) override { return 1; }
    int Draw(CGraphic*, const RECT*, int) override { return 1; }
};

// Runs scripts on the global engine, task list and layers, so each test has to leave those globals
// as empty as it found them. A test calls Start once, then sets input or advances the clock, then
// calls Frame. The derived fixtures add windows or choice plates on top and call this SetUp first.
class ControlCommands : public ::testing::Test {
protected:
    messagefixture::MessageState messages_;  // put back after everything below is gone
    void SetUp() override {
        ConfigDefault();
        ResetGameState(&g_GameState);
        // Opening a gallery window and waiting on it change these two globals, so their values are
        // kept here and put back in TearDown. Otherwise one test's music window would affect the
        // next test.
        galleryWindowOpen_ = g_GalleryWindowOpen;
        musicWatch_ = g_MusicWatch;
        ASSERT_EQ(LayerInitialize(), 1);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ControlTestWindow";
        // Each test registers the class again under the same name. The result is not checked; what
        // counts is that the window below can be created.
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "ControlTestWindow", "control", WS_VISIBLE | WS_POPUP, 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        g_InputManager = new CInputManager(hwnd_);
    }
    void TearDown() override {
        // The engine and the tasks go first, so that no script or wait is still active when the
        // plates, windows and layers are deleted.
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        for (int d = 0; d < CHOICE_COUNT; ++d) {
            // ControlChoices allocates these plates and they are freed here. A plate must leave
            // the layer before its delete, or the layer would keep a pointer to a freed sprite; an
            // empty slot passes through, as deleting null does nothing.
            if (g_ChoiceSprites[d]) g_Layer3->RemoveObject(g_ChoiceSprites[d]);
            delete g_ChoiceSprites[d];
            g_ChoiceSprites[d] = nullptr;
        }
        // Script windows sit on the layers, so they have to go before LayerCleanup.
        DeleteAllObjectWindows();
        // What the window waits knew of the script windows goes with them.
        g_GalleryWindowOpen = galleryWindowOpen_;
        g_MusicWatch = musicWatch_;
        LayerCleanup();
        // The input manager was built on hwnd_, so it is deleted while that window still exists.
        delete g_InputManager;
        g_InputManager = nullptr;
        DestroyWindow(hwnd_);
    }

    // Assembles the source, packs it as the only script of an archive and opens it from disk. The
    // path is relative to the current directory. A failed ASSERT in here returns from Start only,
    // so the calling test would carry on with an engine that is not open.
    void Start(const char* source) {
        std::vector<uint8_t> image, archive;
        std::string error;
        ASSERT_TRUE(YxAssemble(source, image, error)) << error;
        ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, archive));
        std::filesystem::create_directories("Data");
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // archive is complete when Open reads it.
        std::ofstream("Data/SCR.ARC", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    }
    // One frame: the script step, then the tasks; input is what the test pressed before.
    int Frame() {
        // The step comes before the tasks, so a wait started in this step is already checked in
        // the same frame. When a task ends a wait, the step of that frame is over, and the
        // commands after the wait run only in the next Frame. The tests also count on a step
        // running through mov and stopping after a sys command.
        const int ended = g_ScriptEngine.Step();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(g_TaskList.Run(), 1);
        // A press lasts for one frame only; without this, one click would answer the next wait
        // too.
        g_InputManager->Clear();
        return ended;
    }
    void Click(int x, int y) {
        // The position is set before the press, as the wait looks for the button under the cursor.
        // The press stays pending until the next Frame handles and clears it.
        ASSERT_EQ(g_InputManager->SetMousePos(x, y), 1);
        g_InputManager->LButtonDown();
    }

    windowfixture::Game game_;
    plat::TestClock clock_;
    HWND hwnd_ = nullptr;
    int32_t galleryWindowOpen_ = 0;
    int32_t musicWatch_ = 0;
};

TEST_F(ControlCommands, ExecWaitWaitsForTheRestOfTheTimeSinceTimerStart) {
    Start(R"(
.label main
    sys TimerStart
    sys execWait 1000, 0
    mov v100, 1
)");
    Frame();
    EXPECT_EQ(g_GameState.waitState, 1);
    clock_.Advance(300);  // other work between the two commands
    Frame();
    ASSERT_EQ(g_ScriptEngine.runFlag, 0);
    // 300 + 699 = 999, one short of 1000, so the wait must hold; the last Advance(1) completes it.
    // A wait counted from execWait itself would still have 300 to go at that point.
    clock_.Advance(699);
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_ScriptVars[100], 0);
    clock_.Advance(1);
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_GameState.waitState, 0);
    Frame();
    EXPECT_EQ(g_ScriptVars[100], 1);
    EXPECT_EQ(g_TaskList.Count(), 0u);
}

TEST_F(ControlCommands, WaitsThatCannotStartFailAndTheScriptGoesOn) {
    Start(R"(
.label main
    sys execWait 1000, 0
    mov v100, 1
    sys TimerStart
    sys TimerStart
    sys Click
    mov v101, 1
)");
    // More frames than the four sys commands need. A wait that wrongly started would clear runFlag
    // and leave its task in the list, and v101 would never be set.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(g_ScriptVars[100], 1);  // execWait without TimerStart
    EXPECT_EQ(g_ScriptVars[101], 1);  // a second TimerStart and a Click while the timer runs
    // Still the state of the first TimerStart: neither the refused second one nor the refused
    // Click changes it.
    EXPECT_EQ(g_GameState.waitState, 1);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_TaskList.Count(), 0u);
}

TEST_F(ControlCommands, SkipModeAndClicksEndTheWaitsAsAllowed) {
    // The second argument of execWait decides whether skip mode or a click may cut the wait short.
    // The clock is not advanced here, so the 5000 can never run out by itself and an ended wait is
    // due to skip or click alone.
    struct Case {
        const char* source;
        int skip, click;
        bool endsAtOnce;
    } cases[] = {
        {".label main\n sys Click\n", 1, 0, true},
        {".label main\n sys Click\n", 0, 1, true},
        {".label main\n sys Click\n", 0, 0, false},
        {".label main\n sys TimerStart\n sys execWait 5000, 1\n", 1, 0, true},
        {".label main\n sys TimerStart\n sys execWait 5000, 1\n", 0, 1, true},
        {".label main\n sys TimerStart\n sys execWait 5000, 0\n", 1, 0, false},  // not shortened
        {".label main\n sys TimerStart\n sys execWait 5000, 0\n", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " skip " + std::to_string(c.skip) + " click " +
                     std::to_string(c.click));
        // A case that stays waiting leaves waitState set, and the next TimerStart or Click would
        // then be refused.
        ResetGameState(&g_GameState);
        Start(c.source);
        // Steps without running the tasks until the wait has begun, so that it meets the skip mode
        // or click set below on its very first run. Click needs one step, TimerStart with execWait
        // two. A Step result of 1 means the script has ended and stops the loop.
        while (g_ScriptEngine.runFlag && g_TaskList.Count() == 0 && g_ScriptEngine.Step() != 1) {
        }
        ASSERT_EQ(g_ScriptEngine.runFlag, 0);
        g_GameState.skipMode = c.skip;
        if (c.click) g_InputManager->LButtonDown();
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_ScriptEngine.runFlag, c.endsAtOnce ? 1 : 0);
        // While waiting, the state is 2 for Click and 1 for the timed wait; the source text tells
        // which one the case uses.
        EXPECT_EQ(g_GameState.waitState, c.endsAtOnce ? 0 : (std::strstr(c.source, "Click") ? 2 : 1));
        // The wait uses up the click that ends it, so the same press cannot also answer what
        // follows. This is checked before Clear, which would hide the difference.
        if (c.endsAtOnce && c.click) {
            EXPECT_EQ(g_InputManager->IsPressed(VK_LBUTTON), 0);
        }
        // The cases share one engine and one archive path, so the script is closed and any
        // unfinished wait dropped before the next Start writes the file again.
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        g_InputManager->Clear();
    }
}

// The message window and a script window with one button, from loose definitions.
class ControlWindows : public ControlCommands {
protected:
    void SetUp() override {
        ControlCommands::SetUp();
        windowfixture::WriteMessageWindow(game_);
        game_.Image("test\\frame.bmp", 300, 200);
        game_.Button("test\\ok.bmp", 40, 20);
        game_.Button("test\\extra.bmp", 40, 20);
        // Container 500 is the root; the frame image and button 7 name it as their parent, and
        // their positions are relative to it.
        game_.Write("test\\test.wdd",
                    WriteWddFile(2, {Record(500, WDD_CONTAINER, 0, 0, 300, 200, 0),
                                     Record(1, WDD_IMAGE, 0, 0, 300, 200, 500, "test\\frame.bmp"),
                                     Record(7, WDD_BUTTON, 10, 10, 40, 20, 500, "test\\ok.bmp")}));
    }
    // The command through the table, with its arguments in the argument registers.
    int Call(int id, std::vector<int> args) {
        // CallSyscall gets the number of arguments less one: {1901, 100, 50} passes 2. No step or
        // task runs here, so a test sees the command's direct effect.
        for (size_t i = 0; i < args.size(); ++i) g_ScriptArgs[i] = args[i];
        return g_ScriptEngine.CallSyscall(id, int(args.size()) - 1, &g_ScriptEngine);
    }
};

TEST_F(ControlWindows, ShowObjectWindowPutsTheMessageWindowOnItsLayer) {
    Start(".label main\n exit\n");
    EXPECT_EQ(Call(SYS_ShowObjectWindow, {100, 1}), 1);  // not loaded: succeeds, nothing shown
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    CSprite* button = GetWindowSprite(100, 1100, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Call(SYS_ShowObjectWindow, {100, 1}), 1);
    EXPECT_TRUE(GetObjectWindow(100)->IsShown());
    EXPECT_EQ(GetObjectWindow(100)->GetLayer(), g_Layer3);
    // The point (605, 465) is on button 1100. The cursor is not moved again, so the hit test
    // giving 0 after hiding shows that the window's regions went with it.
    ASSERT_EQ(g_InputManager->SetMousePos(600 + 5, 450 + 10 + 5), 1);
    EXPECT_EQ(g_Layer3->HitTestCursor(), 1100);
    EXPECT_EQ(Call(SYS_ShowObjectWindow, {100, 0}), 1);
    EXPECT_FALSE(GetObjectWindow(100)->IsShown());
    EXPECT_EQ(g_Layer3->HitTestCursor(), 0);
}

TEST_F(ControlWindows, SkipAutoOffEndsBothModesAndFreesTheModeButtons) {
    Start(".label main\n exit\n");
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    g_GameState.skipMode = 1;
    g_GameState.autoMode = 1;
    // Puts the button in a state other than 0 first, so that the final check shows the command
    // released it.
    GetWindowButton(100, 1102, 0)->SetState(1, 2);
    EXPECT_EQ(Call(SYS_SkipAutoOff, {0}), 1);
    EXPECT_EQ(g_GameState.skipMode, 0);
    EXPECT_EQ(g_GameState.autoMode, 0);
    EXPECT_EQ(GetWindowButton(100, 1102, 0)->GetState(), 0);
}

TEST_F(ControlWindows, WindowCommandsOnAMissingWindowFail) {
    Start(".label main\n exit\n");
    // Unlike ShowObjectWindow, these report failure. A wait begun on a window that does not exist
    // would have no button to end it, so no task and no mode may be left behind.
    EXPECT_EQ(Call(SYS_OpenObjectWindow, {4242, 0, 0}), 0);
    EXPECT_EQ(Call(SYS_CloseObjectWindow, {500}), 0);
    EXPECT_EQ(Call(SYS_Input, {500}), 0);
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
}

// A definition whose root carries another id than the one asked for opens under its own id,
// shown and closable by it; the mismatch is logged, and the id asked for opens nothing.
TEST_F(ControlWindows, AWindowWhoseRootHasAnotherIdOpensUnderThatId) {
    game_.Write("win_cg1\\win_cg1.wdd",
                WriteWddFile(2, {Record(500, WDD_CONTAINER, 0, 0, 300, 200, 0),
                                 Record(7, WDD_BUTTON, 10, 10, 40, 20, 500, "test\\ok.bmp")}));
    Start(".label main\n exit\n");
    EXPECT_EQ(Call(SYS_OpenObjectWindow, {1901, 100, 50}), 1);
    EXPECT_EQ(GetObjectWindow(1901), nullptr);
    ASSERT_NE(GetObjectWindow(500), nullptr);
    EXPECT_TRUE(GetObjectWindow(500)->IsShown());
    EXPECT_EQ(g_GameState.mode, MODE_OBJECT);
    EXPECT_EQ(g_GalleryWindowOpen, 0);  // window 500 is no gallery window
    // Window position plus button offset plus 5 pixels inside: (115, 65).
    ASSERT_EQ(g_InputManager->SetMousePos(100 + 10 + 5, 50 + 10 + 5), 1);
    EXPECT_EQ(g_Layer5->HitTestCursor(), 7);
    EXPECT_EQ(game_.dir.Read("ERRORLOG.TXT"),
              "オブジェクトウインドウ : 1901 の定義ファイルはウインドウ 500 を定義しています。\n");
    EXPECT_EQ(Call(SYS_CloseObjectWindow, {1901}), 0);
    EXPECT_EQ(Call(SYS_CloseObjectWindow, {500}), 1);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_EQ(g_Layer5->HitTestCursor(), 0);
}

TEST_F(ControlWindows, AWindowWaitIsAnsweredByItsButtonsOrTheRightButton) {
    Start(R"(
.label main
    sys OpenObjectWindowByName "test\test.wdd", 100, 50
    mov v100, a0
    sys AddWindowButton 500, 9, 60, 10, "test\extra.bmp"
    sys Input 500
    mov v101, a0
    sys Input 500
    mov v102, a0
    sys Input 500
    mov v103, a0
    sys CloseObjectWindow 500
    mov v104, 1
)");
    // The first frame opens the window; the second copies a0 to v100 and adds the button.
    Frame();
    Frame();
    EXPECT_EQ(g_ScriptVars[100], 500);
    EXPECT_EQ(g_GameState.mode, MODE_OBJECT);
    ASSERT_NE(GetObjectWindow(500), nullptr);
    EXPECT_EQ(GetObjectWindow(500)->GetLayer(), g_Layer5);
    Frame();  // the wait starts
    ASSERT_EQ(g_ScriptEngine.runFlag, 0);
    Click(100 + 150, 50 + 150);  // the frame, no button: keeps waiting
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    // Button 7 covers x 110 to 149 on screen and the added button 9 starts at 160, so the two
    // clicks cannot be mistaken for each other.
    Click(100 + 10 + 5, 50 + 10 + 5);
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    // This frame stores the answer and also starts the second Input, so the next click meets a
    // wait that is already running.
    Frame();
    EXPECT_EQ(g_ScriptVars[101], 7);
    Click(100 + 60 + 5, 50 + 10 + 5);  // the added button, relative to the window
    Frame();
    Frame();
    EXPECT_EQ(g_ScriptVars[102], 9);
    g_InputManager->RButtonDown();
    Frame();
    // One frame stores the cancel result and closes the window, the next sets v104; the third is
    // to spare.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(g_ScriptVars[103], INPUT_CANCELLED);
    EXPECT_EQ(g_ScriptVars[104], 1);
    EXPECT_EQ(GetObjectWindow(500), nullptr);
    ASSERT_EQ(g_InputManager->SetMousePos(100 + 10 + 5, 50 + 10 + 5), 1);
    EXPECT_EQ(g_Layer5->HitTestCursor(), 0);
}

TEST_F(ControlWindows, AMusicWindowsWaitEndsWhenTheMusicHasStopped) {
    game_.Write("test\\music.wdd",
                WriteWddFile(2, {Record(1921, WDD_CONTAINER, 0, 0, 300, 200, 0),
                                 Record(7, WDD_BUTTON, 10, 10, 40, 20, 1921, "test\\ok.bmp")}));
    Start(R"(
.label main
    sys OpenObjectWindowByName "test\music.wdd", 0, 0
    sys Input 1921
    mov v100, a0
    sys Input 1921
    mov v101, a0
)");
    Frame();
    EXPECT_EQ(g_GalleryWindowOpen, 1);
    bgmbuf_Play(0, 1);  // a channel that plays while no stream sounds any more
    // The wait starts and ends within this one frame: the task finds the watched music silent and
    // answers -1 instead of a button id.
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    bgmbuf_Stop(0);
    Frame();  // the next wait, without music
    EXPECT_EQ(g_ScriptVars[100], -1);

    // Without music the wait goes on, and a gallery window keeps Up and Down to itself.
    g_InputManager->SetMousePos(5, 5);
    g_InputManager->KeyDown(VK_DOWN);
    Frame();
    EXPECT_EQ(g_MusicWatch, 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_Layer5->GetRegions()->GetSelectedId(), 0);
    Click(15, 15);
    Frame();
    Frame();
    EXPECT_EQ(g_ScriptVars[101], 7);
}

class ControlChoices : public ControlCommands {
protected:
    void SetUp() override {
        ControlCommands::SetUp();
        int w = 0, h = 0;
        std::vector<uint8_t> px = fontfixture::StampedSheet(4, 0, &w, &h, fontfixture::CellNumberStamp);
        const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
        for (int s = 0; s < 3; ++s) {
            // Each sheet is stamped with its own glyph count, and w and h are set anew for it.
            px = fontfixture::StampedSheet(4, CBitmapFont::GetSheetGlyphCount(s), &w, &h,
                                           fontfixture::CellNumberStamp);
            std::filesystem::create_directories(game_.Data(""));
            ASSERT_TRUE(WriteGlyphSheetPng(game_.Data(names[s]).c_str(), w, h, px.data()));
        }
        ASSERT_EQ(g_BitmapFont.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2,
                                    29, 29),
                  1);
        for (int d = 0; d < CHOICE_COUNT; ++d) {
            // Ids start at 1, so the answer in a0 is the choice's place in the list: the second
            // plate gives 2.
            g_ChoiceSprites[d] = new Plate(kW, kH, d + 1);
            g_ChoiceTexts[d].AttachLink(&g_BitmapFont, &link_);
        }
    }
    static constexpr int kW = 401, kH = 40;
    fontfixture::RecordingLink link_;
};

TEST_F(ControlChoices, AListOfThreeIsPlacedAndAnswered) {
    Start(R"(
.label main
    sys Input 100, "one", "two", "three"
    mov v100, a0
)");
    g_GameState.skipMode = 1;  // a choice ends skipping
    Frame();
    ASSERT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_GameState.mode, MODE_CHOICE);
    EXPECT_EQ(g_GameState.choiceCount, 3);
    EXPECT_EQ(g_GameState.skipMode, 0);
    for (int d = 0; d < 3; ++d) {
        // Centred with integer division: (800 - 401) / 2 = 199. The tops are 52 apart, at 150, 202
        // and 254.
        EXPECT_EQ(g_ChoiceSprites[d]->GetX(), (800 - kW) / 2);
        EXPECT_EQ(g_ChoiceSprites[d]->GetY(), 150 + d * (kH + 12));
        COLORREF colour = 0;
        g_ChoiceTexts[d].GetTextColor(&colour);
        EXPECT_EQ(colour, 0x00FFFFFFu);  // never chosen before
    }

    // Up and Down from outside every plate select the last and the first choice.
    ASSERT_EQ(g_InputManager->SetMousePos(5, 5), 1);
    g_InputManager->KeyDown(VK_UP);
    Frame();
    EXPECT_EQ(g_Layer3->GetRegions()->GetSelectedId(), 3);
    int x = 0, y = 0;
    ASSERT_EQ(g_InputManager->GetMousePos(&x, &y), 1);
    // The key moves the cursor itself onto the plate, not just the selection. That is why it is
    // put back to (5, 5) before Down is tried.
    EXPECT_EQ(g_Layer3->HitTestCursor(), 3);
    ASSERT_EQ(g_InputManager->SetMousePos(5, 5), 1);
    g_InputManager->KeyDown(VK_DOWN);
    Frame();
    EXPECT_EQ(g_Layer3->GetRegions()->GetSelectedId(), 1);
    EXPECT_EQ(g_Layer3->HitTestCursor(), 1);

    // A window wait is cancelled by the right button; a choice list has to be answered.
    g_InputManager->RButtonDown();  // no answer here
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    // y is 207, inside the second plate, which runs from 202 to 241.
    Click(400, 150 + kH + 12 + 5);
    Frame();
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_EQ(g_GameState.choiceCount, 0);
    EXPECT_EQ(g_Layer3->HitTestCursor(), 0);  // the plates are gone
    Frame();
    EXPECT_EQ(g_ScriptVars[100], 2);
}

// A choice string that says "none" (0xFFFF) fails the command: no plate is shown.
// A choice whose key the read-message data knows is shown in the colour of read text.
TEST_F(ControlChoices, AChoiceReadBeforeIsShownInTheReadColour) {
    Start(R"(
.label main
    sys Input 100, "one", "two", "three"
)");
    g_MessageSkipData.Clear();
    // A last argument of 1 records the string as read; 0, as used further down, only asks.
    g_MessageSkipData.TestRead("main", 1, 1);  // "two", string 1 of the script
    Frame();
    ASSERT_EQ(g_GameState.mode, MODE_CHOICE);
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        COLORREF colour = 0;
        g_ChoiceTexts[d].GetTextColor(&colour);
        EXPECT_EQ(colour, d == 1 ? COLORREF(g_Config.RgbTextLook) : 0x00FFFFFFu);
    }
    // Asking does not record: the others stay unread.
    EXPECT_EQ(g_MessageSkipData.TestRead("main", 0, 0), 0);
    // The read data is global and TearDown does not touch it, so it is emptied here for later
    // tests.
    g_MessageSkipData.Clear();
}

TEST_F(ControlChoices, AListWithAMissingStringFails) {
    // The first string is valid, so the empty layer below shows that one bad string stops the
    // whole list, not just its own plate.
    Start(".label main\n sys Input 100, \"one\", 0xFFFF\n mov v100, 1\n");
    Frame();
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_EQ(g_Layer3->GetParts().size(), 0u);
    Frame();
    EXPECT_EQ(g_ScriptVars[100], 1);
}

TEST_F(ControlChoices, AListWithoutChoicesFails) {
    // Without a string there would be no plate to click and the wait could not be answered, so the
    // command has to fail and let the script go on.
    Start(".label main\n sys Input 100\n mov v100, 1\n");
    Frame();
    Frame();
    EXPECT_EQ(g_ScriptVars[100], 1);
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
}

}  // namespace
