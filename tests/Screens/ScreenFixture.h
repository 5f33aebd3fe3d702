// The system screens' stage: a game folder with the screens' window definitions, the five
// real layers of the 2D emulation with their click regions, the bitmap font, a game window
// with the input manager, and a frame that runs the task list on the latched input.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Src/FontFixture.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/mainwndproc.h"
#include "Src/WindowFixture.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/tasklist.h"
#include "Src/textcanvas.h"
#include "Src/winmain.h"

namespace screenfixture {

using windowfixture::Record;
using windowfixture::Sbd;

// A task that counts its runs: what a system screen must pause.
inline int g_sceneRuns = 0;
inline int32_t SceneTask(int32_t, int32_t*, void*) {
    ++g_sceneRuns;
    return 1;
}

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        wheelRequest_ = g_WheelRequest;
        ConfigDefault();
        ResetGameState(&g_GameState);
        g_SysConfig.DrawMode = 1;
        ASSERT_EQ(LayerInitialize(), 1);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ScreenTestWindow";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "ScreenTestWindow", "screens", WS_VISIBLE | WS_POPUP, 0, 0, 800, 600, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        g_hWnd = hwnd_;
        g_InputManager = new CInputManager(hwnd_);
        int w = 0, h = 0;
        const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
        std::filesystem::create_directories(game_.Data(""));
        for (int s = 0; s < 3; ++s) {
            std::vector<uint8_t> px = fontfixture::StampedSheet(4, CBitmapFont::GetSheetGlyphCount(s), &w, &h,
                                                                fontfixture::CellNumberStamp);
            ASSERT_TRUE(WriteGlyphSheetPng(game_.Data(names[s]).c_str(), w, h, px.data()));
        }
        ASSERT_EQ(g_BitmapFont.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29), 1);
        g_MessageText.Attach(&g_BitmapFont, g_Layer4);
        g_MessageText.SetArea(80, 493, 80 + 640, 493 + 101, 24, 24);
        g_NameText.Attach(&g_BitmapFont, g_Layer4);
        g_NameText.SetArea(37, 440, 37 + 229, 440 + 29, 24, 24);
        g_TextCanvas.Create(800, 600);
        windowfixture::WriteMessageWindow(game_);
        ASSERT_EQ(LoadObjectWindow(nullptr, WINDOW_MESSAGE), WINDOW_MESSAGE);
        GetObjectWindow(WINDOW_MESSAGE)->Show(g_Layer3, 1);
        g_sceneRuns = 0;
        scene_ = g_TaskList.Regist(SceneTask, nullptr, TASK_RUN, 0);
        // A message waits for the player.
        g_GameState.mode = MODE_MESSAGE;
        g_ScriptEngine.runFlag = 1;
    }
    void TearDown() override {
        g_TaskList.Clear();
        DeleteAllObjectWindows();
        g_MessageText.Reset();
        g_NameText.Reset();
        LayerCleanup();
        delete g_InputManager;
        g_InputManager = nullptr;
        g_hWnd = nullptr;
        DestroyWindow(hwnd_);
        g_WheelRequest = wheelRequest_;  // a wheel or Page Up asked for and not taken
    }

    // One frame's task pass on what the test latched, then the latches are cleared.
    void Frame() {
        EXPECT_EQ(g_TaskList.Run(), 1);
        g_InputManager->Clear();
    }
    void Click(int x, int y) {
        ASSERT_EQ(g_InputManager->SetMousePos(x, y), 1);
        g_InputManager->LButtonDown();
        Frame();
    }
    void RightClick() {
        g_InputManager->RButtonDown();
        Frame();
    }
    void Key(int vk) {
        g_InputManager->KeyDown(vk);
        Frame();
    }
    // The screen state the protocol promises to restore.
    void ExpectBackToTheMessage() {
        EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
        EXPECT_EQ(g_ScriptEngine.runFlag, 1);
        const TaskRecord* scene = g_TaskList.Find(scene_);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->state, TASK_RUN);
    }
    void ExpectScenePaused() {
        const TaskRecord* scene = g_TaskList.Find(scene_);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->state, TASK_PAUSE);
        EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    }
    std::string ErrorLog() const { return game_.dir.Read("ERRORLOG.TXT"); }

    // ---- the windows' definitions ---------------------------------------------------------

    void Button(std::vector<WddRecord>& records, int id, int x, int y, int w, int h, int parent,
                const std::string& folder) {
        const std::string name = folder + "\\b" + std::to_string(id) + ".bmp";
        game_.Button(name, w, h);
        records.push_back(Record(id, WDD_BUTTON, x, y, w, h, parent, name.c_str()));
    }
    // A scroll bar whose step buttons answer down and up, vertical, at (x, y).
    void Bar(std::vector<WddRecord>& records, int id, int x, int y, int parent, const std::string& folder, int down,
             int up) {
        const std::string p = folder + "\\bar" + std::to_string(id);
        game_.Button(p + "a.bmp", 10, 10);
        game_.Button(p + "b.bmp", 10, 10);
        game_.Image(p + "t.bmp", 10, 100);
        game_.Image(p + "h.bmp", 10, 10);
        const std::string sbd = p + ".sbd";
        game_.Write(sbd, WriteSbdFile(Sbd(1, down, up, (p + "a.bmp").c_str(), (p + "t.bmp").c_str(),
                                          (p + "b.bmp").c_str(), (p + "h.bmp").c_str())));
        records.push_back(Record(id, WDD_SCROLLBAR, x, y, 0, 0, parent, sbd.c_str()));
    }
    void Write(const std::string& folder, const std::vector<WddRecord>& records) {
        game_.Write(folder + "\\" + folder + ".wdd", WriteWddFile(2, records));
    }

    // The popup: 200 x 150 with its four buttons in a column.
    void WritePopup() {
        std::vector<WddRecord> r = {Record(102, WDD_CONTAINER, 0, 0, 200, 150, 0)};
        for (int i = 0; i < 4; ++i) Button(r, 1105 + i, 10, 5 + 36 * i, 180, 30, 102, "win_popup");
        Write("win_popup", r);
    }

    // The message log: voice buttons at the left of each place, four paging buttons and the
    // close button at the right, the bar at the far right.
    void WriteLogWindow() {
        std::vector<WddRecord> r = {Record(103, WDD_CONTAINER, 0, 0, 800, 600, 0)};
        for (int i = 0; i < 3; ++i) Button(r, 1109 + i, 10, 90 + 144 * i, 40, 20, 103, "win_log");
        for (int i = 0; i < 4; ++i) Button(r, 1112 + i, 730, 100 + 40 * i, 40, 20, 103, "win_log");
        Button(r, 1116, 730, 500, 40, 20, 103, "win_log");
        Bar(r, 104, 780, 100, 103, "win_log", 901, 902);
        Write("win_log", r);
    }

    windowfixture::Game game_;  // first: the game folder is the current directory
    plat::TestClock clock_;
    HWND hwnd_ = nullptr;
    int scene_ = -1;
    int32_t wheelRequest_ = 0;
};

}  // namespace screenfixture
