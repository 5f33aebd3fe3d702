// MPEG audio voices and sound effects through the DirectSound one-shot slots.
#include "MpegEncode.h"
#include "Sound/SoundInternal.h"
#include "support/SoundDeviceFixture.h"

using namespace soundtest;

namespace {
class MpegSlots : public SoundDeviceTest {};
}  // namespace

TEST_F(MpegSlots, MpegVoicePlaysThroughTheDirectSoundSlot) {
    OpenDirectSound();
    auto src = mpegtest::Sweep(44100, 2, 22050, 300, 3000, 9000);
    auto mp = mpegtest::Encode("mp2", src, 44100, 2, 192);
    ASSERT_FALSE(mp.empty());
    ASSERT_EQ(sndVoiceLoad(mp.data(), int(mp.size())), 1);
    ASSERT_EQ(sndVoicePlay(), 1);
    audio.TakeOutput();
    audio.AdvanceBytes(uint32_t(mp.size() * 176400 / 24000 + 400));
    EXPECT_EQ(sndVoiceIsPlaying(), 0);
    auto out = audio.TakeOutput();
    std::vector<int16_t> pcm(out.size() / 2);
    std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
    EXPECT_GT(mpegtest::Snr(src, 2, pcm.data(), pcm.size() / 2, 2, 0, 600), 15);
    // A sound effect slot takes it too; the waveOut slots know WAVE only.
    EXPECT_EQ(sndSeLoad(1, mp.data(), int(mp.size())), 1);
    EXPECT_EQ(sndSeRelease(1), 1);
}

TEST_F(MpegSlots, MpegFailsToLoadOnTheWaveOutSlots) {
    OpenWaveOut();
    auto mp = mpegtest::Encode("mp2", mpegtest::Sweep(44100, 2, 22050, 300, 3000, 9000), 44100, 2, 192);
    ASSERT_FALSE(mp.empty());
    EXPECT_EQ(sndVoiceLoad(mp.data(), int(mp.size())), 0);
    EXPECT_EQ(sndSeLoad(0, mp.data(), int(mp.size())), 0);
    // The slot stays empty: played, it stops at the mixer's next buffer.
    EXPECT_EQ(sndSePlay(0), 1);
    WoStep();
    EXPECT_EQ(wobufIsPlaying(1), 0);
}
