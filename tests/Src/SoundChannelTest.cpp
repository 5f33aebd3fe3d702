// The three channel tables: the heard volume, the record layout and its save form, the
// bounds of channels and names, playing by loose file and by archive entry, and cleanup.
#include <cstring>
#include <fstream>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"
#include "SoundChannelFixture.h"

using namespace soundtest;

namespace {

// Reads a 32-bit little-endian value byte by byte, whatever the byte order or alignment of the
// host. The bytes are widened to uint32_t before the shift, since a top byte of 0x80 or more
// shifted as int would reach the sign bit. FF FF FF FF comes out as -1, the value the save form
// uses for "no fade task".
int32_t I32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Counts matches by resuming the search one character after the last hit, so overlapping matches
// count too: "aa" is found twice in "aaa". The cleanup test uses it to prove that a report line
// appears once and not merely somewhere.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The heard volume is m * v / 127 rounded down, less one when the division is exact. 70 with 70
// gives 4900 / 127 = 38, while 70 with 127 divides exactly to 70 and is heard as 69.
TEST(CalcSoundVolume, ExamplesAndTheRuleOverAllPairs) {
    EXPECT_EQ(CalcSoundVolume(127, 127), 126);
    EXPECT_EQ(CalcSoundVolume(70, 127), 69);
    EXPECT_EQ(CalcSoundVolume(127, 1), 0);
    EXPECT_EQ(CalcSoundVolume(70, 70), 38);
    for (int m = 0; m < 128; ++m) {
        for (int v = 0; v < 128; ++v) {
            const int product = m * v;
            // The product > 0 check keeps silence at 0; without it 0 * v would count as an exact
            // multiple and the expected value would be -1. In this range a positive exact multiple
            // needs one factor to be 127, because 127 is prime.
            const int want = (product > 0 && product % 127 == 0) ? product / 127 - 1 : product / 127;
            ASSERT_EQ(CalcSoundVolume(m, v), want) << m << " with " << v;
        }
    }
}

TEST(CalcSoundVolume, OutOfRangeInputsFollowTheFormulaAndTheLibraryClamps) {
    // An edited CONFIG.INI or a script may hand anything: the same product, truncated toward
    // zero; the sound library clamps what it is given to 0..127.
    struct Case { int master, volume, heard; };
    const Case cases[] = {
        {127, 200, 199},
        {500, 127, 499},
        {127, 9999, 9998},
        {-3, 127, -2},
        {127, -1, 0},
        {-127, -127, 126},
        {INT32_MAX, INT32_MAX, INT32_MAX},  // too large for an int: held at its edge
        {INT32_MIN, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.master << " with " << c.volume);
        EXPECT_EQ(CalcSoundVolume(c.master, c.volume), c.heard);
    }
}

// Checks the start values first, then fills the BGM table with values that differ per channel, so
// that a swapped field or a wrong record offset in the save form shows up.
TEST_F(SoundChannelTest, InitialisedRecordsAndTheirSaveForm) {
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        for (const SoundChannel* r : {&g_BgmBuffer[c], &g_SeBuffer[c]}) {
            EXPECT_EQ(r->volume, 127);
            EXPECT_EQ(r->pan, 0);
            EXPECT_EQ(r->playing, 0);
            EXPECT_EQ(r->fadeMode, 0);
            EXPECT_EQ(r->fadeTaskId, -1);
            for (char ch : r->name) ASSERT_EQ(ch, 0);
        }
    }
    EXPECT_EQ(g_VoiceBuffer.volume, 127);
    EXPECT_EQ(g_VoiceBuffer.fadeTaskId, -1);

    // Field by field, little-endian; only the first record's task id is written as -1.
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        // The braces follow the field order volume, pan, playing, fadeMode, name, fadeTaskId. The
        // task id is assigned again after bgmbuf_SetName because naming a BGM channel resets it to
        // -1.
        g_BgmBuffer[c] = SoundChannel{100 + c, -20 - c, 1, 2, {}, 30 + c};
        bgmbuf_SetName(c, ("bgm" + std::to_string(c)).c_str());
        g_BgmBuffer[c].fadeTaskId = 30 + c;
    }
    // One guard byte beyond the table detects a save that writes too far. A record is 284 bytes:
    // four 4-byte numbers, a 264-byte name at offset 16 and the task id at offset 280. Eight
    // records make 2272.
    std::vector<uint8_t> saved(SOUND_TABLE_SIZE + 1, 0xEE);
    EXPECT_EQ(bgmbuf_Save(saved.data()), 1);
    EXPECT_EQ(saved[SOUND_TABLE_SIZE], 0xEE) << "2272 bytes and no more";
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        const uint8_t* r = saved.data() + c * SOUND_CHANNEL_SIZE;
        EXPECT_EQ(I32(r), 100 + c);
        EXPECT_EQ(I32(r + 4), -20 - c);
        EXPECT_EQ(I32(r + 8), 1);
        EXPECT_EQ(I32(r + 12), 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 16), ("bgm" + std::to_string(c)).c_str());
        // Channel 0 is saved with -1 although its record holds 30; channel 3, for instance, keeps
        // its 33.
        EXPECT_EQ(I32(r + 280), c == 0 ? -1 : 30 + c);
    }
    EXPECT_EQ(bgmbuf_Save(nullptr), 0);
    EXPECT_EQ(sebuf_Save(nullptr), 0);
    EXPECT_EQ(voicebuf_Save(nullptr), 0);

    g_VoiceBuffer.fadeTaskId = 9;
    uint8_t voice[SOUND_CHANNEL_SIZE];
    EXPECT_EQ(voicebuf_Save(voice), 1);
    EXPECT_EQ(I32(voice + 280), -1);
    EXPECT_EQ(g_VoiceBuffer.fadeTaskId, 9) << "the record itself keeps its task";
}

// The name field has room for 263 characters and a closing zero. Longer names are cut, not
// refused, so the call still returns 1.
TEST_F(SoundChannelTest, NamesAreBoundedAndTheFieldComesOutTheSameEveryTime) {
    const std::string longName(300, 'a');
    EXPECT_EQ(sebuf_SetName(3, longName.c_str()), 1);
    EXPECT_EQ(std::strlen(g_SeBuffer[3].name), 263u);
    EXPECT_EQ(g_SeBuffer[3].name[263], 0);
    // A short name after a long one leaves nothing of the long one behind.
    EXPECT_EQ(sebuf_SetName(3, "b"), 1);
    for (size_t i = 1; i < SOUND_NAME_SIZE; ++i) ASSERT_EQ(g_SeBuffer[3].name[i], 0) << i;
    // A null name is accepted and leaves an empty name.
    EXPECT_EQ(voicebuf_SetName(nullptr), 1);
    EXPECT_EQ(g_VoiceBuffer.name[0], 0);
    // The BGM name forgets the channel's fade task; the SE name does not.
    g_BgmBuffer[1].fadeTaskId = 5;
    g_SeBuffer[1].fadeTaskId = 6;
    bgmbuf_SetName(1, "x");
    sebuf_SetName(1, "x");
    EXPECT_EQ(g_BgmBuffer[1].fadeTaskId, -1);
    EXPECT_EQ(g_SeBuffer[1].fadeTaskId, 6);
}

TEST_F(SoundChannelTest, ChannelsOutsideTheTableAreRefusedByEveryOperation) {
    // Byte copies of both tables are taken before the refused calls and compared afterwards, which
    // also catches a write to a valid channel caused by a wrongly clamped index.
    SoundChannel bgm[SOUND_CHANNELS], se[SOUND_CHANNELS];
    std::memcpy(bgm, g_BgmBuffer, sizeof bgm);
    std::memcpy(se, g_SeBuffer, sizeof se);
    // -1 and 8 lie directly outside the valid range 0 to 7; the larger values would reach far
    // outside the table if an index were used before its check.
    for (int c : {-1, 8, 1000, -100000}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(bgmbuf_SetName(c, "x"), 0);
        EXPECT_EQ(bgmbuf_IsPlaying(c), 0);
        EXPECT_EQ(bgmbuf_Play(c, 0), 0);
        EXPECT_EQ(bgmbuf_Stop(c), 0);
        EXPECT_EQ(bgmbuf_SetVolume(c, 1), 0);
        EXPECT_EQ(bgmbuf_GetVolume(c), 0);
        EXPECT_EQ(bgmbuf_SetPan(c, 1), 0);
        // No return value is checked here, so the refusal shows in the getter's 0 and in the
        // unchanged tables compared below.
        bgmbuf_SetFadeMode(c, 1);
        EXPECT_EQ(bgmbuf_GetFadeMode(c), 0);
        EXPECT_EQ(sebuf_SetName(c, "x"), 0);
        EXPECT_EQ(sebuf_IsPlaying(c), 0);
        EXPECT_EQ(sebuf_Play(nullptr, c, 0), 0);
        EXPECT_EQ(sebuf_Stop(c), 0);
        EXPECT_EQ(sebuf_SetVolume(c, 1), 0);
        EXPECT_EQ(sebuf_GetVolume(c), 0);
        EXPECT_EQ(sebuf_SetPan(c, 1), 0);
        sebuf_SetFadeMode(c, 1);
        EXPECT_EQ(sebuf_GetFadeMode(c), 0);
    }
    EXPECT_EQ(std::memcmp(bgm, g_BgmBuffer, sizeof bgm), 0);
    EXPECT_EQ(std::memcmp(se, g_SeBuffer, sizeof se), 0);
    EXPECT_TRUE(Take().empty()) << "nothing reached the sound library";
}

TEST_F(SoundChannelTest, BgmPlaysByNameAtTheHeardVolumeAndCountsAsPlayingFromTheRequest) {
    Sound("BGM/m01.wav", 44100);
    g_Config.VolumeBGM = 70;
    bgmbuf_SetName(2, "BGM/m01.wav");
    bgmbuf_SetPan(2, 5);
    bgmbuf_SetVolume(2, 127);
    // Naming, panning and setting the volume may leave recorded calls of their own. They are
    // dropped here so that the next Take holds just what bgmbuf_Play causes.
    Take();
    EXPECT_EQ(bgmbuf_Play(2, 0), 1);
    // Pan and volume reach the library before the play call, so the stream starts with the right
    // settings. The volume is 127 heard through a master of 70, which gives 69.
    EXPECT_EQ(Take(), (std::vector<std::string>{"sndStreamSetPan(2,5)", "sndStreamSetVolume(2,69)", "sndStreamPlay(2)"}));
    EXPECT_EQ(sndStreamGetStatus(2), 4) << "the stream runs";
    EXPECT_EQ(bgmbuf_IsPlaying(2), 1);

    EXPECT_EQ(bgmbuf_Play(2, 1), 1);
    EXPECT_EQ(Take()[1], "sndStreamSetVolume(2,0)") << "a silent start";

    EXPECT_EQ(bgmbuf_Stop(2), 1);
    EXPECT_EQ(bgmbuf_IsPlaying(2), 0);
    EXPECT_EQ(sndStreamGetStatus(2), 3);

    // Set before the attempt: an empty name, a missing file, a stream the library does not
    // have and a path that leaves the game folder all fail and still count as playing.
    struct Case { int channel; const char* name; };
    // Channel 5 names a file that does exist, so its failure comes from the stream number and not
    // from the name.
    const Case failing[] = {{0, ""}, {1, "BGM/none.wav"}, {5, "BGM/m01.wav"}, {3, "../m01.wav"}, {3, "/etc/passwd"}};
    for (const Case& f : failing) {
        SCOPED_TRACE(f.name);
        bgmbuf_SetName(f.channel, f.name);
        EXPECT_EQ(bgmbuf_Play(f.channel, 0), 0);
        EXPECT_EQ(bgmbuf_IsPlaying(f.channel), 1);
    }
}

TEST_F(SoundChannelTest, SoundEffectsComeFromTheLooseFileBeforeTheArchive) {
    // The loose file is short, the archive's entry long: the slot's length tells which played.
    Sound("SE/hit.wav", 1000);
    // The second number of a recorded sndSeLoad is the size in bytes. Entries of 30000 and 2000
    // frames against a loose file of 1000 therefore identify the source of each load.
    std::vector<uint8_t> archive;
    ASSERT_TRUE(BuildChunkedArchive({{"hit.wav", WaveBytes(30000)}, {"bell.wav", WaveBytes(2000)}}, archive));
    dir.Write("SND.ARC", archive);
    CArchive arc;
    ASSERT_EQ(arc.Open("SND.ARC"), 1);

    // The name carries neither folder nor extension; the play finds SE/hit.wav or the archive
    // entry hit.wav from it.
    sebuf_SetName(0, "hit");
    EXPECT_EQ(sebuf_Play(&arc, 0, 0), 1);
    std::vector<std::string> got = Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "sndSeLoad(0," + std::to_string(WaveBytes(1000).size()) + ")");
    EXPECT_EQ(got[1], "sndSeSetPan(0,0)");
    EXPECT_EQ(got[2], "sndSeSetVolume(0,126)");
    EXPECT_EQ(got[3], "sndSePlay(0)");
    EXPECT_EQ(dsbufIsPlaying(1), 1) << "sound effect 0 is slot 1";

    sebuf_SetName(1, "bell");
    // The last argument 1 asks for a silent start: the load and the play are the same, but the
    // volume handed over is 0.
    EXPECT_EQ(sebuf_Play(&arc, 1, 1), 1);
    got = Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "sndSeLoad(1," + std::to_string(WaveBytes(2000).size()) + ")") << "from the archive";
    EXPECT_EQ(got[2], "sndSeSetVolume(1,0)");

    // The name itself as a path comes last.
    Sound("extra/odd.wav", 500);
    sebuf_SetName(2, "extra/odd.wav");
    EXPECT_EQ(sebuf_Play(&arc, 2, 0), 1);
    EXPECT_EQ(Take()[0], "sndSeLoad(2," + std::to_string(WaveBytes(500).size()) + ")");

    // Not found anywhere, or a name that would leave SE/ and the game folder: the play fails,
    // the channel counts as playing, nothing reaches the library and nothing is logged.
    const std::string reportBefore = Report();
    for (const char* name : {"none", "../SE/hit", "/tmp/x", ""}) {
        SCOPED_TRACE(name);
        sebuf_SetName(3, name);
        // Cleared on each pass, since the failed play before it left the flag at 1 and would hide
        // a play that no longer sets it.
        g_SeBuffer[3].playing = 0;
        EXPECT_EQ(sebuf_Play(&arc, 3, 0), 0);
        EXPECT_EQ(sebuf_IsPlaying(3), 1);
    }
    EXPECT_EQ(Take(), std::vector<std::string>{});
    EXPECT_EQ(Report(), reportBefore);

    // A file the library refuses fails after the load.
    std::filesystem::create_directories("SE");
    // Six bytes are too short for a wave header. The load is still requested with size 6, and its
    // refusal ends the play before pan, volume and start are sent.
    dir.Write("SE/bad.wav", {'R', 'I', 'F', 'F', 0, 0});
    sebuf_SetName(4, "bad");
    EXPECT_EQ(sebuf_Play(&arc, 4, 0), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sndSeLoad(4,6)"}));
}

TEST_F(SoundChannelTest, TheVoiceComesFromTheVoiceFolderAndReportsTheLibrarysAnswer) {
    Sound("Voice/v001.wav", 4410);
    g_Config.VolumeVOICE = 70;
    voicebuf_SetName("v001");
    // Channel volume 70 under a master of 70 is heard as 38, the value expected in
    // sndVoiceSetVolume below.
    voicebuf_SetVolume(70);
    Take();
    EXPECT_EQ(voicebuf_Play(nullptr, 0), 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sndVoiceLoad(" + std::to_string(WaveBytes(4410).size()) + ")",
                                                "sndVoiceSetPan(0)", "sndVoiceSetVolume(38)", "sndVoicePlay()"}));
    EXPECT_EQ(voicebuf_IsPlaying(), 1);
    // The record says playing until a stop; the channel asks the library.
    audio.AdvanceBytes(4410 * 4 + 4);
    EXPECT_EQ(voicebuf_IsPlaying(), 0);
    EXPECT_EQ(g_VoiceBuffer.playing, 1);
    voicebuf_Stop();
    EXPECT_EQ(g_VoiceBuffer.playing, 0);

    voicebuf_SetName("missing");
    EXPECT_EQ(voicebuf_Play(nullptr, 0), 0);
    EXPECT_EQ(g_VoiceBuffer.playing, 1);
}

TEST_F(SoundChannelTest, CleanupStopsEveryChannelWithItsReportLineAndZeroesTheTables) {
    Sound("BGM/m.wav", 44100);
    bgmbuf_SetName(0, "BGM/m.wav");
    bgmbuf_Play(0, 0);
    Take();
    bgmbuf_Cleanup();
    sebuf_Cleanup();
    voicebuf_Cleanup();
    const std::vector<std::string> got = Take();
    // Eight streams, eight sound effects and one voice make 17 stops: indexes 0 to 7, 8 to 15, and
    // 16. Channels that never played are stopped and reported as well. The size is asserted first
    // because the indexes below depend on it.
    ASSERT_EQ(got.size(), 17u);
    EXPECT_EQ(got[0], "sndStreamStop(0)");
    EXPECT_EQ(got[7], "sndStreamStop(7)");
    EXPECT_EQ(got[8], "sndSeStop(0)");
    EXPECT_EQ(got[16], "sndVoiceStop()");
    EXPECT_EQ(sndStreamGetStatus(0), 3);

    const std::string log = Report();
    // The log is in Shift-JIS, as the literals of this file are.
    const char* digits[] = {"０", "１", "２", "３", "４", "５", "６", "７"};
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CountOf(log, std::string("[bgmbuf_Cleanup]: ") + digits[c] + "番のＢＧＭを停止しています。\n"), 1);
        EXPECT_EQ(CountOf(log, std::string("[sebuf_Cleanup]: ") + digits[c] + "番のＳＥを停止しています。\n"), 1);
    }
    EXPECT_EQ(CountOf(log, ".\\Src\\SndBuffer\\snd_buffer_bgm("), 8);
    EXPECT_EQ(CountOf(log, ".\\Src\\SndBuffer\\snd_buffer_se("), 8);
    EXPECT_EQ(CountOf(log, ".\\Src\\SndBuffer\\snd_buffer_voice("), 1);
    EXPECT_EQ(CountOf(log, "[voicebuf_Cleanup]: システム唯一のボイスチャンネルを停止しています。\n"), 1);

    // Cleanup leaves plain zeros, which is not the initialised state: the volume is 0 instead of
    // 127 and the task id 0 instead of -1. A table must go through its Initialize function again
    // before use.
    const SoundChannel zero{};
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        EXPECT_EQ(std::memcmp(&g_BgmBuffer[c], &zero, sizeof zero), 0);
        EXPECT_EQ(std::memcmp(&g_SeBuffer[c], &zero, sizeof zero), 0);
    }
    EXPECT_EQ(std::memcmp(&g_VoiceBuffer, &zero, sizeof zero), 0);
}
