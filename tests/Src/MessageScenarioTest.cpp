// An assembled scenario of plain, named and voiced lines played frame by frame through the
// script engine, the command table and the message task: pages go into the log and the
// read-message data remembers the lines across a save and a load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "FontFixture.h"
#include "MessageFixture.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/config.h"
#include "Src/message.h"
#include "Src/messagelog.h"
#include "Src/messageskip.h"
#include "Src/tasklist.h"

namespace {

const char kScenario[] = R"(
.label main
    sys MsgPutText "plain\p"
    sys MsgPutNameText "Taro", "named\p"
    sys MsgPutVoiceText "v_001", "Taro", "Taro", "voiced\p\l"
    sys MsgLogClear
    sys MsgPutText "plain\p"
)";

class MessageScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fontfixture::LoadMessageAreas(folder_, &link_, &link_));
        ConfigDefault();
        g_Config.NormalTextSpeed = 1;
        ResetGameState(&g_GameState);
        g_InputManager = new CInputManager(nullptr);
        std::filesystem::create_directories("Voice");
        std::ofstream("Voice/v_001.wav") << "RIFF";

        std::vector<uint8_t> image, archive;
        std::string error;
        ASSERT_TRUE(YxAssemble(kScenario, image, error)) << error;
        ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, archive));
        std::ofstream("Data/SCR.ARC", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    void TearDown() override {
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        delete g_InputManager;
        g_InputManager = nullptr;
    }

    // Frames as the frame step runs them, clicking whenever a page waits, until the script
    // has ended; the frames taken.
    int PlayToTheEnd(int limit = 2000) {
        for (int frame = 1; frame <= limit; ++frame) {
            if (g_MessageText.IsHeld()) g_InputManager->LButtonDown();
            if (g_ScriptEngine.Step() == 1) return frame;
            if (!g_TaskList.Run()) return -frame;
            g_InputManager->Clear();
        }
        return 0;
    }

    messagefixture::MessageState messages_;  // put back after everything below is gone
    fontfixture::GameFolder folder_;
    fontfixture::RecordingLink link_;
};

TEST_F(MessageScenario, LinesPlayIntoTheLogAndAreRememberedAcrossRuns) {
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    // Stop before the log is cleared: three lines, three pages.
    int pages = 0;
    for (int frame = 0; frame < 2000 && g_MessageLog.GetCount() < 3; ++frame) {
        if (g_MessageText.IsHeld()) g_InputManager->LButtonDown();
        g_ScriptEngine.Step();
        ASSERT_EQ(g_TaskList.Run(), 1);
        g_InputManager->Clear();
        pages = g_MessageLog.GetCount();
    }
    ASSERT_EQ(pages, 3);
    const MessageLogPage* page = g_MessageLog.GetPage(0);
    std::string wide;
    MsgNormalizeText(wide, "plain");
    EXPECT_EQ(page->entries[0]->text, wide);
    EXPECT_EQ(page->entries[0]->name, "");
    EXPECT_EQ(page->entries[1]->name, "Taro");
    EXPECT_EQ(page->entries[2]->name, "Taro");
    EXPECT_EQ(page->entries[2]->voice, "v_001");  // found in Voice, logged without a channel

    ASSERT_GT(PlayToTheEnd(), 0);
    EXPECT_EQ(g_MessageLog.GetCount(), 1);  // cleared, then the last line
    EXPECT_EQ(g_GameState.mode, MODE_NONE);

    // Every line is now known by its script and string number, across a save and a load.
    ASSERT_EQ(g_MessageSkipData.GetCount(), 1);
    const MessageSkipBlock* block = g_MessageSkipData.GetBlock(0);
    EXPECT_STREQ(block->script, "main");
    EXPECT_EQ(block->ids.size(), 3u);  // the last line repeats the first
    ASSERT_EQ(g_MessageSkipData.Save(MESSAGE_SKIP_FILE), 1);
    CMessageSkipData next;
    ASSERT_EQ(next.Load(MESSAGE_SKIP_FILE), 1);
    for (uint32_t id : block->ids) EXPECT_EQ(next.TestRead("main", int(id), 0), 1);
}

// A string argument that says "none" (0xFFFF) fails the message commands: nothing is shown,
// logged or waited for, and the script goes on with its next instruction.
TEST_F(MessageScenario, AMissingStringFailsTheMessageCommands) {
    const char* lines[] = {
        "sys MsgPutText 0xFFFF",
        "sys MsgPutNameText 0xFFFF, \"text\\p\"",
        "sys MsgPutNameText \"Taro\", 0xFFFF",
        "sys MsgPutVoiceText 0xFFFF, \"Taro\", \"Taro\", \"text\\p\"",
        "sys MsgPutVoiceText \"v_001\", \"Taro\", \"Taro\", 0xFFFF",
    };
    const int logged = g_MessageLog.GetCount();
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::vector<uint8_t> image, archive;
        std::string error;
        ASSERT_TRUE(YxAssemble(std::string(".label main\n    ") + line + "\n    mov v100, 1\n", image, error)) << error;
        ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, archive));
        std::ofstream("Data/SCR.ARC", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        g_ScriptVars[100] = 0;
        ASSERT_EQ(g_ScriptEngine.Open("Data\\SCR.ARC", "main", nullptr), 1);
        EXPECT_EQ(g_ScriptEngine.Step(), 2);  // the command failed
        EXPECT_EQ(g_TaskList.Count(), 0u);
        EXPECT_EQ(g_ScriptEngine.runFlag, 1);
        EXPECT_EQ(g_GameState.mode, MODE_NONE);
        EXPECT_EQ(g_ScriptEngine.Step(), 1);
        EXPECT_EQ(g_ScriptVars[100], 1);
        EXPECT_EQ(g_MessageLog.GetCount(), logged);
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        ResetGameState(&g_GameState);
    }
}

}  // namespace
