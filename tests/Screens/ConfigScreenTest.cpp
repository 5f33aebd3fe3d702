// The config screen: the sliders' positions from the settings and back, the switches, the
// volumes heard at once (except a fading channel's), and the recolouring of texts at close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/configscreen.h"
#include "Src/sprite.h"

namespace {

using windowfixture::Record;

// One observed sound call; for "sndStreamSetVolume" a is the channel and b the volume handed to
// it.
struct Call {
    std::string name;
    int a, b;
};
std::vector<Call> g_calls;
// Drops the observer's second argument, since the tests compare only the name and the two values
// after it.
void Observe(const char* call, int, int a, int b) { g_calls.push_back({call, a, b}); }

// Builds a config window from records whose positions the click helpers rely on: a slider every 40
// pixels from y 20, a switch every 30. Moving a control in SetUp means changing the clicks too.
class ConfigScreen : public screenfixture::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        std::vector<WddRecord> r = {Record(WINDOW_CONFIG, WDD_CONTAINER, 0, 0, 800, 600, 0)};
        // Slider ids run from 106 to 116, and each takes two step button ids, the odd one from
        // kDown and the next even one; slider 106 gets 1117 and 1118.
        for (int k = 0; k < 11; ++k) Bar(r, 106 + k, 20 + 40 * k, 20, WINDOW_CONFIG, "win_config", kDown[k], kDown[k] + 1);
        for (int k = 0; k < 6; ++k) Button(r, kSwitch[k], 600, 20 + 30 * k, 40, 20, WINDOW_CONFIG, "win_config");
        Button(r, CONFIG_CLOSE, 700, 550, 40, 20, WINDOW_CONFIG, "win_config");
        Write("win_config", r);
        game_.Image("win_config\\FONT.png", 60, 30);
        bgmbuf_Initialize();
        sebuf_Initialize();
        voicebuf_Initialize();
        g_calls.clear();
        // Installed after the three buffer initialisations, so no call they make lands in g_calls.
        SetSoundCallObserver(Observe);
    }
    void TearDown() override {
        // Removed before the base teardown, so nothing done there reaches Observe.
        SetSoundCallObserver(nullptr);
        Screens::TearDown();
    }
    int Pos(int slider) const { return ScrollBarGetPos(WINDOW_CONFIG, slider); }
    // Clicks a slider's step button: towards 0 (the odd id) or towards its range.
    void Step(int slider, bool up) {
        auto* bar = static_cast<CScrollBarWindow*>(GetObjectWindow(WINDOW_CONFIG)->FindChild(slider));
        ASSERT_NE(bar, nullptr);
        // GetButton1 steps towards 0, so "up" lowers the position: Step(114, true) takes the voice
        // slider from 5 to 4.
        const CSprite* b = up ? static_cast<CSprite*>(bar->GetButton1()) : static_cast<CSprite*>(bar->GetButton2());
        Click(b->GetX() + b->GetW() / 2, b->GetY() + b->GetH() / 2);
    }
    void ClickSwitch(int id) {
        // Clicks the centre of the 40 x 20 button: the third switch, k = 2, starts at (600, 80)
        // and is clicked at (620, 90). An id missing from kSwitch clicks nothing.
        for (int k = 0; k < 6; ++k)
            if (kSwitch[k] == id) Click(620, 30 + 30 * k);
    }
    bool Selected(int id) const {
        const CButtonSprite* b = GetWindowButton(WINDOW_CONFIG, id, 0);
        // A missing button counts as not selected, so an EXPECT_FALSE on this also passes when the
        // id does not exist.
        return b && b->IsForced() && b->GetState() == BUTTON_SELECTED;
    }
    // Not an even run: 1133 to 1136 belong to switches, so the ids jump from 1131 to 1137.
    static constexpr int kDown[11] = {1117, 1119, 1121, 1123, 1125, 1127, 1129, 1131, 1137, 1139, 1141};
    static constexpr int kSwitch[6] = {1133, 1134, 1135, 1136, 1143, 1144};
};

TEST_F(ConfigScreen, OpensOnTheSettingsAndClosesOnThePositions) {
    ASSERT_EQ(winConfigInitialize(), 1);
    EXPECT_EQ(g_GameState.mode, MODE_CONFIG);
    ExpectScenePaused();
    // Sliders 108 to 110 are red, green and blue in steps of 51 starting at 51: the default colour
    // 0x996633 has red 51, green 102 and blue 153, giving 0, 1 and 2. Volumes go in steps of 14,
    // so 70 gives 5.
    const int expected[11] = {2, 2, 0, 1, 2, 2, 2, 2, 5, 5, 5};  // the defaults
    for (int k = 0; k < 11; ++k) EXPECT_EQ(Pos(106 + k), expected[k]) << 106 + k;
    EXPECT_EQ(g_ConfigOpenColor, 10053171);
    ASSERT_NE(g_ConfigSampleSprite, nullptr);
    EXPECT_EQ(g_ConfigSampleSprite->GetX(), 141);
    EXPECT_EQ(g_ConfigSampleSprite->GetY(), 323);
    EXPECT_TRUE(g_Layer5->Contains(g_ConfigSampleSprite));
    RightClick();
    EXPECT_EQ(g_ConfigSampleSprite, nullptr);
    EXPECT_EQ(GetObjectWindow(WINDOW_CONFIG), nullptr);
    ExpectBackToTheMessage();
    EXPECT_EQ(g_Config.RgbTextLook, 10053171);
    EXPECT_EQ(g_Config.VolumeBGM, 70);

    // Values between the steps come back on a step; the last volume step is 127.
    g_Config.RgbTextLook = 0x00FF3320;  // red 32 (below 51), green 51, blue 255
    // 126 is 9 * 14, so it opens at position 9 and comes back as 127, the value of the last step.
    g_Config.VolumeBGM = 126;
    g_Config.VolumeSE = 127;
    g_Config.AutoChangeSpeed = 2500;
    ASSERT_EQ(winConfigInitialize(), 1);
    EXPECT_EQ(Pos(108), 0);
    EXPECT_EQ(Pos(109), 0);
    EXPECT_EQ(Pos(110), 4);
    EXPECT_EQ(Pos(115), 9);
    EXPECT_EQ(Pos(116), 9);
    EXPECT_EQ(Pos(113), 2);
    Click(720, 560);  // close
    // Red 32 opened at position 0, whose value is 51, so closing without moving a slider still
    // raises it.
    EXPECT_EQ(g_Config.RgbTextLook, 51 | 51 << 8 | 255 << 16);
    EXPECT_EQ(g_Config.VolumeBGM, 127);
    EXPECT_EQ(g_Config.VolumeSE, 127);
    // 2500 opened at position 2, and a step is worth 1000.
    EXPECT_EQ(g_Config.AutoChangeSpeed, 2000);
}

TEST_F(ConfigScreen, SlidersAndSwitchesMoveByClicks) {
    g_Config.SkipNoLook = 1;
    ASSERT_EQ(winConfigInitialize(), 1);
    EXPECT_TRUE(Selected(1133));
    EXPECT_FALSE(Selected(1134));
    // SkipNoLook and SkipSelectAfter each have a pair of switches: 1133 and 1135 turn them on,
    // 1134 and 1136 off.
    EXPECT_TRUE(Selected(1136));  // SkipSelectAfter off
    ClickSwitch(1134);
    ClickSwitch(1135);
    EXPECT_TRUE(Selected(1134));
    EXPECT_FALSE(Selected(1133));
    Step(106, false);
    Step(106, false);
    Step(106, false);  // stops at the range
    Step(107, true);
    Step(113, true);
    RightClick();
    EXPECT_EQ(g_Config.SkipNoLook, 0);
    EXPECT_EQ(g_Config.SkipSelectAfter, 1);
    // Two clicks go from 2 to 4, the end of the range; the third changes nothing.
    EXPECT_EQ(g_Config.NormalTextSpeed, 4);
    EXPECT_EQ(g_Config.NormalEffectSpeed, 1);
    EXPECT_EQ(g_Config.AutoChangeSpeed, 1000);
}

TEST_F(ConfigScreen, AVolumeIsHeardAtOnceExceptOnAFadingChannel) {
    g_BgmBuffer[0].fadeMode = 1;  // fading in
    g_BgmBuffer[2].volume = 100;
    g_SeBuffer[1].volume = 127;
    g_VoiceBuffer.volume = 127;
    ASSERT_EQ(winConfigInitialize(), 1);
    // Forgets whatever opening the screen sent, so only the calls caused by the step are checked.
    g_calls.clear();
    Step(115, false);  // BGM 5 -> 6
    EXPECT_EQ(g_Config.VolumeBGM, 84);
    std::vector<int> channels;
    for (const Call& c : g_calls) {
        if (c.name != "sndStreamSetVolume") continue;
        channels.push_back(c.a);
        // The volume sent combines the setting with the channel's own volume, here 84 and 100.
        if (c.a == 2) EXPECT_EQ(c.b, CalcSoundVolume(84, 100));
    }
    // Channel 0 is missing because its fadeMode is set; the channels left at their initial state
    // are still sent a volume.
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    g_calls.clear();
    Step(114, true);  // voice 5 -> 4, also heard at once
    EXPECT_EQ(g_Config.VolumeVOICE, 56);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].name, "sndVoiceSetVolume");
    g_calls.clear();
    Step(116, true);
    EXPECT_EQ(g_Config.VolumeSE, 56);
    EXPECT_EQ(g_calls.size(), 8u);
}

TEST_F(ConfigScreen, ANewColourRecoloursOnlyTextsInTheOldOne) {
    // The message text starts in the configured colour and the name text in another, so only the
    // first may follow the change.
    g_MessageText.SetTextColor(COLORREF(g_Config.RgbTextLook));
    g_NameText.SetTextColor(RGB(1, 2, 3));
    ASSERT_EQ(winConfigInitialize(), 1);
    Step(108, false);  // red 51 -> 102
    Step(110, true);   // blue 153 -> 102
    // Green was not moved and keeps its default of 102, which makes all three parts equal.
    const int32_t colour = 102 | 102 << 8 | 102 << 16;
    RightClick();
    EXPECT_EQ(g_Config.RgbTextLook, colour);
    COLORREF c = 0;
    g_MessageText.GetTextColor(&c);
    EXPECT_EQ(int32_t(c), colour);
    g_NameText.GetTextColor(&c);
    EXPECT_EQ(c, RGB(1, 2, 3));
}

TEST_F(ConfigScreen, BitsAboveTheColourAreNotKeptAndRecolourNothing) {
    g_Config.RgbTextLook = 0x01996633;  // red 51, green 102, blue 153, and a stray high byte
    // The text holds the colour without the high byte, so it equals the masked opening colour and
    // must come through the close unaltered.
    g_MessageText.SetTextColor(COLORREF(0x996633));
    ASSERT_EQ(winConfigInitialize(), 1);
    EXPECT_EQ(g_ConfigOpenColor, 0x996633);
    RightClick();  // closed unchanged
    EXPECT_EQ(g_Config.RgbTextLook, 0x996633);
    COLORREF c = 0;
    g_MessageText.GetTextColor(&c);
    EXPECT_EQ(c, COLORREF(0x996633));
}

TEST_F(ConfigScreen, WithoutTheSampleImageNothingStaysOpen) {
    // SetUp wrote this image, so removing it makes the opening fail; the mode and the scene's task
    // must then be as they were before.
    std::filesystem::remove(game_.Data("win_config\\FONT.png"));
    EXPECT_EQ(winConfigInitialize(), 0);
    EXPECT_EQ(GetObjectWindow(WINDOW_CONFIG), nullptr);
    EXPECT_EQ(g_ConfigSampleSprite, nullptr);
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
    EXPECT_EQ(g_TaskList.Find(scene_)->state, TASK_RUN);
}

}  // namespace
