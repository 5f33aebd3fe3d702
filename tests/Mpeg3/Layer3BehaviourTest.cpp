// What the Layer III decoder decides beyond the standard: the reservoir at the start of a
// stream, the band limit, the empty tables, intensity positions, one-channel conversions and
// the output of damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Layer3Frames.h"
#include "Layer3Reference.h"
#include "Sound/MpegDecoder.h"

namespace {

using namespace l3test;

// A granule with a small spectrum in long bands 0 to `lastBand` (44.1 kHz).
LongGranule Spectrum(int lastBand, int seed, int table = 7) {
    static const int kBands[23] = {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
    LongGranule g;
    g.globalGain = 170;
    g.tables[0] = g.tables[1] = g.tables[2] = table;
    g.lines.assign(size_t(kBands[lastBand + 1]), 0);
    for (size_t i = 0; i < g.lines.size(); ++i) g.lines[i] = int((i * 7 + size_t(seed) * 3) % 11) % 5 - 2;
    return g;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& frame, int n) {
    std::vector<uint8_t> s;
    for (int i = 0; i < n; ++i) s.insert(s.end(), frame.begin(), frame.end());
    return s;
}

TEST(Layer3Reservoir, FirstFrameReachingBackIsSilence) {
    mpegInit();
    LongGranule gr[2][2];
    gr[0][0] = gr[1][0] = Spectrum(12, 1);
    auto frame = BuildFrame(gr, 1, 0);
    ASSERT_FALSE(frame.empty());
    auto stream = Repeat(frame, 3);
    // main_data_begin 100 in the first frame: nothing was gathered before it.
    stream[4] = 100 >> 1;
    stream[5] = uint8_t((stream[5] & 0x7F) | ((100 & 1) << 7));
    MpegHeader h{};
    mpegParseHeader(stream.data(), &h);
    ASSERT_EQ(mpegDecodeInit(&h), 1);
    stream.resize(stream.size() + 8, 0);
    std::vector<uint8_t> out(4608 / 2, 0x55);
    MpegFrameResult r = mpegDecodeFrame(stream.data(), out.data());
    EXPECT_EQ(r.inputBytes, frame.size());
    EXPECT_EQ(r.outputBytes, 2304u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    // The second frame decodes: its own data does not reach back.
    r = mpegDecodeFrame(stream.data() + frame.size(), out.data());
    EXPECT_EQ(r.outputBytes, 2304u);
    EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));

    // After the reservoir is emptied, a frame that reaches back is silence again; its own
    // data still goes in, so the next frame decodes.
    std::vector<uint8_t> again(2304, 0x55);
    stream[frame.size() + 4] = 100 >> 1;
    mpegResetReservoir();
    r = mpegDecodeFrame(stream.data() + frame.size(), again.data());
    EXPECT_EQ(r.outputBytes, 2304u);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](uint8_t b) { return b == 0; }));
    r = mpegDecodeFrame(stream.data() + 2 * frame.size(), again.data());
    EXPECT_FALSE(std::all_of(again.begin(), again.end(), [](uint8_t b) { return b == 0; }));

    // 8-bit output: the silence byte is 128.
    MpegOptions o = {0, 8, 24000};
    ASSERT_EQ(mpegSetOptions(&o), 1);
    ASSERT_EQ(mpegDecodeInit(&h), 1);
    std::vector<uint8_t> out8(1152, 0x55);
    r = mpegDecodeFrame(stream.data(), out8.data());
    EXPECT_EQ(r.outputBytes, 1152u);
    EXPECT_TRUE(std::all_of(out8.begin(), out8.end(), [](uint8_t b) { return b == 128; }));
}

TEST(Layer3Reservoir, LaterFramesUseTheGatheredData) {
    // A real stream uses the reservoir; a stream built from its frames behind a reset decodes
    // identically once the reservoir holds what the frames refer to.
    mpegInit();
    auto mp = mpegtest::Encode("libmp3lame", Signal(44100, 2, 44100), 44100, 2, 96);
    if (mp.empty()) GTEST_SKIP();
    auto frames = SplitFrames(mp);
    int reaching = 0;
    for (auto& f : frames) reaching += ((mp[f.at + 4] << 1) | (mp[f.at + 5] >> 7)) > 0;
    EXPECT_GT(reaching, int(frames.size()) / 4);  // the reservoir is in use
    auto a = CoreDecode(mp);
    auto b = ReferenceDecode(mp);
    EXPECT_LE(MaxDiff(a, b), 4);
}

TEST(Layer3BandLimit, TopSubbandIsNeverDecoded) {
    mpegInit();
    // Energy only in lines 558 to 575 (subband 31).
    LongGranule gr[2][2];
    for (auto& g : gr) {
        g[0].globalGain = 200;
        g[0].tables[0] = g[0].tables[1] = g[0].tables[2] = 1;
        g[0].lines.assign(576, 0);
        for (int i = 558; i < 576; ++i) g[0].lines[size_t(i)] = (i & 1) ? 1 : -1;
    }
    auto stream = Repeat(BuildFrame(gr, 1, 0), 4);
    auto got = CoreDecode(stream);
    ASSERT_EQ(got.size(), 4u * 1152);
    EXPECT_EQ(Peak(got), 0);
    EXPECT_GT(Peak(ReferenceDecode(stream)), 100);  // the frames do carry that band
}

TEST(Layer3Huffman, EmptyTablesReadNoBits) {
    mpegInit();
    std::vector<int16_t> outs[3];
    const int empty[3] = {0, 4, 14};
    for (int k = 0; k < 3; ++k) {
        LongGranule gr[2][2];
        for (auto& g : gr) {
            g[0] = Spectrum(14, 2);
            g[0].region0 = 5;  // region 0: lines 0..23, coded by an empty table
            g[0].region1 = 3;
            g[0].tables[0] = empty[k];
            for (int i = 0; i < 24; ++i) g[0].lines[size_t(i)] = 0;
        }
        outs[k] = CoreDecode(Repeat(BuildFrame(gr, 1, 0), 3));
    }
    EXPECT_GT(Peak(outs[0]), 100);
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(outs[2], outs[0]);
}

// Joint-stereo frames whose right channel holds the given scale factors (intensity positions)
// and values in bands 0 to 3 only.
std::vector<uint8_t> IntensityStream(int modeExtension, int position, bool rightEmpty) {
    LongGranule gr[2][2];
    for (int g = 0; g < 2; ++g) {
        gr[g][0] = Spectrum(18, g);
        gr[g][1] = Spectrum(3, g + 5);
        if (rightEmpty) gr[g][1].lines.clear();
        gr[g][1].sfCompress = 13;  // 3 bits for every band
        for (int b = 0; b < 21; ++b) gr[g][1].scaleFactors[b] = position < 0 ? (b * 5 + g) % 7 : position;
        if (rightEmpty) gr[g][1].bigPairs = 0;
    }
    return Repeat(BuildFrame(gr, 2, modeExtension), 4);
}

TEST(Layer3Stereo, IntensityPositionsMatchTheReference) {
    mpegInit();
    for (int ext : {1, 3}) {
        auto stream = IntensityStream(ext, -1, false);
        auto got = CoreDecode(stream);
        auto ref = ReferenceDecode(stream);
        ASSERT_EQ(got.size(), ref.size());
        EXPECT_GT(Peak(Channel(got, 2, 1)), 100);
        EXPECT_LE(MaxDiff(got, ref), 3) << "mode extension " << ext;
    }
}

TEST(Layer3Stereo, IllegalPositionSilencesOrCopies) {
    mpegInit();
    // Intensity alone: the right channel stays silent.
    auto got = CoreDecode(IntensityStream(1, 7, true));
    ASSERT_FALSE(got.empty());
    EXPECT_GT(Peak(Channel(got, 2, 0)), 100);
    EXPECT_EQ(Peak(Channel(got, 2, 1)), 0);
    // With M/S: the right channel equals the left (band 21 holds nothing).
    got = CoreDecode(IntensityStream(3, 7, true));
    EXPECT_GT(Peak(Channel(got, 2, 0)), 100);
    EXPECT_EQ(Channel(got, 2, 0), Channel(got, 2, 1));
}

TEST(Layer3Stereo, MixOfIdenticalChannelsKeepsTheAmplitude) {
    mpegInit();
    LongGranule gr[2][2];
    for (int g = 0; g < 2; ++g) gr[g][0] = gr[g][1] = Spectrum(16, g);
    auto stream = Repeat(BuildFrame(gr, 2, 0), 4);
    MpegOptions left = {0, 2, 24000}, mix = {0, 1, 24000}, right = {0, 3, 24000};
    ASSERT_EQ(mpegSetOptions(&left), 1);
    MpegFrameFormat f{};
    auto l = CoreDecode(stream, &f);
    EXPECT_EQ(f.channels, 1);
    ASSERT_EQ(mpegSetOptions(&mix), 1);
    auto m = CoreDecode(stream);
    ASSERT_EQ(mpegSetOptions(&right), 1);
    auto r = CoreDecode(stream);
    ASSERT_EQ(l.size(), m.size());
    EXPECT_GT(Peak(l), 100);
    EXPECT_LE(MaxDiff(l, m), 1);
    EXPECT_EQ(l, r);
}

TEST(Layer3Options, ReducedRatesAndEightBits) {
    mpegInit();
    auto mp = mpegtest::Encode("libmp3lame", Signal(44100, 2, 22050), 44100, 2, 128);
    if (mp.empty()) GTEST_SKIP();
    auto full = CoreDecode(mp);
    for (int reduction : {1, 2}) {
        MpegOptions o = {reduction, 0, 24000};
        ASSERT_EQ(mpegSetOptions(&o), 1);
        MpegFrameFormat f{};
        auto pcm = CoreDecode(mp, &f);
        EXPECT_EQ(f.outputBytes, 4608 >> reduction);
        EXPECT_EQ(pcm.size(), full.size() >> reduction);
        EXPECT_GT(Peak(pcm), Peak(full) / 2);
    }
    MpegOptions o = {0, 8, 24000};
    ASSERT_EQ(mpegSetOptions(&o), 1);
    MpegHeader h{};
    mpegParseHeader(mp.data(), &h);
    MpegFrameFormat f{};
    ASSERT_EQ(mpegCalcFormat(&h, &f), 1);
    ASSERT_EQ(mpegDecodeInit(&h), 1);
    std::vector<uint8_t> in(mp);
    in.resize(in.size() + 8);
    std::vector<uint8_t> out(size_t(f.outputBytes));
    size_t pos = 0, sample = 0;
    int worst = 0;
    for (int n = 0; n < 10; ++n) {
        MpegFrameResult r = mpegDecodeFrame(in.data() + pos, out.data());
        ASSERT_EQ(r.outputBytes, 2304u);
        for (uint8_t b : out) worst = std::max(worst, std::abs((int(b) - 128) - (full[sample++] >> 8)));
        pos += r.inputBytes;
    }
    EXPECT_LE(worst, 1);
}

// Streams of every kind, truncated and with flipped bits, decoded through the decoder object
// and the core: no read or write leaves its buffer.
TEST(Layer3Damage, TruncatedAndFlippedStreamsStayInBounds) {
    struct Kind {
        int rate, channels, kbps;
    };
    for (const Kind& k : {Kind{44100, 2, 128}, Kind{22050, 2, 48}, Kind{24000, 1, 32}, Kind{32000, 1, 48}}) {
        auto mp = mpegtest::Encode("libmp3lame", Signal(k.rate, k.channels, k.rate / 2), k.rate, k.channels, k.kbps);
        if (mp.empty()) GTEST_SKIP();
        uint32_t seed = 777u + uint32_t(k.rate);
        for (int round = 0; round < 40; ++round) {
            auto f = mp;
            const int flips = 1 + round * 3;
            for (int i = 0; i < flips; ++i) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = (seed >> 8) % f.size();
                f[at] ^= uint8_t(1u << ((seed >> 4) & 7));
            }
            if (round % 3 == 0) f.resize(f.size() * size_t(round + 1) / 41);
            if (round % 7 == 2) {
                // Side information of every frame overwritten: big values, lengths, tables.
                for (auto& s : SplitFrames(mp))
                    if (s.at + 36 <= f.size())
                        for (int i = 6; i < 36; ++i) f[s.at + size_t(i)] = uint8_t(seed >> (i % 24));
            }
            MpegDecoder m;
            InitMpegDecoder(&m);
            if (m.outer.Open(&m.outer, f.data(), int(f.size())) == 0) {
                std::vector<uint8_t> out(200000);
                int c = 0, p = 0;
                m.outer.Read(&m.outer, out.data(), int(out.size()), &c, &p);
                EXPECT_LE(p, int(out.size()));
            }
            m.outer.Close(&m.outer);
            CoreDecode(f);
        }
    }
}

// Random bytes behind a valid header, for every mode: every frame returns its length and
// output.
TEST(Layer3Damage, RandomFrameBodies) {
    mpegInit();
    uint32_t seed = 99;
    const uint8_t headers[][4] = {{0xFF, 0xFB, 0x90, 0x44}, {0xFF, 0xFB, 0x90, 0x74}, {0xFF, 0xFB, 0x92, 0xC4},
                                  {0xFF, 0xF3, 0x90, 0x64}, {0xFF, 0xF3, 0x84, 0xC4}, {0xFF, 0xFA, 0x90, 0x04}};
    for (auto& hb : headers) {
        MpegHeader h{};
        mpegParseHeader(hb, &h);
        MpegFrameFormat f{};
        ASSERT_EQ(mpegCalcFormat(&h, &f), 1);
        ASSERT_EQ(mpegDecodeInit(&h), 1);
        // Exactly the frame and four bytes: anything further is out of bounds.
        std::vector<uint8_t> frame(size_t(f.maxFrameBytes) + 4);
        std::vector<uint8_t> out(size_t(f.outputBytes));
        for (int n = 0; n < 300; ++n) {
            for (auto& b : frame) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
            std::copy(hb, hb + 4, frame.begin());
            if (n % 4 == 0) frame[4] = frame[5] = 0;  // main_data_begin 0: decoded at once
            MpegFrameResult r = mpegDecodeFrame(frame.data(), out.data());
            EXPECT_EQ(r.outputBytes, uint32_t(f.outputBytes));
            EXPECT_EQ(r.inputBytes, uint32_t(f.frameBytes + h.paddingBit));
        }
    }
}

TEST(Layer3DecoderObject, OutputStagesAndLength) {
    auto mp = mpegtest::Encode("libmp3lame", Signal(44100, 2, 44100), 44100, 2, 128);
    if (mp.empty()) GTEST_SKIP();
    MpegDecoder m;
    ASSERT_EQ(InitMpegDecoder(&m), 1);
    ASSERT_EQ(m.outer.Open(&m.outer, mp.data(), int(mp.size())), 0);
    EXPECT_EQ(m.acm, nullptr);
    const int length = m.outer.GetLength(&m.outer);
    EXPECT_EQ(length, int(int64_t(mp.size()) * 176400 / 16000));
    std::vector<uint8_t> out(static_cast<size_t>(length));
    int c = 0, p = 0;
    m.outer.Read(&m.outer, out.data(), int(out.size()), &c, &p);
    std::vector<int16_t> pcm(size_t(p) / 2);
    std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
    auto ref = ReferenceDecode(mp);
    EXPECT_GT(pcm.size(), ref.size() * 9 / 10);
    EXPECT_LE(MaxDiff(pcm, ref), 4);
    m.outer.Close(&m.outer);

    auto mono = mpegtest::Encode("libmp3lame", Signal(22050, 1, 22050), 22050, 1, 32);
    MpegDecoder m2;
    InitMpegDecoder(&m2);
    ASSERT_EQ(m2.outer.Open(&m2.outer, mono.data(), int(mono.size())), 0);
    EXPECT_NE(m2.acm, nullptr);
    m2.outer.Close(&m2.outer);
}

}  // namespace
