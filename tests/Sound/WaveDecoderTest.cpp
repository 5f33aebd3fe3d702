#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstring>

#include "Platform/ByteReader.h"
#include "Sound/SoundDecoder.h"
#include "Sound/SoundInternal.h"
#include "Sound/WaveFile.h"
#include "support/SoundFixtures.h"
#include "vorbis_acm/VorbisEncode.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> Pcm16Wave(uint32_t rate, uint16_t ch, const std::vector<int16_t>& s) {
    std::vector<uint8_t> b = Bytes16(s);
    return WaveWriter().Format(MakePcmFormat(rate, ch, 16)).Data(b.data(), b.size()).Bytes();
}

// 8-bit WAVE samples are unsigned with silence at 0x80, so a constant of 0xC0 is a positive level,
// not a negative one.
std::vector<uint8_t> Constant8(uint32_t rate, size_t frames, uint8_t v) {
    std::vector<uint8_t> d(frames, v);
    return WaveWriter().Format(MakePcmFormat(rate, 1, 8)).Data(d.data(), d.size()).Bytes();
}

// Heap bytes in use: the sanitizer's count when it runs, else the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A memory input that notes the most heap in use at each read: a conversion's work areas are
// alive while it reads their raw bytes.
size_t g_HeapPeak = 0;
int (*g_MemoryRead)(SoundIo*, void*, int, int*) = nullptr;
int PeakNotingRead(SoundIo* io, void* dst, int n, int* got) {
    g_HeapPeak = std::max(g_HeapPeak, HeapInUse());
    return g_MemoryRead(io, dst, n, got);
}

// A memory input that counts the bytes read through it.
uint64_t g_BytesRead = 0;
int CountingRead(SoundIo* io, void* dst, int n, int* got) {
    int mine = 0;
    const int r = g_MemoryRead(io, dst, n, &mine);
    g_BytesRead += uint64_t(std::max(mine, 0));
    if (got) *got = mine;
    return r;
}

// Overwrites a 32-bit field of a chunk body.
std::vector<uint8_t> WithField(std::vector<uint8_t> wav, const char id[4], size_t offset, uint32_t v) {
    auto at = std::search(wav.begin() + 12, wav.end(), id, id + 4);
    EXPECT_NE(at, wav.end());
    const size_t body = size_t(at - wav.begin()) + 8 + offset;
    for (int i = 0; i < 4; ++i) wav[body + i] = uint8_t(v >> (8 * i));
    return wav;
}

}  // namespace

TEST(WaveDecoder, FormatFieldsDoNotSizeTheWorkAreas) {
    ASSERT_TRUE(AddVorbisDriver());
    const size_t frames = 22050;
    const std::vector<int16_t> tone = MakeTone(44100, 2, frames, 440, 8000);
    std::vector<uint8_t> vorbis;
    ASSERT_TRUE(vorbiswav::EncodeWave(tone.data(), frames, 2, 44100, vorbiswav::WaveOptions{}, vorbis));
    struct Case { const char* what; std::vector<uint8_t> wav; };
    // Each makes a stage ask for hundreds of megabytes to two gigabytes per 200 ms block.
    const Case cases[] = {
        {"PCM at 320 MHz", Pcm16Wave(320000000, 2, tone)},
        {"Vorbis claiming 2 GB/s", WithField(vorbis, "fmt ", 8, 0x7FFFFFFF)},
        {"Vorbis at 1 Hz", WithField(WithField(vorbis, "fmt ", 4, 1), "fmt ", 8, 2113929216)},
        {"Vorbis decoding to 320 MHz", WithField(vorbis, "orgh", 4, 320000000)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WaveDecoder d;
        InitWaveDecoder(&d);
        g_MemoryRead = d.ownIo.Read;
        d.ownIo.Read = PeakNotingRead;
        ASSERT_EQ(d.Open(&d, k.wav.data(), int(k.wav.size())), 0);
        const size_t before = HeapInUse();
        g_HeapPeak = before;
        std::vector<uint8_t> buf(kSoundSegment);
        int r = 0, c = 0, p = 0;
        for (int block = 0; block < 100 && r == 0; ++block) r = d.Read(&d, buf.data(), int(buf.size()), &c, &p);
        EXPECT_EQ(r, SD_END);
        EXPECT_LT(g_HeapPeak - before, size_t(8) << 20);
        d.Close(&d);
    }
}

// Each row is decoded completely, and the rows that open are checked for length and end code.
// Three of them are decoded again below by index, so cases[0] to cases[2] must keep their places.
TEST(WaveDecoder, FixturesDecodeToTheOutputFormat) {
    const std::vector<int16_t> tone = MakeTone(44100, 2, 10000, 440);
    const std::vector<uint8_t> toneBytes = Bytes16(tone);
    const std::vector<int16_t> tone48 = MakeTone(48000, 2, 4800, 440);
    // The chunks below take 6, 7 or 8 bytes from this buffer, so it must hold at least 8.
    std::vector<uint8_t> junk(8, 0xAA);
    const std::vector<uint8_t> body = Bytes16(MakeTone(44100, 2, 1000, 300));

    // An open value of SD_READ_ERROR is treated loosely by the loop below: any nonzero result
    // passes. The other values must match exactly.
    struct Case {
        const char* name;
        std::vector<uint8_t> wav;
        int open;
        int length;  // expected GetLength and decoded bytes, -1 = not checked
    };
    // Lengths are output frames times 4. 4800 frames at 48000 Hz last 0.1 s and give 4410 frames;
    // 1000 frames at 22050 Hz give 1998, two less than a plain doubling. For Chunk, the optional
    // last argument is the size written into the header, which may differ from the bytes that
    // follow.
    std::vector<Case> cases = {
        {"22050 mono 8-bit", Constant8(22050, 1000, 0xC0), 0, 1998 * 4},
        {"44100 stereo 16-bit", Pcm16Wave(44100, 2, tone), 0, 40000},
        {"48000 stereo 16-bit", Pcm16Wave(48000, 2, tone48), 0, 4410 * 4},
        {"16-byte fmt", WaveWriter().Format(MakePcmFormat(44100, 2, 16), 16).Data(body.data(), body.size()).Bytes(), 0, 4000},
        {"even chunk before data",
         WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Chunk("LIST", junk.data(), 6).Data(body.data(), body.size()).Bytes(),
         0, 4000},
        // The walk does not skip the pad byte after an odd chunk, so "data" is not found.
        {"odd chunk before data",
         WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Chunk("LIST", junk.data(), 8, 7).Data(body.data(), body.size()).Bytes(),
         SD_BAD_HEADER, -1},
        // A chunk that claims more than the file holds ends the walk.
        {"huge chunk before data",
         WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Chunk("LIST", junk.data(), 7, 0xFFFFFFF0u).Data(body.data(), body.size()).Bytes(),
         SD_BAD_HEADER, -1},
        {"huge fmt size", WaveWriter().Chunk("fmt ", junk.data(), 7, 0xFFFFFFFFu).Bytes(), SD_READ_ERROR, -1},
        {"no fmt", WaveWriter().Data(body.data(), body.size()).Bytes(), SD_BAD_HEADER, -1},
        {"not RIFF", std::vector<uint8_t>(64, 'x'), SD_BAD_HEADER, -1},
    };
    // Truncated data: the size field says more than there is; the decoder uses what is there
    // (an odd byte count is cut to whole frames).
    {
        // 1003 bytes are present although the header claims 4000. 1003 / 4 gives 250 whole frames,
        // so 1000 bytes are expected.
        std::vector<uint8_t> w = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Chunk("data", body.data(), 1003, 4000).Bytes();
        cases.push_back({"truncated data", w, 0, 1000});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeAll(c.wav);
        if (c.open == SD_READ_ERROR) {
            EXPECT_NE(d.open, 0);
            continue;
        }
        ASSERT_EQ(d.open, c.open);
        // A file that was refused has no length or samples to compare.
        if (c.length < 0) continue;
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(int(d.pcm.size()), c.length);
        EXPECT_EQ(d.last, SD_END);
    }

    // Contents: the 44100 Hz source comes out byte for byte, the 8-bit constant as 16 bits on
    // both channels, the 48000 Hz tone close to the tone at 44100 Hz.
    EXPECT_EQ(DecodeAll(cases[1].wav).pcm, toneBytes);
    // 0xC0 - 0x80 = 0x40, and moved to the high byte of a 16-bit sample this is 0x4000. Indexing
    // by sample rather than by frame covers both channels.
    Decoded c8 = DecodeAll(cases[0].wav);
    for (size_t i = 0; i < c8.pcm.size() / 2; ++i) ASSERT_EQ(Sample(c8.pcm, i), 0x4000) << i;
    Decoded d48 = DecodeAll(cases[2].wav);
    std::vector<int16_t> ref = MakeTone(44100, 2, 4410, 440);
    // The resampled tone is compared from frame 2 on, and within 1200 instead of exactly, because
    // interpolated samples don't fall on the same values as a tone computed at 44100 Hz.
    for (size_t i = 2; i < 4410; ++i) {
        ASSERT_NEAR(Sample(d48.pcm, 2 * i), ref[2 * i], 1200) << i;
        ASSERT_NEAR(Sample(d48.pcm, 2 * i + 1), ref[2 * i + 1], 1200) << i;
    }
}

TEST(WaveDecoder, ScrambledDataDecodesToTheOriginal) {
    const std::vector<uint8_t> body = Bytes16(MakeTone(44100, 2, 20000, 500));
    // The first Xhdr argument is the play limit, the second the scramble flag, the third the key.
    // A limit of 0 means none here, as all 80000 bytes have to come out.
    std::vector<uint8_t> wav = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Xhdr(0, 1, 0x12345678).Data(body.data(), body.size()).Bytes();
    // The stored bytes differ from the sound ...
    ASSERT_EQ(std::search(wav.begin(), wav.end(), body.begin(), body.begin() + 64), wav.end());
    // ... and decode to it, across blocks.
    EXPECT_EQ(DecodeAll(wav, 1 << 26, 10000).pcm, body);
    // A scramble flag other than 1 leaves the data as it is.
    std::vector<uint8_t> plain = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Xhdr(0, 0, 99).Data(body.data(), body.size()).Bytes();
    // The key is 99 but the flag is 0, so a key alone must not change the data.
    EXPECT_EQ(DecodeAll(plain).pcm, body);
}

TEST(WaveDecoder, ReadPastTheEndAndPlayLimit) {
    const std::vector<uint8_t> body = Bytes16(MakeTone(44100, 2, 1000, 500));
    std::vector<uint8_t> wav = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Data(body.data(), body.size()).Bytes();
    WaveDecoder d;
    InitWaveDecoder(&d);
    ASSERT_EQ(d.Open(&d, wav.data(), int(wav.size())), 0);
    // The buffer is twice the 4000 bytes of sound and starts as 0x55, so zeros in its second half
    // prove that Read cleared the rest.
    std::vector<uint8_t> buf(8000, 0x55);
    int c = 0, p = 0;
    EXPECT_EQ(d.Read(&d, buf.data(), 8000, &c, &p), SD_END);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), buf.begin()));
    EXPECT_TRUE(std::all_of(buf.begin() + 4000, buf.end(), [](uint8_t b) { return b == 0; }));
    d.Close(&d);
    d.Close(&d);  // closing a closed decoder does nothing

    InitWaveDecoder(&d);
    ASSERT_EQ(d.Open(&d, wav.data(), int(wav.size())), 0);
    // The limit is set after Open and before the first Read. 1003 is cut to 1000, the next lower
    // multiple of 4, and GetLength reports the limited size.
    SoundDecoderSetPlayLimit(&d, 1003);  // rounded down to whole frames
    EXPECT_EQ(d.GetLength(&d), 1000);
    EXPECT_EQ(d.Read(&d, buf.data(), 600, &c, &p), 0);
    EXPECT_EQ(p, 600);
    // 600 of the 1000 bytes are used up, so 400 remain. The last argument returns the bytes of
    // sound delivered, not the size asked for, and SD_END comes with the short read itself.
    EXPECT_EQ(d.Read(&d, buf.data(), 600, &c, &p), SD_END);
    EXPECT_EQ(p, 400);
    EXPECT_TRUE(std::equal(body.begin() + 600, body.begin() + 1000, buf.begin()));
    d.Close(&d);
}

TEST(WaveDecoder, RewindContinuesAtTheLoopStart) {
    const std::vector<uint8_t> body = Bytes16(MakeTone(44100, 2, 50000, 321));
    std::vector<uint8_t> wav = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Data(body.data(), body.size()).Bytes();
    WaveDecoder d;
    InitWaveDecoder(&d);
    ASSERT_EQ(d.Open(&d, wav.data(), int(wav.size())), 0);
    // The offset counts output bytes: 40000 is frame 10000. It is set before reading so that the
    // decoder can keep what it needs for Rewind when it passes that point.
    d.loopStart = 40000;
    std::vector<uint8_t> buf(30000);
    int c, p;
    // Rewind works only after decoding has passed loopStart. The first read ends at 30000, short
    // of 40000; the second reaches 60000, and from then on Rewind succeeds.
    EXPECT_EQ(d.Rewind(&d), SD_NO_LOOP);  // the loop block has not been decoded yet
    d.Read(&d, buf.data(), 30000, &c, &p);
    d.Read(&d, buf.data(), 30000, &c, &p);
    ASSERT_EQ(d.Rewind(&d), 0);
    d.Read(&d, buf.data(), 30000, &c, &p);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), body.begin() + 40000));
    d.Close(&d);
}

TEST(WaveDecoder, FileInputAndMissingFile) {
    ScratchDir dir;
    const std::vector<uint8_t> body = Bytes16(MakeTone(44100, 2, 3000, 500));
    ASSERT_TRUE(WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Data(body.data(), body.size()).Save("a.wav"));
    WaveDecoder d;
    InitWaveDecoder(&d);
    // This call belongs between the initialisation and Open: it makes Open take its second
    // argument as a file name instead of a memory block, and the size is then given as 0.
    SoundDecoderUseFile(&d);
    ASSERT_EQ(d.Open(&d, "A.WAV", 0), 0);  // names match without regard to case
    std::vector<uint8_t> buf(12000);
    int c, p;
    // The 3000 frames fill the 12000 bytes exactly, which still returns 0. SD_END follows on the
    // next read, when nothing is left.
    EXPECT_EQ(d.Read(&d, buf.data(), 12000, &c, &p), 0);
    EXPECT_EQ(buf, body);
    EXPECT_EQ(d.Read(&d, buf.data(), 12000, &c, &p), SD_END);
    d.Close(&d);
    InitWaveDecoder(&d);
    SoundDecoderUseFile(&d);
    EXPECT_EQ(d.Open(&d, "missing.wav", 0), SD_CANNOT_OPEN);
    d.Close(&d);
}

TEST(WaveDecoder, MpegAndUnknownFormatsFailToOpen) {
    std::vector<uint8_t> body(1000, 1);
    WAVEFORMATEX f = MakePcmFormat(44100, 2, 16);
    f.wFormatTag = 0x55;  // MPEG Layer III: no codec for it yet
    std::vector<uint8_t> wav = WaveWriter().Format(f).Data(body.data(), body.size()).Bytes();
    // The codec manager's own error is added to SD_ACM_ERROR, so the cause can still be told from
    // the result.
    EXPECT_EQ(DecodeAll(wav).open, SD_ACM_ERROR + ACMERR_NOTPOSSIBLE);
}

TEST(VorbisWave, DecodesCloseToTheSourceAndLoopsSeamlessly) {
    // The tags used below are decoded by this driver, so it has to be added before the first Open.
    ASSERT_TRUE(AddVorbisDriver());
    struct Case { uint32_t rate; int ch; uint16_t tag; };
    for (Case k : {Case{44100, 2, 0x674F}, Case{22050, 1, 0x6771}}) {
        SCOPED_TRACE(k.rate);
        // Two seconds of sound at either rate, so both cases must come to about 2 * 44100 = 88200
        // output frames.
        const size_t frames = k.rate * 2;
        std::vector<int16_t> src = MakeTone(k.rate, uint16_t(k.ch), frames, 440, 10000);
        vorbiswav::WaveOptions o;
        o.tag = k.tag;
        o.quality = 0.6f;
        std::vector<uint8_t> wav;
        ASSERT_TRUE(vorbiswav::EncodeWave(src.data(), frames, k.ch, k.rate, o, wav));
        Decoded d = DecodeAll(wav);
        ASSERT_EQ(d.open, 0);
        EXPECT_EQ(d.last, SD_END);
        const size_t outFrames = d.pcm.size() / 4;
        EXPECT_NEAR(double(outFrames), 88200.0, 2.0);
        // The length given at Open is an upper estimate for compressed data: never under the
        // decoded size and at most 64 frames, or 256 bytes, over it.
        EXPECT_GE(d.length, int(d.pcm.size()));
        EXPECT_LE(d.length, int(d.pcm.size()) + 64 * 4);
        std::vector<int16_t> ref = MakeTone(44100, 2, 88200, 440, 10000);
        double err = 0, sig = 0;
        // The first 1000 and last 1200 frames are left out, so edge effects don't count in the
        // error.
        for (size_t i = 1000; i < 87000; ++i) {
            for (int c = 0; c < 2; ++c) {
                // A mono source appears on both output channels, so both are compared with the
                // reference's left channel.
                int16_t want = ref[2 * i + (k.ch == 2 ? c : 0)];
                double e = double(Sample(d.pcm, 2 * i + c)) - want;
                err += e * e;
                sig += double(want) * want;
            }
        }
        // 20 dB means that the signal's energy is over 100 times that of the error.
        EXPECT_GT(10 * std::log10(sig / err), 20.0);  // within a small error of the source
    }

    // A loop restarts at the exact sample: the bytes after a Rewind are those first decoded
    // from the loop start.
    const size_t frames = 44100 * 3;
    std::vector<int16_t> src = MakeTone(44100, 2, frames, 523, 9000);
    std::vector<uint8_t> wav;
    vorbiswav::WaveOptions o;
    ASSERT_TRUE(vorbiswav::EncodeWave(src.data(), frames, 2, 44100, o, wav));
    Decoded whole = DecodeAll(wav);
    // Frame 12345 is byte 49380. The first read of 100000 bytes passes it, so the Rewind below is
    // allowed.
    const int loopStart = 12345 * 4;
    WaveDecoder d;
    InitWaveDecoder(&d);
    ASSERT_EQ(d.Open(&d, wav.data(), int(wav.size())), 0);
    d.loopStart = loopStart;
    std::vector<uint8_t> buf(100000);
    int c, p;
    d.Read(&d, buf.data(), 100000, &c, &p);
    ASSERT_EQ(d.Rewind(&d), 0);
    d.Read(&d, buf.data(), 100000, &c, &p);
    ASSERT_EQ(p, 100000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), whole.pcm.begin() + loopStart));
    d.Close(&d);
}

// A loop late in a long Vorbis source starts again from a page shortly before the loop
// start instead of from the start of the data, at the exact sample, through one codec stage,
// through a channel stage and with scrambled data. A stage that changes the rate decodes
// from the start.
TEST(VorbisWave, ALateLoopStartIsReachedWithoutDecodingFromTheStart) {
    ASSERT_TRUE(AddVorbisDriver());
    struct Case { const char* what; int ch; uint32_t rate; uint32_t scramble; bool seeks; };
    const Case cases[] = {
        {"44.1 kHz stereo", 2, 44100, 0, true},
        {"44.1 kHz mono", 1, 44100, 0, true},
        {"44.1 kHz stereo, scrambled", 2, 44100, 1, true},
        {"22.05 kHz mono", 1, 22050, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t frames = size_t(k.rate) * 20;
        // A tone with noise over it, so that the data is of a usual size for its length.
        std::vector<int16_t> src = MakeTone(k.rate, uint16_t(k.ch), frames, 440, 6000);
        uint32_t noise = 99;
        for (int16_t& v : src) {
            noise = noise * 1664525u + 1013904223u;
            v = int16_t(v + int16_t(noise >> 20) - 2048);
        }
        vorbiswav::WaveOptions o;
        o.xhdr = k.scramble != 0;
        o.scramble = k.scramble;
        o.seed = 0x2468ACE1;
        std::vector<uint8_t> wav;
        ASSERT_TRUE(vorbiswav::EncodeWave(src.data(), frames, k.ch, k.rate, o, wav));
        const Decoded whole = DecodeAll(wav, 1 << 26);
        const int loopStart = (44100 * 17 + 123) * 4;
        ASSERT_GT(whole.pcm.size(), size_t(loopStart) + 100000);
        WaveDecoder d;
        InitWaveDecoder(&d);
        g_MemoryRead = d.ownIo.Read;
        d.ownIo.Read = CountingRead;
        ASSERT_EQ(d.Open(&d, wav.data(), int(wav.size())), 0);
        d.loopStart = loopStart;
        std::vector<uint8_t> buf(100000);
        int c = 0, p = 0;
        while (d.position < uint32_t(loopStart) + 100000) ASSERT_EQ(d.Read(&d, buf.data(), 35280, &c, &p), 0);
        g_BytesRead = 0;
        ASSERT_EQ(d.Rewind(&d), 0);
        const uint64_t read = g_BytesRead;
        ASSERT_EQ(d.Read(&d, buf.data(), 100000, &c, &p), 0);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), whole.pcm.begin() + loopStart));
        const uint64_t before = uint64_t(d.dataSize) * 17 / 20;  // the data before the loop start
        if (k.seeks) EXPECT_LT(read, before / 4);
        else EXPECT_GT(read, before / 2);
        d.Close(&d);
    }
}

TEST(StreamSource, CueLoopInWholeOutputFramesAtEveryRate) {
    // At 48000 Hz, point 1001 gives 1001 * 44100 / 48000 = 919.67, cut to 919, times 4 = 3676.
    // Multiplying by 4 before cutting would give 3678, which lies inside a frame.
    struct Case { uint32_t rate; uint16_t ch; uint32_t p0, p1; int32_t start, end; };
    // floor(p * 44100 / rate) * 4 bytes: no half frame (and no swapped channels) at 48000 Hz.
    const Case cases[] = {
        {44100, 2, 100, 2000, 400, 8000},
        {22050, 1, 2000, 100, 800, 16000},  // reverse order makes the same loop
        {48000, 2, 1001, 4801, 3676, 17640},
        {32000, 2, 333, 3333, 1832, 18372},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> body(40000, 0);
        auto wav = WaveWriter().Format(MakePcmFormat(c.rate, c.ch, 16)).Cue({c.p0, c.p1}).Data(body.data(), body.size()).Bytes();
        WaveDecoder d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        ASSERT_TRUE(SoundOpenDecoder(&d, wav.data(), int(wav.size())));
        // Both start at -1, so a value that was not written can't pass for a position.
        int32_t s = -1, e = -1;
        ASSERT_EQ(SoundReadCueLoop(&d, &s, &e), 1);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
        // Looking for the cue chunk moves the input. Unless it is put back at dataStart, the next
        // read would decode from the wrong place.
        EXPECT_EQ(d.io->position, d.dataStart);  // back at the data
        SoundCloseDecoder(&d);
    }
    // One point, or a body too short for two, is no loop.
    std::vector<uint8_t> body(400, 0);
    auto one = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Cue({100}).Data(body.data(), body.size()).Bytes();
    // The count says two points, but only 8 bytes follow, while a cue point record takes 24.
    std::vector<uint8_t> shortCue = {2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
    auto cut = WaveWriter().Format(MakePcmFormat(44100, 2, 16)).Chunk("cue ", shortCue.data(), shortCue.size()).Data(body.data(), body.size()).Bytes();
    for (const auto* wav : {&one, &cut}) {
        WaveDecoder d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        ASSERT_TRUE(SoundOpenDecoder(&d, wav->data(), int(wav->size())));
        int32_t s = -1, e = -1;
        EXPECT_EQ(SoundReadCueLoop(&d, &s, &e), 0);
        SoundCloseDecoder(&d);
    }
}

TEST(StreamSource, PlayLimitRulesOfStreamsAndSlots) {
    std::vector<uint8_t> body(40000, 0);
    struct Case { uint16_t ch; uint32_t sizeField; LimitRule rule; uint32_t limit; };
    // The stored limit is 10001. For slots and waveOut a mono sound doubles it to 20002, cut to
    // 20000; a stereo one keeps 10001, cut to 10000. Streams don't double. The doubling goes by
    // channels, not rate, as every case is at 22050 Hz.
    const Case cases[] = {
        {2, 16, LimitRule::Stream, 10000}, {1, 16, LimitRule::Stream, 10000},
        {1, 16, LimitRule::DsSlot, 20000}, {2, 16, LimitRule::DsSlot, 10000},
        {1, 16, LimitRule::WaveOut, 20000}, {1, 12, LimitRule::WaveOut, 0},  // waveOut needs the size 16
        {1, 12, LimitRule::DsSlot, 20000}, {2, 16, LimitRule::Stream, 10000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> x;
        // Only this field changes between cases; the chunk holds 16 bytes even where the field
        // says 12.
        plat::PutU32(x, c.sizeField);
        plat::PutU32(x, 10001);  // rounded down to whole frames
        plat::PutU32(x, 0);
        plat::PutU32(x, 0);
        auto wav = WaveWriter().Format(MakePcmFormat(22050, c.ch, 16)).Chunk("xhdr", x.data(), x.size()).Data(body.data(), body.size()).Bytes();
        WaveDecoder d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        ASSERT_TRUE(SoundOpenDecoder(&d, wav.data(), int(wav.size())));
        SoundApplyPlayLimit(&d, c.rule);
        EXPECT_EQ(d.playLimit, c.limit) << int(c.rule) << " " << c.ch << " " << c.sizeField;
        SoundCloseDecoder(&d);
    }
}

// A play limit beyond the data does not lengthen the sound: the length is what the data gives.
TEST(StreamSource, PlayLimitBeyondTheDataKeepsTheDataLength) {
    const std::vector<uint8_t> body = Bytes16(MakeTone(22050, 1, 50, 500));  // 100 bytes
    const int dataLength = DecodeAll(Pcm16Wave(22050, 1, MakeTone(22050, 1, 50, 500))).length;
    ASSERT_GT(dataLength, 300);
    ASSERT_LT(dataLength, 1000);
    // The slot rule doubles the field of a mono source.
    struct Case { uint32_t limitField; int length; };
    for (Case k : {Case{0x08000000, dataLength}, Case{1000, dataLength}, Case{150, 300}}) {
        SCOPED_TRACE(k.limitField);
        auto wav = WaveWriter().Format(MakePcmFormat(22050, 1, 16)).Xhdr(k.limitField).Data(body.data(), body.size()).Bytes();
        WaveDecoder d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        ASSERT_TRUE(SoundOpenDecoder(&d, wav.data(), int(wav.size())));
        SoundApplyPlayLimit(&d, LimitRule::DsSlot);
        EXPECT_EQ(d.GetLength(&d), k.length);
        SoundCloseDecoder(&d);
    }
}
