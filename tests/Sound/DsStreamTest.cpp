/*
 * Plays generated wave files through the streaming sound code and compares the bytes that come out
 * with the bytes they should give. A test opens DirectSound, saves a wave, starts stream 0 and
 * calls DsStep repeatedly to move playback on; TakeOutput then hands over what was played. Several
 * tests call TakeOutput first just to drop earlier output, because the comparisons start at the
 * first byte. In the status checks 1 means prepared, 4 playing and 3 stopped.
 */
#include <algorithm>

#include "Sound/SoundInternal.h"
#include "support/SoundDeviceFixture.h"

using namespace soundtest;

namespace {
class DsStream : public SoundDeviceTest {};

// Tells whether the bytes in [from, to) are zero. The end is cut to the size of the vector, but
// from is not, so callers must pass a start inside it.
bool AllZero(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::all_of(v.begin() + long(from), v.begin() + long(std::min(to, v.size())), [](uint8_t b) { return b == 0; });
}
}  // namespace

TEST_F(DsStream, PlaysTheFileThroughItsSegmentsToTheEnd) {
    OpenDirectSound();
    // 88200 frames at 8820 frames per segment make the ten segments.
    const auto pcm = SaveWave("bgm.wav", CounterPcm(44100 * 2));  // ten segments
    ASSERT_EQ(sndStreamPlay(0, "bgm.wav", 0, 0), 1);
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    int lastPos = -1;
    int steps = 0;
    // The limit of 40 keeps a stream that does not stop from hanging the test.
    while (sndStreamGetStatus(0) == 4 && steps < 40) {
        DsStep();
        const int pos = sndStreamGetPos(0);
        if (sndStreamGetStatus(0) == 4) {
            EXPECT_GT(pos, lastPos);  // keeps growing, through the silent tail too
            lastPos = pos;
        }
        ++steps;
    }
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    const auto out = audio.TakeOutput();
    // Must be fatal: std::equal below reads as many bytes from out as pcm holds.
    ASSERT_GE(out.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, pcm.size(), out.size()));
    // The stream stops within one pass after its cursor enters the segment after the data.
    EXPECT_LE(out.size(), pcm.size() + 2 * kSoundSegment);
}

TEST_F(DsStream, ShortSourceIsPreparedWholeAndStopsByItself) {
    OpenDirectSound();
    // 10000 frames are a little more than one segment of 8820, so the data ends inside the second
    // segment.
    const auto pcm = SaveWave("se.wav", CounterPcm(10000));
    ASSERT_EQ(dsstrReadWave(0, "se.wav", 0), 1);
    EXPECT_EQ(sndStreamGetStatus(0), 1);  // state 2: the whole source is in the buffer
    ASSERT_EQ(dsstrPlay(0), 1);
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    DsStep();
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    DsStep();  // the cursor is in the segment after the data
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    const auto out = audio.TakeOutput();
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, pcm.size(), out.size()));
}

TEST_F(DsStream, LoopsBetweenTheCuePointsInEitherOrder) {
    OpenDirectSound();
    const auto pcm = CounterPcm(50000);
    const uint32_t a = 11111, b = 41234;  // frames
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        const std::string name = order ? "rev.wav" : "loop.wav";
        // The second pass writes the same two cue points in reverse order and expects the same
        // output: the lower one is the loop start in both cases.
        SaveWave(name, pcm, order ? std::vector<uint32_t>{b, a} : std::vector<uint32_t>{a, b});
        audio.TakeOutput();
        ASSERT_EQ(sndStreamPlay(0, name.c_str(), 0, 0), 1);
        for (int i = 0; i < 30; ++i) DsStep();
        EXPECT_EQ(sndStreamGetStatus(0), 4);  // a looping source never ends
        const auto out = audio.TakeOutput();
        // Builds the expected output: the file from its start to b, then the part from a to b over
        // and over. Cue points count frames, and a 16-bit stereo frame has 4 bytes. One loop is
        // 41234 - 11111 = 30123 frames, so the joins fall inside segments.
        std::vector<uint8_t> want(pcm.begin(), pcm.begin() + b * 4);
        while (want.size() < out.size()) want.insert(want.end(), pcm.begin() + a * 4, pcm.begin() + b * 4);
        want.resize(out.size());
        EXPECT_TRUE(out == want);
        sndStreamStop(0);
    }
}

TEST_F(DsStream, LoopEndOnASegmentBoundaryKeepsTheSegment) {
    OpenDirectSound();
    const auto pcm = CounterPcm(60000);
    // 8820 * 3 = 26460, so the jump back falls between two segments. An off-by-one here would drop
    // or repeat a whole segment.
    const uint32_t a = 1000, b = 8820 * 3;  // the loop ends exactly at the end of segment 2
    SaveWave("edge.wav", pcm, {a, b});
    ASSERT_EQ(sndStreamPlay(0, "edge.wav", 0, 0), 1);
    for (int i = 0; i < 12; ++i) DsStep();
    const auto out = audio.TakeOutput();
    std::vector<uint8_t> want(pcm.begin(), pcm.begin() + b * 4);
    while (want.size() < out.size()) want.insert(want.end(), pcm.begin() + a * 4, pcm.begin() + b * 4);
    want.resize(out.size());
    EXPECT_TRUE(out == want);
}

TEST_F(DsStream, QueuedFileFollowsWithoutAGap) {
    OpenDirectSound();
    const auto first = SaveWave("a.wav", CounterPcm(50000, 1));  // longer than the five segments read ahead
    const auto second = SaveWave("b.wav", CounterPcm(20000, 5000));
    ASSERT_EQ(sndStreamQueue(0, "b.wav"), 1);
    // The queue goes first: reading "a.wav" opens the queued file instead...
    ASSERT_EQ(dsstrReadWave(0, "a.wav", 0), 1);
    dsstrStop(0, 1);
    // ... so queue after the read, as a follow-on.
    ASSERT_EQ(dsstrReadWave(0, "a.wav", 0), 1);
    ASSERT_EQ(sndStreamQueue(0, "b.wav"), 1);
    ASSERT_EQ(dsstrPlay(0), 1);
    audio.TakeOutput();
    for (int i = 0; i < 12 && sndStreamGetStatus(0) == 4; ++i) DsStep();
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    auto out = audio.TakeOutput();
    // The second file must begin at the very next byte. The first one ends inside a segment, 50000
    // being no multiple of 8820, so that segment holds the end of one file and the start of the
    // other.
    std::vector<uint8_t> want = first;
    want.insert(want.end(), second.begin(), second.end());
    ASSERT_GE(out.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, want.size(), out.size()));
}

TEST_F(DsStream, QueueRefusesNamesThatDoNotFit) {
    OpenDirectSound();
    // 259 characters and the NUL make 260 bytes, the longest name that is taken. One more is
    // refused, not cut short.
    EXPECT_EQ(sndStreamQueue(0, std::string(259, 'a').c_str()), 1);
    EXPECT_EQ(sndStreamQueue(0, std::string(260, 'a').c_str()), 0);
    EXPECT_EQ(sndStreamQueue(4, "a.wav"), 0);
    EXPECT_EQ(dsstrSetVolume(0, 128), 0);  // outside the table: refused
    EXPECT_EQ(dsstrSetVolume(0, 127), 1);
}

TEST_F(DsStream, MissingFileDoesNotReplayTheOldBuffer) {
    OpenDirectSound();
    SaveWave("a.wav", CounterPcm(44100));
    ASSERT_EQ(sndStreamPlay(0, "a.wav", 0, 0), 1);
    // Leaves sound from a.wav in the buffer, which the failed play below must not bring back.
    DsStep();
    ASSERT_EQ(sndStreamStop(0), 1);
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    EXPECT_EQ(sndStreamStop(0), 1);  // stopping a stopped stream
    audio.TakeOutput();
    EXPECT_EQ(sndStreamPlay(0, "missing.wav", 0, 0), 0);
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    DsStep();
    const auto out = audio.TakeOutput();
    EXPECT_TRUE(AllZero(out, 0, out.size()));
}

TEST_F(DsStream, StopWaitIsBoundedOnALoopingStream) {
    OpenDirectSound();
    SaveWave("loop.wav", CounterPcm(30000), {100, 20000});
    ASSERT_EQ(sndStreamPlay(0, "loop.wav", 0, 0), 1);
    // The result is 1 even though the wait ran out. The report is what shows the timeout.
    EXPECT_EQ(sndStreamStopWait(0), 1);  // gives up after 5000 ms and stops
    EXPECT_EQ(sndStreamGetStatus(0), 3);
    EXPECT_NE(Report().find("dsstrStopWait:SYNC=TIMEOUT\n"), std::string::npos);
}

TEST_F(DsStream, LevelFollowsTheQuarterUnderTheCursor) {
    OpenDirectSound();
    // Segment 0: a quiet first half and a loud second half.
    std::vector<int16_t> s(8820 * 2 * 6, 0);
    for (size_t i = 0; i < 8820; ++i) {
        // The first 4410 frames are quiet and the next 4410 loud. The right channel is the negated
        // left one, so the expected 100 and 2000 are magnitudes.
        int16_t v = i < 4410 ? 100 : 2000;
        s[2 * i] = v;
        s[2 * i + 1] = int16_t(-v);
    }
    SaveWave("lv.wav", Bytes16(s));
    ASSERT_EQ(sndStreamPlay(0, "lv.wav", 0, 0), 1);
    EXPECT_EQ(sndStreamGetLevel(0), 100);
    // Half a segment plus one 4-byte frame puts the cursor just inside the loud half.
    audio.AdvanceBytes(kSoundSegment / 2 + 4);
    EXPECT_EQ(sndStreamGetLevel(0), 2000);
    EXPECT_EQ(sndStreamGetLevel(7), 0);
}

#include "vorbis_acm/VorbisEncode.h"

TEST_F(DsStream, VorbisSourceLoopsAtTheExactSample) {
    ASSERT_TRUE(AddVorbisDriver());
    OpenDirectSound();
    // 22050 Hz mono: the codec stage, then the rate and channel stage.
    const size_t frames = 22050 * 2;
    std::vector<int16_t> src = MakeTone(22050, 1, frames, 330, 9000);
    vorbiswav::WaveOptions o;
    o.cue = {5000, 30000};
    std::vector<uint8_t> wav;
    ASSERT_TRUE(vorbiswav::EncodeWave(src.data(), frames, 1, 22050, o, wav));
    dir.Write("v.wav", wav);
    ASSERT_EQ(sndStreamPlay(0, "v.wav", 0, 0), 1);
    for (int i = 0; i < 25; ++i) DsStep();
    EXPECT_EQ(sndStreamGetStatus(0), 4);
    const auto out = audio.TakeOutput();
    // Byte offsets in the output: 22050 Hz becomes 44100 Hz, which doubles the frames, and each
    // stereo frame has 4 bytes. The loop runs from 40000 to 240000, so one pass is 200000 bytes
    // and the comparisons reach up to byte 540000.
    const size_t start = 5000 * 2 * 4, end = 30000 * 2 * 4, n = 100000;
    ASSERT_GE(out.size(), end + (end - start) + n);
    // The second pass repeats the first from the loop start, byte for byte.
    EXPECT_TRUE(std::equal(out.begin() + long(end), out.begin() + long(end + n), out.begin() + long(start)));
    // The third pass starts at 2 * 240000 - 40000 = 440000. An error of one sample per loop would
    // show here as well.
    EXPECT_TRUE(std::equal(out.begin() + long(2 * end - start), out.begin() + long(2 * end - start + n),
                           out.begin() + long(start)));
}
