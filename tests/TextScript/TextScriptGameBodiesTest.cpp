// Text event script lines through the game's own bodies (no display). Screen changes wait
// inside the line through nested frames until the change is over and leave the screen idle
// and the script free to go on; timed waits hold the script frame by frame.
#include "TextScriptFixture.h"

#include "Platform/TestClock.h"
#include "Script/YxAssembler.h"
#include "Src/config.h"
#include "Src/transition.h"

using namespace tstest;

namespace {

class TextScriptGameBodiesTest : public TextScriptTest {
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

TEST_F(TextScriptGameBodiesTest, AFadeLineWaitsUntilTheScreenChangeIsOver) {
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

TEST_F(TextScriptGameBodiesTest, AScrollLineWaitsForItsScrollUnlessAsync) {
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

TEST_F(TextScriptGameBodiesTest, AWaitHoldsTheScriptUntilItsTimeSinceTheStartLine) {
    const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(YxAssemble(".label main\n sys StartTextScript \"ev\", 0\n ret\n", out, error)) << error;
        return out;
    }();
    WriteArchive({{"main.YX", std::string(image.begin(), image.end())},
                  {"ev", ",wait,start\n,wait,time=5\n,wait,time=5\n,anim\n"}});
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    g_GameState.waitState = 0;
    // As the frame step does: the script, then the tasks, then 100 ms.
    auto frame = [this] {
        g_ScriptEngine.Step();
        g_TaskList.Run();
        clock_.Advance(100);
    };
    frame();  // command 0xD1
    frame();  // the start line
    ASSERT_NE(g_ScriptEngine.GetTextScript(), nullptr);
    int lineAt[7];
    for (int& line : lineAt) {
        frame();
        g_ScriptEngine.GetTextScript()->GetPosition(nullptr, 0, &line);
    }
    // The first time line waits until 500 ms after the start line (its task ends in the
    // fifth frame, the script goes on in the next); the second finds no started timer and
    // does not wait.
    EXPECT_EQ(lineAt[0], 2);
    EXPECT_EQ(lineAt[4], 2);
    EXPECT_EQ(lineAt[5], 3);
    EXPECT_EQ(lineAt[6], 4);
}
