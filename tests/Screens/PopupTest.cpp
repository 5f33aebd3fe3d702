// The popup menu and the hidden message window: where the popup opens, what it allows before a
// game runs, how its buttons lead on, and how each screen pauses the game and gives it back.
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "Src/popup.h"
#include "Src/sprite.h"
#include "Src/systemscreen.h"

namespace {

class Popup : public screenfixture::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        WritePopup();
    }
    CObjectWindow* Window() const { return GetObjectWindow(WINDOW_POPUP); }
    // The middle of a popup button, the popup at (x, y).
    void ClickButton(int id, int x, int y) { Click(x + 100, y + 5 + 36 * (id - POPUP_HIDE) + 15); }
};

TEST_F(Popup, OpensAtTheCursorKeptInsideTheScreen) {
    struct Case {
        int mx, my, x, y;
    };
    const Case cases[] = {{700, 550, 600, 450}, {100, 80, 100, 80}, {799, 10, 600, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mx);
        ASSERT_EQ(g_InputManager->SetMousePos(c.mx, c.my), 1);
        ASSERT_EQ(PopupInitialize(nullptr), 1);
        EXPECT_EQ(Window()->GetX(), c.x);
        EXPECT_EQ(Window()->GetY(), c.y);
        EXPECT_EQ(g_GameState.mode, MODE_POPUP);
        ExpectScenePaused();
        RightClick();  // moves it to the cursor again and stays open
        EXPECT_NE(Window(), nullptr);
        Click(0, 0);  // outside: only closes
        EXPECT_EQ(Window(), nullptr);
        ExpectBackToTheMessage();
    }
    // From the message window's popup button it opens at a fixed place.
    const POINT at{550, 390};
    ASSERT_EQ(PopupInitialize(&at), 1);
    EXPECT_EQ(Window()->GetX(), 550);
    EXPECT_EQ(Window()->GetY(), 390);
    EXPECT_EQ(g_Layer3->IsInputEnabled(), 0);  // the message window's buttons freeze
    Click(0, 0);
    EXPECT_EQ(g_Layer3->IsInputEnabled(), 1);
}

TEST_F(Popup, SaveAndLoadAreGreyedAndDoNothingBeforeAGameRuns) {
    const POINT at{100, 100};
    ASSERT_EQ(PopupInitialize(&at), 1);
    for (int id : {POPUP_SAVE, POPUP_LOAD}) {
        const CButtonSprite* b = GetWindowButton(WINDOW_POPUP, id, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->IsForced(), 1);
        EXPECT_EQ(b->GetState(), BUTTON_GREYED);
    }
    ClickButton(POPUP_SAVE, 100, 100);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(GetObjectWindow(117), nullptr);
    ExpectBackToTheMessage();
    // While a game runs they are not greyed.
    g_GameState.inGame = 1;
    ASSERT_EQ(PopupInitialize(&at), 1);
    EXPECT_EQ(GetWindowButton(WINDOW_POPUP, POPUP_LOAD, 0)->IsForced(), 0);
}

TEST_F(Popup, HideLeadsToTheHiddenWindowWhichSpaceOrAClickEnds) {
    const POINT at{100, 100};
    for (int end : {VK_SPACE, VK_LBUTTON, VK_RBUTTON}) {
        SCOPED_TRACE(end);
        ASSERT_EQ(PopupInitialize(&at), 1);
        ClickButton(POPUP_HIDE, 100, 100);
        // The popup is gone, the chain ends at layer 2, and the game is paused again from the
        // mode before the popup.
        EXPECT_EQ(Window(), nullptr);
        EXPECT_EQ(g_GameState.mode, MODE_HIDE);
        EXPECT_EQ(g_Layer2->GetUpper(), nullptr);
        ExpectScenePaused();
        const int runs = screenfixture::g_sceneRuns;
        Frame();
        EXPECT_EQ(screenfixture::g_sceneRuns, runs);
        Key(end);
        EXPECT_EQ(g_Layer2->GetUpper(), g_Layer3);
        ExpectBackToTheMessage();
    }
}

TEST_F(Popup, NothingOpensWhileAScreenChangeIsPrepared) {
    g_GameState.screenChanging = 1;
    EXPECT_EQ(PopupInitialize(nullptr), 1);
    EXPECT_EQ(NoWindowInitialize(), 1);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
    EXPECT_EQ(g_Layer2->GetUpper(), g_Layer3);
}

TEST_F(Popup, AScreenWithoutATaskIdLeavesNothingOpenAndSaysSo) {
    std::vector<int> fill;
    for (int id; (id = g_TaskList.Regist(screenfixture::SceneTask, nullptr, TASK_PAUSE, 0)) != -1;) fill.push_back(id);
    EXPECT_EQ(PopupInitialize(nullptr), 0);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(NoWindowInitialize(), 0);
    EXPECT_EQ(g_Layer2->GetUpper(), g_Layer3);
    EXPECT_EQ(ErrorLog(), "ＴＣＢレジスト：PopupInitialize()\nＴＣＢレジスト：NoWindowInitialize()\n");
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_TaskList.Find(scene_)->state, TASK_RUN);
}

}  // namespace
