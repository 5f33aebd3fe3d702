// A sound library under the null audio backend: no device, a clock the test drives, a
// scratch folder as current directory (REPORT.log and sound files go there).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NullAudio.h"
#include "Platform/TestClock.h"
#include "Sound/Sound.h"
#include "Sound/SoundDecoder.h"
#include "Sound/WaveFile.h"
#include "support/SoundFixtures.h"

namespace soundtest {

class SoundDeviceTest : public ::testing::Test {
protected:
    void TearDown() override { sndTerm(); }

    void OpenDirectSound() {
        sndInit();
        ASSERT_EQ(sndSelectDevice(nullptr, SND_DEVICE_DSOUND, nullptr), 1);
    }
    void OpenWaveOut() {
        sndInit();
        ASSERT_EQ(sndSelectDevice(nullptr, SND_DEVICE_WAVEOUT, nullptr), 1);
    }

    // One 200 ms segment of output, then one pass of the streaming thread.
    void DsStep(uint32_t bytes = kSoundSegment) {
        audio.AdvanceBytes(bytes);
        ASSERT_TRUE(audio.Pass("_PlayMain"));
    }
    // The device returns a buffer, the mixer refills it, the decoder refills a segment.
    void WoStep() {
        audio.AdvanceBytes(kSoundSegment);
        ASSERT_TRUE(audio.Pass("_WaveOutMain"));
        ASSERT_TRUE(audio.Pass("_DecodeMain"));
    }

    // A file of 16-bit stereo 44100 Hz frames whose samples count up, so that every frame
    // is different and its place in the output shows.
    static std::vector<uint8_t> CounterPcm(size_t frames, int32_t base = 1) {
        std::vector<int16_t> s(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            s[2 * i] = int16_t((int32_t(i) + base) % 30000 + 1);
            s[2 * i + 1] = int16_t(-((int32_t(i) * 7 + base) % 30000) - 1);
        }
        return Bytes16(s);
    }
    std::vector<uint8_t> SaveWave(const std::string& name, const std::vector<uint8_t>& pcm,
                                  const std::vector<uint32_t>& cue = {}) {
        WaveWriter w;
        w.Format(MakePcmFormat(44100, 2, 16));
        if (!cue.empty()) w.Cue(cue);
        w.Data(pcm.data(), pcm.size());
        EXPECT_TRUE(w.Save(name.c_str()));
        return pcm;
    }
    std::string Report() const { return dir.Read("REPORT.log"); }

    plat::NullAudio audio;
    plat::TestClock clock;
    ScratchDir dir;
};

}  // namespace soundtest
