// The MPEG core and the decoder object against fixtures encoded at test time from a sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "MpegEncode.h"
#include "Sound/MpegCore.h"
#include "Sound/MpegDecoder.h"

namespace {

using mpegtest::CoreDecode;
using mpegtest::Encode;
using mpegtest::Snr;
using mpegtest::Sweep;

// One encoder run: rate in Hz, kbps for the whole stream, and minSnr as the lowest accepted
// signal-to-noise ratio in dB.
struct Case {
    const char* encoder;
    int rate, channels, kbps;
    double minSnr;
};

class MpegSweep : public ::testing::TestWithParam<Case> {};

TEST_P(MpegSweep, DecodesCloseToTheSource) {
    const Case& c = GetParam();
    // CoreDecode does not call mpegInit itself, so it has to happen before the decode.
    mpegInit();
    const int frames = c.rate * 2;
    auto src = Sweep(c.rate, c.channels, frames, 100, 8000, 12000);
    auto mp = Encode(c.encoder, src, c.rate, c.channels, c.kbps);
    // Encode returns nothing when the encoder is missing and also when it refuses to open with
    // these settings, so a bad parameter set shows up as a skip and not as a failure.
    if (mp.empty()) GTEST_SKIP() << c.encoder << " encoder is not available";
    MpegFrameFormat f{};
    auto pcm = CoreDecode(mp, &f);
    ASSERT_EQ(f.channels, c.channels);
    // Encode fills the last frame with zeros, so the decoded length is rounded up to whole frames
    // and may exceed the source but not fall short.
    ASSERT_GE(pcm.size() / c.channels, size_t(frames));
    for (int ch = 0; ch < c.channels; ++ch) {
        double gain = 0;
        int delay = 0;
        // Snr tries each delay from 0 to 600 and reports the best match, so the range must stay
        // above the 481 expected below.
        double snr = Snr(src, c.channels, pcm.data(), pcm.size() / c.channels, c.channels, ch, 600, &gain, &delay);
        EXPECT_GT(snr, c.minSnr) << "channel " << ch;
        EXPECT_NEAR(gain, 1.0, 0.05);
        EXPECT_EQ(delay, 481);  // the filter banks' delay
    }
}

// The 24000 and 16000 Hz streams are MPEG-2, which has its own Layer II allocation table, so they
// cover a path the higher rates do not reach.
INSTANTIATE_TEST_SUITE_P(Streams, MpegSweep,
                         ::testing::Values(Case{"mp2", 44100, 2, 192, 17}, Case{"mp2", 48000, 1, 96, 17},
                                           Case{"mp2", 32000, 2, 128, 16},
                                           Case{"libtwolame", 44100, 2, 384, 28}, Case{"libtwolame", 24000, 2, 160, 15}, Case{"libtwolame", 16000, 1, 64, 15}));

}  // namespace

namespace {

// Reads the whole output of an opened decoder object.
std::vector<int16_t> ReadAll(MpegDecoder& m, int* lengthOut = nullptr) {
    SoundDecoder* d = &m.outer;
    const int length = d->GetLength(d);
    if (lengthOut) *lengthOut = length;
    // A negative length gives an empty buffer, and other lengths are cut to whole 4-byte stereo
    // frames.
    std::vector<uint8_t> out(size_t(std::max(length, 0)) / 4 * 4);
    int c = 0, p = 0;
    d->Read(d, out.data(), int(out.size()), &c, &p);
    // GetLength is worked out from the bitrate, so the buffer is cut to the p bytes that Read
    // really produced.
    out.resize(size_t(std::max(p, 0)));
    std::vector<int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), s.size() * 2);
    return s;
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& body, uint16_t tag, uint32_t rate, uint16_t ch) {
    std::vector<uint8_t> f;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
    auto id = [&](const char* s) { f.insert(f.end(), s, s + 4); };
    // The RIFF size adds up the WAVE id (4), the fmt chunk (8 + 18), the data chunk (8 + body) and
    // the LIST chunk (8 + 4).
    id("RIFF"); u32(uint32_t(4 + 8 + 18 + 8 + body.size() + 8 + 4)); id("WAVE");
    // The byte rate is a fixed 16000 whatever the stream's bitrate. The length test still expects
    // a result based on 24000 bytes a second, so this field must not decide the length.
    id("fmt "); u32(18); u16(tag); u16(ch); u32(rate); u32(16000); u16(1); u16(0); u16(0);
    id("data"); u32(uint32_t(body.size())); f.insert(f.end(), body.begin(), body.end());
    id("LIST"); u32(4); id("INFO");  // a chunk behind the frames
    return f;
}

std::vector<uint8_t> Id3v2(const std::vector<uint8_t>& body) {
    // Size bytes 0, 0, 1, 2: 128 + 2 bytes of tag behind its 10-byte header.
    std::vector<uint8_t> f = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 2};
    // Tag sizes carry seven bits per byte, so 1, 2 means 130. Read as plain bytes they would mean
    // 258, and the first frame would be looked for far too late.
    f.resize(140, 0x20);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<uint8_t> WithId3v1(std::vector<uint8_t> f) {
    std::vector<uint8_t> tag(128, 0xFF);  // sync-like bytes: must not be decoded
    tag[0] = 'T'; tag[1] = 'A'; tag[2] = 'G';
    f.insert(f.end(), tag.begin(), tag.end());
    return f;
}

TEST(MpegDecoderObject, WrappersAndOutputFormats) {
    const int frames = 44100;
    auto src = Sweep(44100, 2, frames, 200, 6000, 10000);
    auto mp = Encode("mp2", src, 44100, 2, 192);
    ASSERT_FALSE(mp.empty());
    for (auto file : {mp, Id3v2(mp), WithId3v1(mp), Riff(mp, 0x50, 44100, 2), WithId3v1(Id3v2(mp))}) {
        MpegDecoder m;
        // InitMpegDecoder reports success with 1 but Open with 0, so the two results can't be
        // tested alike.
        ASSERT_EQ(InitMpegDecoder(&m), 1);
        ASSERT_EQ(m.outer.Open(&m.outer, file.data(), int(file.size())), 0);
        EXPECT_EQ(m.acm, nullptr);  // 44.1 kHz stereo 16-bit: no conversion stage
        // Only the frames count: tags, RIFF headers and the LIST chunk are left out, so all five
        // files share one expected length.
        EXPECT_EQ(m.dataLength, mp.size());
        int length = 0;
        // The expected length scales 24000 stream bytes a second to 176400 output bytes a second.
        // For one second of sound the product passes four thousand million, hence the 64-bit
        // arithmetic.
        auto pcm = ReadAll(m, &length);
        // The length of a constant-bitrate stream: its bytes at 192 kbit/s in output bytes.
        EXPECT_EQ(length, int(int64_t(mp.size()) * 176400 / 24000));
        EXPECT_GT(Snr(src, 2, pcm.data(), pcm.size() / 2, 2, 0, 600), 17);
        m.outer.Close(&m.outer);
    }
    // The ID3v2 tag's size: the frames begin at byte 140.
    auto tagged = Id3v2(mp);
    MpegDecoder m;
    InitMpegDecoder(&m);
    ASSERT_EQ(m.outer.Open(&m.outer, tagged.data(), int(tagged.size())), 0);
    EXPECT_EQ(m.firstFrame, 140u);
    m.outer.Close(&m.outer);
}

TEST(MpegDecoderObject, LowerRateMonoGoesThroughTheAcm) {
    auto src = Sweep(22050, 1, 22050, 200, 5000, 10000);
    auto mp = Encode("libtwolame", src, 22050, 1, 96);
    if (mp.empty()) GTEST_SKIP();
    MpegDecoder m;
    InitMpegDecoder(&m);
    ASSERT_EQ(m.outer.Open(&m.outer, mp.data(), int(mp.size())), 0);
    EXPECT_NE(m.acm, nullptr);
    // The inner decoder keeps the stream's own format; the change to 44.1 kHz stereo happens
    // between it and the outer object.
    EXPECT_EQ(m.inner.outFormat.nChannels, 1);
    const uint32_t rate = m.inner.outFormat.nSamplesPerSec;  // a packed field: copied first
    EXPECT_EQ(rate, 22050u);
    auto pcm = ReadAll(m);
    ASSERT_GT(pcm.size(), size_t(44100 * 2 * 9 / 10));
    // Both channels carry the mono signal at twice the rate.
    std::vector<int16_t> left;
    // Four samples are two stereo frames, so taking one left sample per step brings the signal
    // back to 22050 Hz for the comparison with the source.
    for (size_t i = 0; i + 1 < pcm.size(); i += 4) {
        EXPECT_EQ(pcm[i], pcm[i + 1]);
        left.push_back(pcm[i]);
    }
    EXPECT_GT(Snr(src, 1, left.data(), left.size(), 1, 0, 600), 6);
    m.outer.Close(&m.outer);
}

TEST(MpegDecoderObject, FourFrameBlocksDecodeThreeFrames) {
    auto src = Sweep(48000, 2, 48000, 200, 3000, 8000);
    auto mp = Encode("mp2", src, 48000, 2, 128);
    ASSERT_FALSE(mp.empty());
    MpegDecoder m;
    InitMpegDecoder(&m);
    // Opened through inner, so no conversion stage lies between the frames and the byte counts
    // checked below.
    ASSERT_EQ(m.inner.Open(&m.inner, mp.data(), int(mp.size())), 0);
    std::vector<uint8_t> out(size_t(4 * m.format.outputBytes));
    int c = 0, p = 0;
    ASSERT_EQ(m.inner.DecodeBlock(&m.inner, out.data(), int(out.size()), &c, &p), 0);
    // A 128 kbit/s frame at 48 kHz is 384 bytes and decodes to 4608, so room for four frames
    // yields 13824 bytes from 1152 bytes of input.
    EXPECT_EQ(p, 3 * m.format.outputBytes);
    EXPECT_EQ(c, 3 * m.format.frameBytes);
    m.inner.Close(&m.inner);
}

TEST(MpegDecoderObject, RefusedStreams) {
    std::vector<uint8_t> none(2000, 0x11);
    // Free format passes mpegCalcFormat with a frame length of 0, yet the decoder object refuses
    // it at Open.
    std::vector<uint8_t> free = {0xFF, 0xFD, 0x04, 0x00};  // Layer II, free format
    free.resize(2000, 0);
    std::vector<uint8_t> reservedLayer = {0xFF, 0xF9, 0x94, 0x00};
    reservedLayer.resize(2000, 0);
    std::vector<uint8_t> refusedTable = {0xFF, 0xFD, 0x54, 0x00};  // 80 kbit/s stereo Layer II
    refusedTable.resize(2000, 0);
    // The 0x84 filler completes a readable header (48 kHz, 128 kbit/s), but it starts only at byte
    // 1100 and the stream is refused.
    std::vector<uint8_t> lateSync(1100, 0);
    lateSync.push_back(0xFF);
    lateSync.push_back(0xFD);
    lateSync.resize(3000, 0x84);
    std::vector<uint8_t> riffNoData = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (auto& f : {none, free, reservedLayer, refusedTable, lateSync, riffNoData}) {
        MpegDecoder m;
        InitMpegDecoder(&m);
        EXPECT_EQ(m.outer.Open(&m.outer, f.data(), int(f.size())), 8);
        // Close also follows a failed Open, so it has to cope with a decoder that never finished
        // opening.
        m.outer.Close(&m.outer);
    }
    MpegDecoder m;
    InitMpegDecoder(&m);
    EXPECT_EQ(m.outer.Open(&m.outer, nullptr, 0), 6);  // memory input without a block
}

// Damaged and truncated streams: every flipped bit and every cut decodes within bounds.
TEST(MpegDecoderObject, DamagedAndTruncatedStreamsStayInBounds) {
    auto src = Sweep(32000, 2, 16000, 300, 4000, 12000);
    for (const char* enc : {"mp2"}) {
        auto mp = Encode(enc, src, 32000, 2, 64);
        ASSERT_FALSE(mp.empty());
        // A fixed seed makes each round damage the same bits on every run, so a failure can be
        // repeated.
        uint32_t seed = 12345;
        for (int round = 0; round < 60; ++round) {
            auto f = mp;
            const int flips = 1 + round % 40;
            for (int i = 0; i < flips; ++i) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = (seed >> 8) % f.size();
                f[at] ^= uint8_t(1u << ((seed >> 4) & 7));
            }
            // Every third round is cut: round 0 keeps 1/61 of the stream and round 57 keeps 58/61.
            if (round % 3 == 0) f.resize(f.size() * size_t(round + 1) / 61);
            // Writes 0xFF, the first byte of a sync, at every seventh byte, after the cut so that
            // the loop stays within the shortened size.
            if (round % 5 == 1) for (size_t i = 0; i < f.size(); i += 7) f[i] = 0xFF;
            MpegDecoder m;
            InitMpegDecoder(&m);
            // Open may refuse a damaged stream, so neither its result nor the samples are
            // compared; the calls only have to return.
            if (m.outer.Open(&m.outer, f.data(), int(f.size())) == 0) ReadAll(m);
            m.outer.Close(&m.outer);
        }
    }
}

// A Layer II frame whose padding bit is 0 but whose successor starts one byte later is
// taken as padded.
TEST(MpegDecoderObject, LayerTwoPaddingFromTheNextSync) {
    mpegInit();
    const uint8_t hdr[4] = {0xFF, 0xFD, 0x80, 0x00};  // 44.1 kHz, 128 kbit/s: 417 bytes
    MpegHeader h{};
    mpegParseHeader(hdr, &h);
    // mpegDecodeInit sets the core up for this header and has to come before mpegDecodeFrame.
    ASSERT_EQ(mpegDecodeInit(&h), 1);
    std::vector<uint8_t> f(417 * 3 + 16, 0);
    std::vector<uint8_t> out(4608);
    std::memcpy(f.data(), hdr, 4);
    std::memcpy(f.data() + 417, hdr, 4);
    EXPECT_EQ(mpegDecodeFrame(f.data(), out.data()).inputBytes, 417u);
    std::memcpy(f.data() + 418, hdr, 4);
    // The old 0xFF must go: together with the new one at 418 it would still read as a sync at 417.
    f[417] = 0;
    EXPECT_EQ(mpegDecodeFrame(f.data(), out.data()).inputBytes, 418u);
    // One byte in, the data starts with 0xFD. Zero bytes consumed is the sign of a missing sync,
    // and CoreDecode ends its loop on it.
    MpegFrameResult r = mpegDecodeFrame(f.data() + 1, out.data());  // no sync
    EXPECT_EQ(r.inputBytes, 0u);
    EXPECT_EQ(r.outputBytes, 0u);
    // All-zero allocations give silence.
    r = mpegDecodeFrame(f.data(), out.data());
    EXPECT_EQ(r.outputBytes, 4608u);
    for (uint8_t b : out) ASSERT_EQ(b, 0);
}

}  // namespace

namespace {

// Random frame bodies behind valid headers of every layer and mode the core decodes
// (joint stereo bounds, CRC, padding): decoded within the frame's bytes, whole output.
TEST(MpegDecoderObject, RandomFrameBodiesStayInBounds) {
    uint32_t seed = 777;
    // Unsigned overflow wraps, and the bodies take the top eight bits of each value.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int layerCode : {3, 2}) {
        for (int mode = 0; mode < 4; ++mode) {
            for (int ext = 0; ext < 4; ++ext) {
                const uint8_t b1 = uint8_t(0xF8 | (layerCode << 1) | (ext & 1));  // CRC on odd ext
                // Bitrate index 14 for Layer I (code 3) and 10 for Layer II, both at 44.1 kHz. The
                // bit taken from ext is the padding bit, set for 2 and 3.
                const uint8_t b2 = uint8_t((layerCode == 3 ? 0xE0 : 0xA0) | (ext & 2));
                const uint8_t b3 = uint8_t((mode << 6) | (ext << 4));
                std::vector<uint8_t> file;
                for (int frame = 0; frame < 12; ++frame) {
                    std::vector<uint8_t> f = {0xFF, b1, b2, b3};
                    // 1500 bytes are more than a frame of either layer needs here, so a frame is
                    // followed by random bytes and not by the next header.
                    for (int i = 0; i < 1500; ++i) f.push_back(uint8_t(next() >> 24));
                    file.insert(file.end(), f.begin(), f.end());
                }
                MpegDecoder m;
                InitMpegDecoder(&m);
                if (m.outer.Open(&m.outer, file.data(), int(file.size())) == 0) {
                    auto pcm = ReadAll(m);
                    // A stream that Open accepts must yield some samples, however random its
                    // frames are.
                    EXPECT_GT(pcm.size(), 0u);
                }
                m.outer.Close(&m.outer);
            }
        }
    }
}

}  // namespace

namespace {

// The core's PCM in the library's output format: converted in one go by the ACM stage that
// the object uses piece by piece.
std::vector<int16_t> InOutputFormat(const std::vector<int16_t>& pcm, const MpegFrameFormat& f) {
    if (f.channels == 2 && f.outputRate == 44100) return pcm;
    WAVEFORMATEX src{};
    src.wFormatTag = WAVE_FORMAT_PCM;
    src.nChannels = WORD(f.channels);
    src.nSamplesPerSec = DWORD(f.outputRate);
    src.wBitsPerSample = 16;
    src.nBlockAlign = WORD(2 * f.channels);
    src.nAvgBytesPerSec = src.nSamplesPerSec * src.nBlockAlign;
    WAVEFORMATEX dst = SoundOutputFormat();
    HACMSTREAM s = nullptr;
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
    std::vector<uint8_t> in(pcm.size() * 2);
    std::memcpy(in.data(), pcm.data(), in.size());
    DWORD n = 0;
    acmStreamSize(s, DWORD(in.size()), &n, ACM_STREAMSIZEF_SOURCE);
    std::vector<uint8_t> out(n + 64);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = DWORD(in.size());
    h.pbDst = out.data();
    h.cbDstLength = DWORD(out.size());
    acmStreamPrepareHeader(s, &h, 0);
    acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    acmStreamUnprepareHeader(s, &h, 0);
    acmStreamClose(s, 0);
    std::vector<int16_t> r(h.cbDstLengthUsed / 2);
    std::memcpy(r.data(), out.data(), r.size() * 2);
    return r;
}

// Everything the object decodes, read 200 ms at a time until it reports the end; the
// silence that fills the last read is not part of it.
std::vector<int16_t> ReadToTheEnd(MpegDecoder& m) {
    SoundDecoder* d = &m.outer;
    const SoundDecoder* counted = m.outer.state == 2 ? &m.outer : &m.inner;
    std::vector<uint8_t> all, buf(kSoundSegment);
    for (int i = 0; i < 2000; ++i) {
        int c = 0, p = 0;
        const int r = d->Read(d, buf.data(), int(buf.size()), &c, &p);
        all.insert(all.end(), buf.begin(), buf.begin() + std::max(p, 0));
        if (r != 0 || p == 0) break;
    }
    all.resize(std::min<size_t>(all.size(), counted->position));
    std::vector<int16_t> s(all.size() / 2);
    std::memcpy(s.data(), all.data(), s.size() * 2);
    return s;
}

// Distinct bitrate indices of a stream's frames, walked by their own headers.
int BitratesOf(const std::vector<uint8_t>& stream) {
    MpegHeader first{};
    int at = 0;
    if (!mpegFindHeader(stream.data(), int(stream.size()), &first, &at)) return 0;
    std::vector<bool> seen(16);
    size_t pos = size_t(at);
    while (pos + 4 <= stream.size()) {
        const int n = mpegFrameLength(stream.data() + pos, &first, nullptr);
        if (n == 0) break;
        seen[stream[pos + 2] >> 4] = true;
        pos += size_t(n);
    }
    return int(std::count(seen.begin(), seen.end(), true));
}

// Whole decodes through the object against the core, to the last sample: the object's
// frames and its conversion stage lose nothing at the end.
TEST(MpegDecoderObject, WholeDecodesEndWithTheCoresLastSample) {
    mpegInit();
    auto sweep = [](int rate, int ch) { return Sweep(rate, ch, rate * 3 / 2, 200, 5000, 9000); };
    struct Case { const char* what; std::vector<uint8_t> stream; bool variable; };
    const Case cases[] = {
        {"Layer I 44.1 kHz stereo", mpegtest::LayerOneStream(0, 2, 6, 300), false},
        {"Layer II 44.1 kHz stereo", Encode("mp2", sweep(44100, 2), 44100, 2, 192), false},
        {"Layer III 44.1 kHz stereo", Encode("libmp3lame", sweep(44100, 2), 44100, 2, 128), false},
        {"Layer II 22.05 kHz mono", Encode("mp2", sweep(22050, 1), 22050, 1, 64), false},
        {"Layer II 22.05 kHz stereo", Encode("mp2", sweep(22050, 2), 22050, 2, 96), false},
        {"Layer III 22.05 kHz mono", Encode("libmp3lame", sweep(22050, 1), 22050, 1, 32), false},
        {"Layer II 48 kHz stereo", Encode("mp2", sweep(48000, 2), 48000, 2, 192), false},
        {"Layer III 32 kHz mono", Encode("libmp3lame", sweep(32000, 1), 32000, 1, 64), false},
        {"Layer III 44.1 kHz stereo, variable bitrate", Encode("libmp3lame", sweep(44100, 2), 44100, 2, -4), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.stream.empty()) {
            ADD_FAILURE() << "no encoder for it";
            continue;
        }
        if (k.variable) EXPECT_GE(BitratesOf(k.stream), 3);
        MpegFrameFormat f{};
        const std::vector<int16_t> want = InOutputFormat(CoreDecode(k.stream, &f), f);
        MpegDecoder m;
        ASSERT_EQ(InitMpegDecoder(&m), 1);
        ASSERT_EQ(m.outer.Open(&m.outer, k.stream.data(), int(k.stream.size())), 0);
        const int length = m.outer.GetLength(&m.outer);
        const std::vector<int16_t> got = ReadToTheEnd(m);
        m.outer.Close(&m.outer);
        // The whole sound: at 44.1 kHz stereo one and a half seconds of it and more.
        EXPECT_GE(want.size() / 2, size_t(44100 * 3 / 2));
        EXPECT_EQ(got.size(), want.size());
        const size_t n = std::min(got.size(), want.size());
        const auto diff = std::mismatch(got.begin(), got.begin() + long(n), want.begin());
        EXPECT_EQ(diff.first, got.begin() + long(n)) << "first difference at sample " << (diff.first - got.begin());
        // A variable bitrate is as long as its frames; a constant one as its bytes say,
        // within a frame of output.
        const int bytes = int(want.size() * 2);
        if (k.variable) EXPECT_EQ(length, bytes);
        else EXPECT_NEAR(length, bytes, 4608 * 44100 / f.outputRate);
    }
}

// A stream that loses its sync ends there, and its length is that of the frames before.
TEST(MpegDecoderObject, AStreamThatLosesItsSyncEndsWhereItDoes) {
    mpegInit();
    auto mp = Encode("mp2", Sweep(44100, 2, 44100, 200, 5000, 9000), 44100, 2, 192);
    ASSERT_FALSE(mp.empty());
    MpegHeader first{};
    int at = 0;
    ASSERT_TRUE(mpegFindHeader(mp.data(), int(mp.size()), &first, &at));
    size_t pos = size_t(at);
    for (int frame = 0; frame < 30; ++frame) pos += size_t(mpegFrameLength(mp.data() + pos, &first, nullptr));
    mp[pos] = 0;  // frame 30 has no sync
    MpegDecoder m;
    InitMpegDecoder(&m);
    ASSERT_EQ(m.outer.Open(&m.outer, mp.data(), int(mp.size())), 0);
    EXPECT_EQ(m.outer.GetLength(&m.outer), 30 * 4608);
    const std::vector<int16_t> got = ReadToTheEnd(m);
    m.outer.Close(&m.outer);
    std::vector<int16_t> core = CoreDecode(mp);
    ASSERT_EQ(core.size(), size_t(30 * 2304));
    EXPECT_EQ(got, core);
}

}  // namespace
