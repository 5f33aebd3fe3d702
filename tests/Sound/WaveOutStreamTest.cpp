/*
 * Plays streams through the waveOut mixer and compares what reaches the device with the source,
 * byte for byte. WoStep moves the device and the mixer on by one buffer, and TakeOutput hands over
 * what was played since its last call, so it is called before stepping to drop earlier output.
 * Each expectation starts two segments in, behind the silent buffers already queued, and is halved
 * as the mixer does.
 */
#include <algorithm>

#include "Sound/SoundInternal.h"
#include "support/SoundDeviceFixture.h"

using namespace soundtest;

namespace {
class WaveOutStream : public SoundDeviceTest {};

// The mixer halves each sample. The division rounds toward zero, so -3 becomes -1 where a shift
// would give -2; the expected bytes depend on this. Samples are stored low byte first.
std::vector<uint8_t> Halved(const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> out(pcm.size());
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        int16_t v = int16_t(Sample(pcm, i) / 2);
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}
}  // namespace

TEST_F(WaveOutStream, MixerOutputIsTheStreamByteForByte) {
    OpenWaveOut();
    const auto pcm = SaveWave("bgm.wav", CounterPcm(44100 * 2 + 1234));
    audio.TakeOutput();
    ASSERT_EQ(sndStreamPlay(0, "bgm.wav", 0, 0), 1);
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    // The cap of 30 steps makes a stream that doesn't end fail the status check below instead of
    // hanging the test.
    int steps = 0;
    while (sndStreamGetStatus(0) == 4 && steps++ < 30) WoStep();
    EXPECT_EQ(sndStreamGetStatus(0), 3);  // stopped by itself after its last segment
    for (int i = 0; i < 3; ++i) WoStep();  // the buffers in the device play out
    auto out = audio.TakeOutput();
    // Two silent buffers were in the device before the stream's first segment.
    const size_t from = 2 * kSoundSegment;
    ASSERT_GE(out.size(), from + pcm.size());
    const auto want = Halved(pcm);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + long(from), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + long(from)));
    EXPECT_TRUE(std::all_of(out.begin() + long(from + pcm.size()), out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(WaveOutStream, LoopsQueuesAndPositions) {
    OpenWaveOut();
    const auto pcm = CounterPcm(40000);
    // Loop points in frames. The expected sound is frames 0 to 29999 once, then 5000 to 29999
    // again and again.
    const uint32_t a = 5000, b = 30000;
    SaveWave("loop.wav", pcm, {a, b});
    ASSERT_EQ(sndStreamPlay(0, "loop.wav", 0, 0), 1);
    audio.TakeOutput();
    for (int i = 0; i < 14; ++i) WoStep();
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    EXPECT_GT(sndStreamGetPos(0), 0);
    auto out = audio.TakeOutput();
    std::vector<uint8_t> src(pcm.begin(), pcm.begin() + b * 4);
    while (src.size() < out.size()) src.insert(src.end(), pcm.begin() + a * 4, pcm.begin() + b * 4);
    const auto want = Halved(src);
    const size_t from = 2 * kSoundSegment;
    EXPECT_TRUE(std::equal(out.begin() + long(from), out.end(), want.begin()));
}

TEST_F(WaveOutStream, QueuedFileFollowsAndStreamOneIsSilent) {
    OpenWaveOut();
    const auto first = SaveWave("a.wav", CounterPcm(60000, 1));
    const auto second = SaveWave("b.wav", CounterPcm(9000, 700));
    // Loading and starting are separate calls here, so the second file is queued before the first
    // begins.
    ASSERT_EQ(wostrReadWave(0, "a.wav", 0), 1);
    ASSERT_EQ(sndStreamQueue(0, "b.wav"), 1);
    ASSERT_EQ(wostrPlay(0), 1);
    // Stream 1 decodes but is not heard, and has no position.
    ASSERT_EQ(sndStreamPlay(1, "a.wav", 0, 0), 1);
    audio.TakeOutput();
    int steps = 0;
    while (sndStreamGetStatus(0) == 4 && steps++ < 30) WoStep();
    for (int i = 0; i < 3; ++i) WoStep();
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    EXPECT_EQ(sndStreamGetPos(1), 0);
    auto out = audio.TakeOutput();
    std::vector<uint8_t> src = first;
    src.insert(src.end(), second.begin(), second.end());
    // The second file must follow the last frame of the first without a gap: 60000 + 9000 frames.
    // Any sound mixed in from stream 1 would break the comparison too.
    const auto want = Halved(src);
    const size_t from = 2 * kSoundSegment;
    ASSERT_GE(out.size(), from + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + long(from)));
    EXPECT_EQ(wostrSetVolume(1, 60), 0);  // stores the volume, answers 0
}
