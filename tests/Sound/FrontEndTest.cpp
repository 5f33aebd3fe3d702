/*
 * Checks the sound calls with DirectSound, waveOut or no device open, and how the selection moves
 * between them. The selected device is kept in g_SoundDevice, 0 meaning none, and the results of
 * the snd calls depend on it. Playback tests open a device, start a sound, run the feeding passes
 * themselves with DsStep or WoStep, then compare the bytes from audio.TakeOutput with the source
 * samples. The audio object can also make either device fail to open, and Report returns the
 * logged messages, which are matched as text.
 */
#include <cmath>

#include "Sound/SoundInternal.h"
#include "support/SoundDeviceFixture.h"

using namespace soundtest;

namespace {
class FrontEnd : public SoundDeviceTest {};
}  // namespace

// Entries are attenuations in hundredths of a decibel, rounded down: volume 64 gives 2000 *
// log10(64 / 127) = -595.25, stored as -596. Volumes 1 and 106 lie one lower still: -4208 becomes
// -4209 and -157 becomes -158. Volume 0 stands outside the rule, as its logarithm has no finite
// value, and takes DirectSound's minimum.
TEST(VolumeTable, FollowsItsRuleWithTwoExceptions) {
    EXPECT_EQ(DSOUND_VOLUME_TABLE[0], -10000);
    for (int v = 1; v < 128; ++v) {
        SCOPED_TRACE(v);
        int rule = int(std::floor(2000.0 * std::log10(double(v) / 127.0)));
        int want = (v == 1 || v == 106) ? rule - 1 : rule;
        EXPECT_EQ(DSOUND_VOLUME_TABLE[v], want);
    }
    EXPECT_EQ(DSOUND_VOLUME_TABLE[1], -4209);
    EXPECT_EQ(DSOUND_VOLUME_TABLE[106], -158);
    EXPECT_EQ(DSOUND_VOLUME_TABLE[127], 0);
}

TEST_F(FrontEnd, WithNoDeviceEveryOperationGivesItsDefault) {
    sndInit();
    EXPECT_EQ(g_SoundDevice, 0);
    EXPECT_EQ(sndGetDeviceMask(), 0xA000000);
    char block[4] = {};
    struct Case { const char* name; int result; int want; };
    // The calls run here, in the order written, while the array is being filled; the loop below
    // only compares. Playing or loading a voice or an effect answers 1, everything else 0.
    const Case cases[] = {
        {"sndVoicePlay", sndVoicePlay(), 1},          {"sndVoiceStop", sndVoiceStop(), 0},
        {"sndVoiceWait", sndVoiceWait(), 0},          {"sndVoiceIsPlaying", sndVoiceIsPlaying(), 0},
        {"sndVoiceSetVolume", sndVoiceSetVolume(50), 0}, {"sndVoiceGetLevel", sndVoiceGetLevel(), 0},
        {"sndVoiceLoad", sndVoiceLoad(block, 4), 1},  {"sndStreamQueue", sndStreamQueue(0, "a"), 0},
        {"sndStreamPlay", sndStreamPlay(0, "a", 0, 0), 0}, {"sndStreamStop", sndStreamStop(0), 0},
        {"sndStreamStopWait", sndStreamStopWait(0), 0}, {"sndStreamSetVolume", sndStreamSetVolume(0, 1), 0},
        {"sndStreamGetPos", sndStreamGetPos(0), 0},   {"sndStreamGetLevel", sndStreamGetLevel(0), 0},
        {"sndStreamGetStatus", sndStreamGetStatus(0), 0}, {"sndSeLoad", sndSeLoad(0, block, 4), 1},
        {"sndSeRelease", sndSeRelease(0), 0},         {"sndSePlay", sndSePlay(0), 1},
        {"sndSeStop", sndSeStop(0), 0},               {"sndSeWait", sndSeWait(0), 0},
        {"sndSeSetVolume", sndSeSetVolume(0, 1), 0},  {"sndSeSetPan", sndSeSetPan(0, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.want) << c.name;
    sndTerm();
    sndTerm();  // a second shutdown does nothing
    EXPECT_EQ(g_SoundDevice, 0);
}

TEST_F(FrontEnd, StreamIndexAndVolumeClampingOnBothDevices) {
    const auto pcm = SaveWave("a.wav", CounterPcm(44100));
    for (int device : {SND_DEVICE_DSOUND, SND_DEVICE_WAVEOUT}) {
        SCOPED_TRACE(device);
        sndInit();
        ASSERT_EQ(sndSelectDevice(nullptr, device, nullptr), 1);
        // An index out of range answers 0, which keeps it apart from an idle stream's 2.
        EXPECT_EQ(sndStreamGetStatus(5), 0);
        EXPECT_EQ(sndStreamGetStatus(0), 2);  // idle
        EXPECT_EQ(sndStreamPlay(5, "a.wav", 0, 0), 0);
        // 200 plays at full volume, -5 at silence.
        for (int volume : {200, -5}) {
            SCOPED_TRACE(volume);
            sndStreamSetVolume(0, volume);
            // Throws away what was played so far, so that the next TakeOutput starts with this
            // round's sound.
            audio.TakeOutput();
            ASSERT_EQ(sndStreamPlay(0, "a.wav", 0, 0), 1);
            if (device == SND_DEVICE_DSOUND) {
                DsStep();
            } else {
                // Three passes, since the comparison needs three segments of output: two silent
                // ones and the first with sound.
                WoStep();
                WoStep();
                WoStep();
            }
            auto out = audio.TakeOutput();
            size_t from = device == SND_DEVICE_DSOUND ? 0 : 2 * kSoundSegment;  // waveOut: two silent buffers first
            ASSERT_GE(out.size(), from + kSoundSegment);
            for (size_t i = 0; i < kSoundSegment / 2; ++i) {
                int16_t src = Sample(pcm, i);
                int16_t got = Sample(out, from / 2 + i);
                // waveOut plays full volume at half amplitude. The division cuts toward zero, so a
                // sample of -3 becomes -1.
                int16_t want = volume < 0 ? 0 : (device == SND_DEVICE_DSOUND ? src : int16_t(src / 2));
                ASSERT_EQ(got, want) << i;
            }
            sndStreamStop(0);
        }
        sndTerm();
    }
}

TEST_F(FrontEnd, SelectingTheSelectedDeviceIsRefusedAndKeepsItWorking) {
    OpenDirectSound();
    int capacity = -1;
    EXPECT_EQ(sndSelectDevice(nullptr, SND_DEVICE_DSOUND, &capacity), 0);
    // A refused call leaves the caller's capacity untouched.
    EXPECT_EQ(capacity, -1);
    EXPECT_EQ(g_SoundDevice, SND_DEVICE_DSOUND);
    SaveWave("a.wav", CounterPcm(1000));
    EXPECT_EQ(sndStreamPlay(0, "a.wav", 0, 0), 1);
    // An unknown device number is refused as well, and the open device stays selected.
    EXPECT_EQ(sndSelectDevice(nullptr, 12345, nullptr), 0);
    EXPECT_EQ(g_SoundDevice, SND_DEVICE_DSOUND);
    // Switching to waveOut hands back its 16 slots of capacity.
    EXPECT_EQ(sndSelectDevice(nullptr, SND_DEVICE_WAVEOUT, &capacity), 1);
    EXPECT_EQ(capacity, 16);
    EXPECT_EQ(g_SoundDevice, SND_DEVICE_WAVEOUT);
}

TEST_F(FrontEnd, OpeningWaveOutAgainFailsAndKeepsItPlaying) {
    OpenWaveOut();
    const auto pcm = SaveWave("a.wav", CounterPcm(44100));
    ASSERT_EQ(sndStreamPlay(0, "a.wav", 0, 0), 1);
    for (int i = 0; i < 4; ++i) WoStep();
    const int position = sndStreamGetPos(0);
    // Past zero, so the equality below can't hold merely because nothing has played yet.
    ASSERT_GT(position, 0);
    EXPECT_EQ(woOpen(nullptr), 0);
    EXPECT_NE(Report().find("WAVEOUTは使用できません。\n"), std::string::npos);
    EXPECT_EQ(g_SoundDevice, SND_DEVICE_WAVEOUT);
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    EXPECT_EQ(sndStreamGetPos(0), position);  // the device's byte count is kept
    // One more pass must move the position on: the stream goes on playing and isn't just frozen
    // with its status intact.
    WoStep();
    EXPECT_GT(sndStreamGetPos(0), position);
}

TEST_F(FrontEnd, WithoutDirectSoundTheGameFallsBackToWaveOut) {
    audio.FailDirectSound(true);
    sndInit();
    // The fallback is the caller's work: the failed call leaves no device selected, and a second
    // call has to ask for waveOut.
    EXPECT_EQ(sndSelectDevice(nullptr, SND_DEVICE_DSOUND, nullptr), 0);
    EXPECT_EQ(g_SoundDevice, 0);
    EXPECT_EQ(sndSelectDevice(nullptr, SND_DEVICE_WAVEOUT, nullptr), 1);
    EXPECT_EQ(g_SoundDevice, SND_DEVICE_WAVEOUT);
    const std::string log = Report();
    EXPECT_NE(log.find("● DirectSoundのオブジェクトが作成できません。\n"), std::string::npos);
    EXPECT_NE(log.find("DirectSound は使用できません。\n"), std::string::npos);
}

TEST_F(FrontEnd, AFailedSwitchLeavesNoClosedDeviceSelected) {
    OpenDirectSound();
    audio.FailWaveOut(true);
    EXPECT_EQ(sndSelectDevice(nullptr, SND_DEVICE_WAVEOUT, nullptr), 0);
    // A device that fails to open does not bring DirectSound back, unlike an unknown device
    // number, which leaves the selection alone.
    EXPECT_EQ(g_SoundDevice, 0);
    EXPECT_EQ(sndSePlay(0), 1);  // the no-device answers
    EXPECT_EQ(sndSeStop(0), 0);
    EXPECT_NE(Report().find("WAVEOUTは使用できません。\n"), std::string::npos);
}

TEST_F(FrontEnd, CapabilityReportAndSoftwareBuffers) {
    OpenDirectSound();
    const std::string log = Report();
    // The searched text runs across line breaks, so it also fixes which line follows which.
    EXPECT_NE(log.find("● DirectSoundの能力を診断します。\n   ---サポートしている機能---\n"), std::string::npos);
    EXPECT_NE(log.find("   ---周波数帯  100Hz～200000Hz\n"), std::string::npos);
    EXPECT_NE(log.find("   プライマリバッファ：16ビットサンプリングをサポート。\n                       8ビット"), std::string::npos);
    EXPECT_NE(log.find("プライマリバッファはソフトウェアエミュレーションで作動します。\n"), std::string::npos);
}

TEST_F(FrontEnd, DuckingLowersTheStreamsWhileTheVoicePlays) {
    OpenDirectSound();
    SoundOption o{1, 1, {50, 200}};
    sndSetOption(&o);
    SaveWave("bgm.wav", CounterPcm(44100 * 4));
    // A voice of silence, so that the output shows the stream alone.
    std::vector<uint8_t> quiet(4 * 44100, 0);
    // 4 * 44100 bytes are one second of sound: two channels of two bytes at 44100 Hz.
    auto voice = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Data(quiet.data(), quiet.size()).Bytes();
    ASSERT_EQ(sndVoiceLoad(voice.data(), int(voice.size())), 1);
    sndStreamSetVolume(0, 127);
    ASSERT_EQ(sndStreamPlay(0, "bgm.wav", 0, 0), 1);
    ASSERT_EQ(sndVoicePlay(), 1);
    EXPECT_EQ(sndVoiceIsPlaying(), 1);
    DsStep();
    // One pass takes the factor from 1000, full volume, to 900; the stream's attenuation is then
    // -1000, or 10 dB.
    EXPECT_EQ(g_DuckFactor.load(), 900);
    EXPECT_EQ(dsstrDuckVolume(0), -1000);
    audio.TakeOutput();
    // 400 bytes hold 200 samples of 16 bits, enough for the 100 compared below.
    audio.AdvanceBytes(400);
    auto out = audio.TakeOutput();
    const auto pcm = CounterPcm(44100 * 4);
    const size_t at = kSoundSegment / 2;  // samples already played
    // Turns hundredths of a decibel into a factor: 10^-0.5 is about 0.316, so a sample of 1000
    // comes out near 316. The tolerance of 2 leaves room for rounding.
    const double gain = std::pow(10.0, -1000.0 / 2000.0);
    for (size_t i = 0; i < 100; ++i) ASSERT_NEAR(Sample(out, i), Sample(pcm, at + i) * gain, 2.0) << i;
    // The voice ends: back to full volume within three passes (four streams step it).
    sndVoiceStop();
    EXPECT_EQ(sndVoiceIsPlaying(), 0);
    DsStep();
    // Coming back is gradual, 40 in this pass; two more at that pace would give 1020, and the
    // factor stops at 1000.
    EXPECT_EQ(g_DuckFactor.load(), 940);
    DsStep();
    DsStep();
    EXPECT_EQ(g_DuckFactor.load(), 1000);
    // Switched off while ducked: the next pass restores the stored attenuation.
    sndVoicePlay();
    DsStep();
    EXPECT_EQ(g_DuckFactor.load(), 900);
    // The voice isn't stopped first, so the option alone lifts the ducking, and in a single pass
    // instead of by steps of 40.
    o.ducking = 0;
    sndSetOption(&o);
    DsStep();
    EXPECT_EQ(g_DuckFactor.load(), 1000);
}
