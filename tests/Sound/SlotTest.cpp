#include <algorithm>
#include <atomic>
#include <thread>

#include "Sound/SoundInternal.h"
#include "support/SoundDeviceFixture.h"

using namespace soundtest;

namespace {
class Slots : public SoundDeviceTest {};

std::vector<uint8_t> ConstantWave(size_t frames, int16_t left, int16_t right, uint32_t rate = 44100,
                                  uint16_t channels = 2, int64_t limit = -1) {
    std::vector<int16_t> s(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        s[i * channels] = left;
        if (channels == 2) s[i * channels + 1] = right;
    }
    auto pcm = Bytes16(s);
    WaveWriter w;
    w.Format(MakePcmFormat(rate, channels, 16));
    if (limit >= 0) w.Xhdr(uint32_t(limit));
    return w.Data(pcm.data(), pcm.size()).Bytes();
}
}  // namespace

TEST_F(Slots, VoiceLevelEndFadeAndStopNotification) {
    OpenDirectSound();
    const size_t frames = 3000;
    auto wav = ConstantWave(frames, 1000, 3000);
    ASSERT_EQ(sndVoiceLoad(wav.data(), int(wav.size())), 1);
    EXPECT_EQ(sndVoiceIsPlaying(), 0);  // loaded, not yet played
    EXPECT_EQ(sndVoiceGetLevel(), 0);
    ASSERT_EQ(sndVoicePlay(), 1);
    EXPECT_EQ(sndVoiceIsPlaying(), 1);
    EXPECT_EQ(sndVoiceGetLevel(), 2000);  // the average of the frame under the cursor
    audio.AdvanceBytes(400 * 4);
    EXPECT_EQ(sndVoiceGetLevel(), 2000);
    // Played twice: it starts again from the beginning.
    ASSERT_EQ(sndVoicePlay(), 1);
    audio.TakeOutput();
    audio.AdvanceBytes(uint32_t(frames * 4 + 400));
    EXPECT_EQ(sndVoiceIsPlaying(), 0);  // the stop notification of the natural end
    EXPECT_EQ(sndVoiceGetLevel(), 0);
    auto out = audio.TakeOutput();
    // The last 1200 frames fade: frame k of the tail is scaled by (4800 - 4k) / 4800.
    for (size_t f = 0; f < frames; ++f) {
        int64_t k = int64_t(f) - int64_t(frames - 1200);
        int16_t l = k < 0 ? 1000 : int16_t(1000 * (4800 - 4 * k) / 4800);
        int16_t r = k < 0 ? 3000 : int16_t(3000 * (4800 - 4 * k) / 4800);
        ASSERT_EQ(Sample(out, 2 * f), l) << f;
        ASSERT_EQ(Sample(out, 2 * f + 1), r) << f;
    }
    EXPECT_EQ(Sample(out, 2 * frames), 0);
    // Stop while playing sets the notification at once.
    sndVoicePlay();
    EXPECT_EQ(sndVoiceIsPlaying(), 1);
    EXPECT_EQ(sndVoiceStop(), 1);
    EXPECT_EQ(sndVoiceIsPlaying(), 0);
    EXPECT_EQ(sndVoiceWait(), 1);  // not playing: returns at once
}

TEST_F(Slots, PlayLimitOfAMonoVoice) {
    OpenDirectSound();
    // 22050 Hz mono: the "xhdr" field 10000 allows twice that many output bytes.
    auto wav = ConstantWave(22050, 5000, 0, 22050, 1, 10000);
    ASSERT_EQ(sndVoiceLoad(wav.data(), int(wav.size())), 1);
    sndVoicePlay();
    audio.TakeOutput();
    audio.AdvanceBytes(40000);
    auto out = audio.TakeOutput();
    EXPECT_EQ(Sample(out, 2 * 1000), 5000);
    EXPECT_NE(Sample(out, 20000 / 2 - 2), 0);
    EXPECT_TRUE(std::all_of(out.begin() + 20000, out.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(sndVoiceIsPlaying(), 0);
}

TEST_F(Slots, ShortDamagedAndUnknownSoundsOnBothDevices) {
    auto tiny = ConstantWave(100, 7000, 7000);  // shorter than the fade: only its frames fade
    auto empty = ConstantWave(0, 0, 0);
    std::vector<uint8_t> mpegBody(400, 0xFF);
    WAVEFORMATEX mp3 = MakePcmFormat(44100, 2, 16);
    mp3.wFormatTag = 0x55;
    auto mpeg = WaveWriter().Format(mp3).Data(mpegBody.data(), mpegBody.size()).Bytes();
    for (int device : {SND_DEVICE_DSOUND, SND_DEVICE_WAVEOUT}) {
        SCOPED_TRACE(device);
        sndInit();
        ASSERT_EQ(sndSelectDevice(nullptr, device, nullptr), 1);
        EXPECT_EQ(sndSeLoad(0, tiny.data(), int(tiny.size())), 1);
        EXPECT_EQ(sndSeLoad(1, empty.data(), int(empty.size())), 0);  // under 4 bytes
        EXPECT_EQ(sndSeLoad(2, mpeg.data(), int(mpeg.size())), 0);    // no valid MPEG frame (index 15)
        EXPECT_EQ(sndSeLoad(8, tiny.data(), int(tiny.size())), 0);    // beyond the slots
        EXPECT_EQ(sndSeRelease(0), 1);
        sndTerm();
    }
}

TEST_F(Slots, WaveOutSlotsPlayThroughTheMixer) {
    OpenWaveOut();
    EXPECT_EQ(sndSePlay(3), 1);  // an empty slot plays ...
    EXPECT_EQ(wobufIsPlaying(4), 1);
    WoStep();
    EXPECT_EQ(wobufIsPlaying(4), 0);  // ... and stops at the mixer's next buffer
    auto wav = ConstantWave(10000, 8000, -8000);
    ASSERT_EQ(sndSeLoad(0, wav.data(), int(wav.size())), 1);
    EXPECT_EQ(sndSeSetVolume(0, 50), 0);  // waveOut slots have no volume
    ASSERT_EQ(sndSePlay(0), 1);
    audio.TakeOutput();
    WoStep();  // the mixer fills the returned buffer with the slot
    WoStep();
    WoStep();
    EXPECT_EQ(wobufIsPlaying(1), 0);
    auto out = audio.TakeOutput();
    // The two buffers already in the device were written before the slot started; the
    // third holds it, halved by the mix.
    EXPECT_EQ(Sample(out, kSoundSegment - 1), 0);
    EXPECT_EQ(Sample(out, kSoundSegment + 0), 4000);
    EXPECT_EQ(Sample(out, kSoundSegment + 1), -4000);
}

// The game thread restarts a sound effect over and over while the mixer hands it out: the
// two never tear the slot's position, and after the last restart it plays to its end once.
TEST_F(Slots, WaveOutRestartsWhileTheMixerRunsEndOnce) {
    OpenWaveOut();
    auto wav = ConstantWave(3 * 8820, 8000, -8000);  // three buffers of output
    ASSERT_EQ(sndSeLoad(0, wav.data(), int(wav.size())), 1);
    std::atomic<bool> done{false};
    std::thread game([&] {
        while (!done.load()) sndSePlay(0);
    });
    for (int i = 0; i < 40; ++i) {
        audio.AdvanceBytes(kSoundSegment);
        ASSERT_TRUE(audio.Pass("_WaveOutMain"));
    }
    done = true;
    game.join();
    ASSERT_EQ(sndSePlay(0), 1);
    int buffers = 0;
    while (wobufIsPlaying(1) == 1 && buffers < 10) {
        audio.AdvanceBytes(kSoundSegment);
        ASSERT_TRUE(audio.Pass("_WaveOutMain"));
        ++buffers;
    }
    EXPECT_EQ(wobufIsPlaying(1), 0);
    EXPECT_EQ(buffers, 4);  // three buffers of sound, then the mixer sees its end
}

TEST_F(Slots, WaveOutMixingSaturates) {
    OpenWaveOut();
    auto loud = ConstantWave(20000, 32767, -32768);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(sndSeLoad(i, loud.data(), int(loud.size())), 1);
    sndSePlay(0);
    sndSePlay(1);
    audio.TakeOutput();
    WoStep();
    WoStep();
    WoStep();
    auto two = audio.TakeOutput();
    EXPECT_EQ(Sample(two, kSoundSegment), 32767);  // two in phase: full scale
    EXPECT_EQ(Sample(two, kSoundSegment + 1), -32768);
    for (int i = 0; i < 4; ++i) sndSeStop(i);
    WoStep();
    WoStep();
    for (int i = 0; i < 4; ++i) sndSePlay(i);
    audio.TakeOutput();
    WoStep();
    WoStep();
    WoStep();
    auto four = audio.TakeOutput();
    EXPECT_EQ(Sample(four, kSoundSegment - 1), 0);
    EXPECT_EQ(Sample(four, kSoundSegment), 32767);  // four: held at full scale, no wrap
    EXPECT_EQ(Sample(four, kSoundSegment + 1), -32768);
}
