// Screen changes of text event script lines through the game's own transitions (no
// display): the line waits inside itself through nested frames until the change is over,
// and leaves the screen idle and the script free to go on.
#include "TextScriptFixture.h"

#include "Platform/TestClock.h"
#include "Src/config.h"
#include "Src/transition.h"

using namespace tstest;

namespace {

class TextScriptTransitionTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        SetTextScriptCalls(nullptr);  // the game's bodies
        ConfigDefault();
        g_Config.NormalEffectSpeed = 2;  // effect times as written
        ResetGameState(&g_GameState);
        g_ScriptEngine.runFlag = 1;
        // Each nested frame: the task list, then 16 ms.
        g_onFrame = [this] {
            g_TaskList.Run();
            clock_.Advance(16);
        };
    }
    void TearDown() override {
        g_onFrame = nullptr;
        g_TaskList.Clear();
        TextScriptTest::TearDown();
    }
    plat::TestClock clock_;
};

}  // namespace

TEST_F(TextScriptTransitionTest, AFadeLineWaitsUntilTheScreenChangeIsOver) {
    CTextScript script(",fade,\"in,white,time=5,disable_click\"\n,quake,\"vib=8,time=2\"\n,anim\n");
    const int before = g_frames;
    EXPECT_EQ(script.Run(), 0);
    // 500 ms of fade at 16 ms a frame, and the frames of capture and sync around it.
    EXPECT_GE(g_frames - before, 500 / 16);
    EXPECT_LT(g_frames - before, 500 / 16 + 10);
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_GameState.syncDrawParam, 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);

    EXPECT_EQ(script.Run(), 0);  // the quake
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_GameState.syncDrawParam, 1);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
}

TEST_F(TextScriptTransitionTest, AScrollLineWaitsForItsScrollUnlessAsync) {
    CTextScript script(",scroll,\"up,distance=100,time=3\"\n,scroll,\"down,async,time=3\"\n");
    const int before = g_frames;
    script.Run();
    EXPECT_GE(g_frames - before, 300 / 16);
    EXPECT_EQ(g_GameState.scrollState, 0);
    const int second = g_frames;
    script.Run();
    EXPECT_EQ(g_frames - second, 2);  // the end of the last scroll, one frame after the start
    EXPECT_NE(g_GameState.scrollState, 0);
}
