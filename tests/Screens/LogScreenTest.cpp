// The message-log screen: which three entries it shows as the player pages, the scroll bar
// that follows, the voice buttons, and what closing gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScreenFixture.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/appinitialize.h"
#include "Src/logscreen.h"
#include "Src/mainwndproc.h"
#include "Src/messagelog.h"
#include "Src/sprite.h"

namespace {

std::vector<std::string> g_calls;
void Observe(const char* call, int, int, int) { g_calls.push_back(call); }

class LogScreen : public screenfixture::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        WriteLogWindow();
        g_MessageLog.Clear();
        g_calls.clear();
        SetSoundCallObserver(Observe);
    }
    void TearDown() override {
        SetSoundCallObserver(nullptr);
        g_MessageLog.Clear();
        Screens::TearDown();
    }
    // Entries "1" to "n", the oldest first; every other one has a voice.
    void Fill(int n) {
        for (int i = 1; i <= n; ++i) {
            const std::string t = std::to_string(i);
            ASSERT_EQ(g_MessageLog.Add(i, "main", "name", t.c_str(), i % 2 ? "v" : ""), 1);
        }
    }
    // The shown entries' texts, top to bottom ("-" for an empty place).
    std::string Shown() const {
        std::string s;
        for (int i = 0; i < LOG_PLACES; ++i) {
            const MessageLogEntry* e = MessageLogShown(i);
            s += (i ? " " : "") + (e ? e->text : std::string("-"));
        }
        return s;
    }
    int Bar() const { return ScrollBarGetPos(WINDOW_LOG, LOG_SCROLLBAR); }
    void ClickButton(int id) {
        if (id >= 1112 && id <= 1115) Click(750, 110 + 40 * (id - 1112));
        else if (id == LOG_CLOSE) Click(750, 510);
        else Click(30, 100 + 144 * (id - 1109));
    }
};

TEST_F(LogScreen, ShowsTheNewestThreeAndPagesWithTheBar) {
    Fill(10);
    ASSERT_EQ(MessageLogInitialize(), 1);
    EXPECT_EQ(g_GameState.mode, MODE_LOG);
    ExpectScenePaused();
    EXPECT_EQ(GetObjectWindow(WINDOW_MESSAGE)->IsShown(), 0);
    EXPECT_EQ(Shown(), "8 9 10");
    EXPECT_EQ(Bar(), 7);
    // Right after opening the view cannot go newer.
    ClickButton(LOG_NEWER);
    ClickButton(LOG_PAGE_NEWER);
    EXPECT_EQ(Shown(), "8 9 10");
    EXPECT_EQ(Bar(), 7);
    ClickButton(LOG_PAGE_OLDER);
    EXPECT_EQ(Shown(), "5 6 7");
    EXPECT_EQ(Bar(), 4);
    ClickButton(LOG_OLDER);
    EXPECT_EQ(Shown(), "4 5 6");
    EXPECT_EQ(Bar(), 3);
    ClickButton(LOG_PAGE_OLDER);
    ClickButton(LOG_PAGE_OLDER);  // stops at the oldest
    EXPECT_EQ(Shown(), "1 2 3");
    EXPECT_EQ(Bar(), 0);
    // The wheel towards the player goes newer, away older.
    g_WheelRequest = -120;
    Frame();
    EXPECT_EQ(Shown(), "2 3 4");
    EXPECT_EQ(Bar(), 1);
    EXPECT_EQ(g_WheelRequest, 0);
    ClickButton(LOG_PAGE_NEWER);
    ClickButton(LOG_PAGE_NEWER);
    EXPECT_EQ(Shown(), "8 9 10");
    EXPECT_EQ(Bar(), 7);
    // Texts of the shown entries are on layer 4's areas.
    EXPECT_EQ(g_LogTexts[0].GetText().empty(), false);
    ClickButton(LOG_CLOSE);
    EXPECT_EQ(MessageLogShown(0), nullptr);
    EXPECT_EQ(GetObjectWindow(WINDOW_LOG), nullptr);
    EXPECT_EQ(GetObjectWindow(WINDOW_MESSAGE)->IsShown(), 1);
    ExpectBackToTheMessage();
}

TEST_F(LogScreen, AShortLogNeverMovesAndGreysTheEmptyVoices) {
    struct Case {
        int entries;
        const char* shown;
    };
    const Case cases[] = {{0, "- - -"}, {1, "1 - -"}, {2, "1 2 -"}, {3, "1 2 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        g_MessageLog.Clear();
        Fill(c.entries);
        ASSERT_EQ(MessageLogInitialize(), 1);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Bar(), 0);
        EXPECT_EQ(MessageLogOlder(), 0);
        EXPECT_EQ(MessageLogNewer(), 0);
        // Entry 2 has no voice; places without an entry have none either.
        for (int i = 0; i < LOG_PLACES; ++i) {
            const MessageLogEntry* e = MessageLogShown(i);
            const CButtonSprite* b = GetWindowButton(WINDOW_LOG, LOG_VOICE_BUTTONS[i], 0);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetState() == BUTTON_GREYED, !e || e->voice.empty()) << i;
        }
        RightClick();
        ExpectBackToTheMessage();
    }
}

TEST_F(LogScreen, AVoiceThatIsNowhereIsNotPlayedAndTheScreenGoesOn) {
    Fill(1);
    ASSERT_EQ(MessageLogInitialize(), 1);
    ClickButton(1109);
    for (const std::string& call : g_calls) EXPECT_NE(call, "sndVoicePlay");
    EXPECT_EQ(ReplayLogVoice("v", nullptr), 0);
    EXPECT_EQ(ReplayLogVoice("../outside", nullptr), 0);
    EXPECT_EQ(g_GameState.mode, MODE_LOG);
}

TEST_F(LogScreen, AVoiceNameLeavingTheVoiceFolderReachesNoFile) {
    // A real file where the escape leads, and the Voice folder beside it.
    std::filesystem::create_directories("Voice");
    std::ofstream("outside.wav") << "RIFF";
    std::ofstream("Voice/inside.wav") << "RIFF";
    Fill(1);
    ASSERT_EQ(MessageLogInitialize(), 1);
    g_calls.clear();
    for (const char* name : {"../outside", "..\\outside", "/outside", "Voice/../../outside"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReplayLogVoice(name, nullptr), 0);
    }
    EXPECT_TRUE(g_calls.empty());  // nothing was loaded
    // The voice folder's own file is taken (the sound library then has no device here).
    ReplayLogVoice("inside", nullptr);
    EXPECT_EQ(g_calls.empty() ? "" : g_calls.front(), "sndVoiceLoad");
}

TEST_F(LogScreen, AWindowThatCannotLoadShowsTheMessageWindowAgain) {
    std::filesystem::remove(game_.Data("win_log\\win_log.wdd"));
    EXPECT_EQ(MessageLogInitialize(), 0);
    EXPECT_EQ(GetObjectWindow(WINDOW_MESSAGE)->IsShown(), 1);
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
    EXPECT_EQ(g_TaskList.Find(scene_)->state, TASK_RUN);
}

}  // namespace
