/*
 * Starts lines through the message commands and runs the task list frame by frame, then looks at
 * what reached the text areas, the log, the read-message data and the game state. Those are
 * globals, so the fixture clears them before each test and takes its hooks out again afterwards.
 * Voice and lip-sync calls end in small recorders, and the auto-mode tests move a test clock by
 * hand, so no sound or real time is needed. A click is latched before a frame and is gone after
 * it. The last two tests leave the fixture aside and check the message buttons and the choice
 * plates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "FontFixture.h"
#include "MessageFixture.h"
#include "Platform/TestClock.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/message.h"
#include "Src/messagelog.h"
#include "Src/messageskip.h"
#include "Src/tasklist.h"
#include "TestWindow.h"
#include "WindowFixture.h"
#include "support/ImageFiles.h"

using fontfixture::RecordingLink;

namespace {

// The injected voice: whether it plays, and how often it was started.
struct Voice {
    // Nothing ends the voice by itself: VoicePlay sets this to 1, and it stays so until VoiceStop
    // or the test sets it to 0.
    int playing = 0;
    int plays = 0;
    std::string name;
} g_voiceState;
void VoiceSetName(const char* name) { g_voiceState.name = name; }
void VoiceSetFade(int) {}
int VoicePlay(CArchive*) {
    ++g_voiceState.plays;
    g_voiceState.playing = 1;
    return 1;
}
int VoicePlaying() { return g_voiceState.playing; }
void VoiceStop() { g_voiceState.playing = 0; }
// Filled by position, so the functions must stand in the order of the members of MsgVoiceChannel.
const MsgVoiceChannel kVoice = {VoiceSetName, VoiceSetFade, VoicePlay, VoicePlaying, VoiceStop};

std::vector<std::string> g_lipNames;
void StartLip(const char* name) { g_lipNames.push_back(name); }
const MsgCharacterHooks kCharacters = {nullptr, nullptr, nullptr, StartLip};

// Full-width forms of ASCII letters, as the areas keep their drawn text.
std::string Wide(const std::string& ascii) {
    std::string out;
    MsgNormalizeText(out, ascii.c_str());
    return out;
}

class MessageTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fontfixture::LoadMessageAreas(folder_, &messageLink_, &nameLink_));
        g_MessageText.Clear();
        g_MessageText.ClearDrawnText();
        g_MessageText.SetHold(0);
        g_NameText.Clear();
        g_NameText.ClearDrawnText();
        g_MessageLog.Clear();
        g_MessageSkipData.Clear();
        // Emptied after the areas are loaded and cleared, so that calls recorded during the setup
        // do not count in a test.
        messageLink_.cleared.clear();
        nameLink_.cleared.clear();
        nameLink_.drawn.clear();
        ConfigDefault();
        ResetGameState(&g_GameState);
        g_InputManager = new CInputManager(nullptr);
        g_voiceState = Voice();
        g_lipNames.clear();
        SetMsgVoiceChannel(&kVoice);
        SetMsgCharacterHooks(&kCharacters);
    }
    void TearDown() override {
        SetMsgVoiceChannel(nullptr);
        SetMsgCharacterHooks(nullptr);
        delete g_InputManager;
        g_InputManager = nullptr;
        // Several tests end with their message still waiting; its task must not run on in the next
        // test.
        g_TaskList.Clear();
    }

    // One frame of the task list, then the latched input is cleared as the frame step does.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(g_TaskList.Run(), 1);
            // Without this a single click would act in each later frame too, completing a page and
            // then releasing it at once.
            g_InputManager->Clear();
        }
    }
    void Click() { g_InputManager->LButtonDown(); }
    // A full-width character takes two bytes, so four bytes of drawn text are two characters.
    int Shown() const { return int(g_MessageText.GetDrawnText().size() / 2); }
    // Whether a message task is still at work (an ended task leaves the list at the next pass).
    bool Running() const {
        // Looks through the task ids 1 to 256 and compares the callback, so a task of another kind
        // does not count as a message.
        for (int id = 1; id <= 256; ++id)
            if (const TaskRecord* t = g_TaskList.Find(id))
                if (t->callback == MessageTask && t->state != TASK_END) return true;
        return false;
    }

    messagefixture::MessageState messages_;  // put back after everything below is gone
    fontfixture::GameFolder folder_;
    RecordingLink messageLink_;
    RecordingLink nameLink_;
};

// Putting the line stops the script (runFlag 0) and sets the message mode; the task undoes both
// when it ends. At speed 2 the first frame shows nothing and the second the first character, so
// four characters take eight frames.
TEST_F(MessageTaskTest, SpeedTwoRevealsACharacterEverySecondFrame) {
    g_Config.NormalTextSpeed = 2;
    ASSERT_NE(MsgPutText("abcd"), -1);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i) {
        Frame();
        shown.push_back(Shown());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4}));
    Frame(2);
    EXPECT_FALSE(Running());
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_EQ(g_MessageLog.GetCount(), 0);  // no page was released
}

TEST_F(MessageTaskTest, SpeedZeroShowsAPageAtOnceAndAClickReleasesIt) {
    g_Config.NormalTextSpeed = 0;
    // Set before the put, because the log entry takes its key from this script argument.
    g_ScriptArgs[0] = 41;
    ASSERT_NE(MsgPutText("ab\\pcd"), -1);
    Frame();
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(g_MessageText.IsHeld(), 1);
    // Idle frames must not release the page: it stays held, unlogged, until a click.
    Frame(5);
    EXPECT_TRUE(Running());
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    Click();
    Frame();
    ASSERT_EQ(g_MessageLog.GetCount(), 1);
    const MessageLogEntry* e = g_MessageLog.GetPage(0)->entries[0].get();
    EXPECT_EQ(e->text, Wide("ab"));
    EXPECT_EQ(e->key, 41);
    EXPECT_EQ(g_MessageText.IsHeld(), 0);
    // The second page, "cd", is drawn in the frame after the release, and as it has no page mark
    // the message ends there.
    Frame();
    EXPECT_EQ(Shown(), 2);  // the drawn text starts again with the page
    EXPECT_FALSE(Running());
}

TEST_F(MessageTaskTest, AClickShowsThePageAndASecondReleasesIt) {
    g_Config.NormalTextSpeed = 2;
    ASSERT_NE(MsgPutNameText("Taro", "abcdef\\pgh"), -1);
    Frame(2);
    EXPECT_EQ(Shown(), 1);
    // One character of six is out, so this click only completes the page. The log stays empty
    // until the second click.
    Click();
    Frame();
    EXPECT_EQ(Shown(), 6);
    EXPECT_EQ(g_MessageText.IsHeld(), 1);
    Frame(10);
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    Click();
    Frame();
    ASSERT_EQ(g_MessageLog.GetCount(), 1);
    const MessageLogEntry* e = g_MessageLog.GetPage(0)->entries[0].get();
    EXPECT_EQ(e->name, "Taro");
    EXPECT_EQ(e->text, Wide("abcdef"));
    EXPECT_EQ(e->voice, "");
    // The rest, "gh", needs four frames at speed 2; the others let the task end.
    Frame(6);
    EXPECT_FALSE(Running());
    // The page was released, so the name goes when the message ends.
    EXPECT_EQ(g_NameText.GetText(), "");
}

TEST_F(MessageTaskTest, AutoModeWaitsForTheVoiceAndThenTheDelay) {
    plat::TestClock clock;
    std::filesystem::create_directories("Voice");
    // Four bytes are enough, since the file just has to be found; playing goes to the recorder.
    std::ofstream("Voice/v001.wav") << "RIFF";
    g_GameState.autoMode = 1;
    g_Config.AutoTextSpeed = 0;
    g_Config.AutoChangeSpeed = 2000;
    // The list is kept as given, while the lip-sync hook gets the names split at the comma and in
    // full-width form.
    char lips[] = "Taro,Hana";
    ASSERT_NE(MsgPutVoiceText("v001", lips, "Taro", "abc\\p"), -1);
    EXPECT_EQ(g_voiceState.plays, 1);
    EXPECT_EQ(g_voiceState.name, "v001");
    EXPECT_STREQ(g_MsgVoiceName, "v001");
    EXPECT_STREQ(g_MsgLipNames, "Taro,Hana");
    EXPECT_EQ(g_lipNames, (std::vector<std::string>{Wide("Taro"), Wide("Hana")}));
    Frame();
    EXPECT_EQ(g_MessageText.IsHeld(), 1);
    clock.Advance(10000);
    Frame();
    EXPECT_EQ(g_MessageLog.GetCount(), 0);  // the voice still plays
    g_voiceState.playing = 0;
    // The delay counts from the last frame that still saw the voice playing, at 10000 ms. At 11999
    // the page stays, at 12000 it goes.
    clock.Advance(1999);
    Frame();
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    clock.Advance(1);
    Frame();
    ASSERT_EQ(g_MessageLog.GetCount(), 1);
    EXPECT_EQ(g_MessageLog.GetPage(0)->entries[0]->voice, "v001");
    // The lip names are emptied by the time the page is released; the voice name is looked at
    // after the task has ended.
    EXPECT_STREQ(g_MsgLipNames, "");
    Frame();
    EXPECT_FALSE(Running());
    EXPECT_STREQ(g_MsgVoiceName, "");
}

int g_mouthPlaying = 0;
int MouthPlaying() { return g_mouthPlaying; }

// In auto mode a page also stays while a mouth still moves after the voice; the delay counts
// from the frame in which the last mouth has come to rest.
TEST_F(MessageTaskTest, AutoModeWaitsForTheMouthsToo) {
    // A local table, so the fixture's own one is set again before this function returns and the
    // pointer goes stale.
    const MsgCharacterHooks hooks = {nullptr, nullptr, MouthPlaying, StartLip};
    SetMsgCharacterHooks(&hooks);
    plat::TestClock clock;
    g_GameState.autoMode = 1;
    g_Config.AutoTextSpeed = 0;
    g_Config.AutoChangeSpeed = 1000;
    g_mouthPlaying = 1;
    ASSERT_NE(MsgPutText("abc\\p"), -1);
    Frame();
    ASSERT_EQ(g_MessageText.IsHeld(), 1);
    clock.Advance(5000);
    Frame();
    EXPECT_EQ(g_MessageLog.GetCount(), 0);  // no voice, but a mouth moves
    g_mouthPlaying = 0;
    // Counted from the frame at 5000 ms, the last with a moving mouth: 5999 is one short of the
    // 1000 ms delay.
    clock.Advance(999);
    Frame();
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    clock.Advance(1);
    Frame();
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
    SetMsgCharacterHooks(&kCharacters);
}

// A lip-sync list longer than the 1024 characters kept for it is cut there, and the mouths
// of its names are started.
TEST_F(MessageTaskTest, ALipSyncListOverItsBufferIsCut) {
    std::filesystem::create_directories("Voice");
    std::ofstream("Voice/v001.wav") << "RIFF";
    std::string lips;
    while (lips.size() < 1500) lips += "Taro,";
    ASSERT_NE(MsgPutVoiceText("v001", lips.c_str(), "Taro", "abc\\p"), -1);
    EXPECT_EQ(std::strlen(g_MsgLipNames), size_t(MSG_LIP_NAMES_SIZE - 1));
    EXPECT_EQ(std::string(g_MsgLipNames), lips.substr(0, MSG_LIP_NAMES_SIZE - 1));
    ASSERT_FALSE(g_lipNames.empty());
    // The first name is enough to compare; the cut can fall inside the last one.
    EXPECT_EQ(g_lipNames[0], Wide("Taro"));
}

TEST_F(MessageTaskTest, VoicesOutsideTheVoiceFolderAndSilentVolume) {
    std::filesystem::create_directories("Voice");
    std::ofstream("Voice/v002.wav") << "RIFF";
    // This file does exist beside the Voice folder, so the 0 for "../secret" comes from where it
    // lies and not from its absence.
    std::ofstream("secret.wav") << "RIFF";
    EXPECT_EQ(FindVoiceFile(nullptr, "v002"), 1);
    EXPECT_EQ(FindVoiceFile(nullptr, "../secret"), 0);
    EXPECT_EQ(FindVoiceFile(nullptr, "none"), 0);
    EXPECT_EQ(FindVoiceFile(nullptr, std::string(400, 'v').c_str()), 0);

    g_Config.VolumeVOICE = 0;
    g_Config.NormalTextSpeed = 0;
    ASSERT_NE(MsgPutVoiceText("v002", "", "", "x"), -1);
    EXPECT_EQ(g_voiceState.plays, 0);
    EXPECT_STREQ(g_MsgVoiceName, "v002");  // still logged
    Frame();
    g_TaskList.Clear();

    // A voice name longer than the buffer is cut, never overrun.
    ASSERT_NE(MsgPutVoiceText(std::string(300, 'w').c_str(), "", "", "x"), -1);
    EXPECT_STREQ(g_MsgVoiceName, "");  // not found
}

// Read or unread goes by the string number in the script arguments. The first put meets number 7
// unread, ends skip mode and records it; number 8 is unread too, but SkipNoLook lets skip mode go
// on.
TEST_F(MessageTaskTest, SkipModeAtUnreadAndReadLines) {
    g_ScriptArgs[0] = 7;
    g_GameState.skipMode = 1;
    ASSERT_NE(MsgPutText("new"), -1);  // unread: skip mode ends
    EXPECT_EQ(g_GameState.skipMode, 0);
    Frame(5);
    g_TaskList.Clear();

    g_GameState.skipMode = 1;
    g_Config.SkipNoLook = 1;
    g_ScriptArgs[0] = 8;
    ASSERT_NE(MsgPutText("new"), -1);
    EXPECT_EQ(g_GameState.skipMode, 1);
    g_TaskList.Clear();

    // A read line passes every stop without waiting and without voice.
    g_Config.SkipNoLook = 0;
    g_ScriptArgs[3] = 7;  // the voiced form keys by its text argument, the fourth
    std::filesystem::create_directories("Voice");
    std::ofstream("Voice/v003.wav") << "RIFF";
    // Emptied so that the two pages counted below come from this line alone.
    g_MessageText.Clear();
    g_MessageLog.Clear();
    // Number 7 was recorded by the first put, so this line counts as read although its text is
    // different.
    ASSERT_NE(MsgPutVoiceText("v003", "", "", "ab\\pcd\\p"), -1);
    EXPECT_EQ(g_GameState.skipMode, 1);
    EXPECT_EQ(g_voiceState.plays, 0);
    Frame(3);
    EXPECT_FALSE(Running());
    EXPECT_EQ(g_MessageLog.GetCount(), 2);
}

TEST_F(MessageTaskTest, CtrlKeepsSkipModeAtUnreadLines) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    window.Key(VK_CONTROL, true);
    g_GameState.skipMode = 1;
    g_ScriptArgs[0] = 11;
    ASSERT_NE(MsgPutText("new"), -1);
    EXPECT_EQ(g_GameState.skipMode, 1);
    g_TaskList.Clear();
    window.Key(VK_CONTROL, false);
    // A new number, because 11 was recorded by the put before and would count as read, which keeps
    // skip mode on without Ctrl.
    g_ScriptArgs[0] = 12;
    ASSERT_NE(MsgPutText("new"), -1);
    EXPECT_EQ(g_GameState.skipMode, 0);
}

// The first put of number 3 takes white and records it, so the second finds it read. No frame is
// run between them: colour and record are both settled in the put itself.
TEST_F(MessageTaskTest, ReadLinesTakeTheReadColour) {
    g_Config.RgbTextLook = 0x00336699;
    g_ScriptArgs[0] = 3;
    ASSERT_NE(MsgPutText("a"), -1);
    COLORREF c;
    g_MessageText.GetTextColor(&c);
    EXPECT_EQ(c, COLORREF(0x00FFFFFF));
    g_TaskList.Clear();
    ASSERT_NE(MsgPutText("a"), -1);
    g_MessageText.GetTextColor(&c);
    EXPECT_EQ(c, COLORREF(0x00336699));
    g_NameText.GetTextColor(&c);
    EXPECT_EQ(c, COLORREF(0x00336699));
}

// The area holds 100 characters. With 110 the message stops as at a page mark, and the click that
// releases it logs the page and clears the area before the last 10 are drawn.
TEST_F(MessageTaskTest, AFullPageStopsAndTheNextLineBeginsAtTheTop) {
    g_Config.NormalTextSpeed = 0;
    ASSERT_NE(MsgPutText(std::string(110, 'a').c_str()), -1);
    Frame();
    EXPECT_EQ(Shown(), 100);
    EXPECT_EQ(g_MsgPageFullStop, 1);
    const size_t clearedBefore = messageLink_.cleared.size();
    Click();
    Frame();
    EXPECT_EQ(g_MsgPageFullStop, 0);
    EXPECT_GT(messageLink_.cleared.size(), clearedBefore);
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
    Frame();
    EXPECT_EQ(Shown(), 10);
    int x, y, ox, oy;
    g_MessageText.GetPen(&x, &y);
    g_MessageText.GetOrigin(&ox, &oy);
    // Ten characters fit on the first line, so the pen is still at the height of the origin.
    EXPECT_EQ(y, oy);
    EXPECT_FALSE(Running());
}

TEST_F(MessageTaskTest, TheSameNameIsNotRedrawn) {
    g_Config.NormalTextSpeed = 0;
    // No page mark, so no page is released and the name stays when the message ends; that is what
    // the next put compares with.
    ASSERT_NE(MsgPutNameText("Taro", "a"), -1);
    Frame(2);
    const size_t cleared = nameLink_.cleared.size();
    const size_t drawn = nameLink_.drawn.size();
    ASSERT_NE(MsgPutNameText("Taro", "b"), -1);
    Frame(2);
    EXPECT_EQ(nameLink_.cleared.size(), cleared);
    EXPECT_EQ(nameLink_.drawn.size(), drawn);
    ASSERT_NE(MsgPutText("c"), -1);  // no name: the last one stays
    Frame(2);
    EXPECT_EQ(g_NameText.GetText(), "Taro");
    // The new name is drawn during the put, so the check needs no frame.
    ASSERT_NE(MsgPutNameText("Hana", "d"), -1);
    EXPECT_GT(nameLink_.cleared.size(), cleared);
    EXPECT_EQ(g_NameText.GetText(), "Hana");
}

TEST_F(MessageTaskTest, NoTextAndAFullTaskList) {
    EXPECT_EQ(SetupMsgPut(0, nullptr, nullptr, nullptr, nullptr), -1);
    // Fills the list until Regist has no place left, so that the put below fails at registering
    // its task.
    while (g_TaskList.Regist([](int32_t, int32_t*, void*) -> int32_t { return 1; }, nullptr, 0, 0) != -1) {
    }
    EXPECT_EQ(MsgPutText("a"), -1);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
}

TEST(MessageButtons, StatesFollowTheModes) {
    windowfixture::FakeLayer layer;  // outlives the windows shown on it
    windowfixture::Game game;
    ResetGameState(&g_GameState);
    // Without the message window the operations only set the flags.
    SkipModeOn();
    EXPECT_EQ(g_GameState.skipMode, 1);
    SkipModeOff();
    MsgButtonsPopupOpen();
    MsgButtonsRestore();

    windowfixture::WriteMessageWindow(game);
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    GetObjectWindow(100)->Show(&layer, 1);
    // Packs state and forced flag into one number: 21 is state 2 and forced, 31 is state 3 and
    // forced, 0 is neither, and -1 means there is no such button.
    auto state = [](int id) {
        CButtonSprite* b = GetWindowButton(100, id, 0);
        return b ? b->GetState() * 10 + b->IsForced() : -1;
    };
    // The button of the running mode, 1102, goes to state 2 and the other three to state 3.
    SkipModeOn();
    EXPECT_EQ(state(1100), 31);
    EXPECT_EQ(state(1101), 31);
    EXPECT_EQ(state(1102), 21);
    EXPECT_EQ(state(1103), 31);
    // While the screen changes, ending skip mode frees 1102 and 1103 but leaves 1100 and 1101
    // forced in state 3. They come free with AutoModeOff, after the flag is back at 0.
    g_GameState.screenChanging = 1;
    SkipModeOff();
    EXPECT_EQ(g_GameState.skipMode, 0);
    EXPECT_EQ(state(1100), 31);
    EXPECT_EQ(state(1101), 31);
    EXPECT_EQ(state(1102), 0);
    EXPECT_EQ(state(1103), 0);
    g_GameState.screenChanging = 0;
    AutoModeOn();
    EXPECT_EQ(g_GameState.autoMode, 1);
    EXPECT_EQ(state(1102), 31);
    EXPECT_EQ(state(1103), 21);
    AutoModeOff();
    EXPECT_EQ(state(1100), 0);
    EXPECT_EQ(state(1103), 0);
    MsgButtonsPopupOpen();
    EXPECT_EQ(state(1100), 21);
    EXPECT_EQ(state(1101), 31);
    MsgButtonsRestore();
    EXPECT_EQ(state(1100), 0);
    // Every change put the button on top of its layer again.
    EXPECT_EQ(layer.parts.size(), 5u);
}

// An RGBA image of w x h.
std::vector<uint8_t> RgbaPng(int w, int h) {
    return EncodePng(w, h, 8, PNG_COLOR_TYPE_RGBA, size_t(w) * 4,
                     [w](int, uint8_t* row) { std::fill(row, row + size_t(w) * 4, uint8_t(0x80)); });
}

TEST(Choices, PlatesFromSelectPng) {
    windowfixture::Game game;
    EXPECT_EQ(ChoiceInitialize(nullptr, nullptr), 0);  // no SELECT.PNG yet
    // A plate is a quarter of the picture high: 160 rows give the 40 checked below.
    game.Write(CHOICE_IMAGE, RgbaPng(300, 160));
    // The mask covers one plate, 300 x 40, and not the whole picture.
    std::vector<uint8_t> mask(300 * 40, 1);
    game.Write("SELECT_i.bmp", WriteMaskBitmap(mask.data(), 300, 40));
    ASSERT_EQ(ChoiceInitialize(nullptr, nullptr), 1);
    for (int i = 0; i < CHOICE_COUNT; ++i) {
        ASSERT_NE(g_ChoiceSprites[i], nullptr);
        EXPECT_EQ(g_ChoiceSprites[i]->GetId(), i + 1);
        EXPECT_EQ(g_ChoiceSprites[i]->GetH(), 40);
        EXPECT_EQ(g_ChoiceSprites[i]->GetDrawFlags(), SPRITE_BUTTON | SPRITE_ALPHA);
    }
    // The plates share one cached picture. Its count must fall from 8 to 0 in the cleanup, or the
    // picture would stay in the cache.
    EXPECT_EQ(g_GraphicCache->GetRefCount(CHOICE_IMAGE), 8);
    ChoiceCleanup();
    EXPECT_EQ(g_GraphicCache->GetRefCount(CHOICE_IMAGE), 0);
    for (CButtonSprite* plate : g_ChoiceSprites) EXPECT_EQ(plate, nullptr);
}

}  // namespace
