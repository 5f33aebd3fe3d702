// Short, mixed, start and stop blocks and the lower sampling frequencies, carried by
// hand-built frames, decode as the reference decodes them.
#include <gtest/gtest.h>

#include <algorithm>

#include "Layer3Frames.h"
#include "Layer3Reference.h"

namespace {

using namespace l3test;

// Small pseudo-random values for `count` lines in bitstream order.
std::vector<int> Lines(int count, int seed, int range = 5) {
    std::vector<int> v(static_cast<size_t>(count));
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int& s : v) {
        x = x * 1103515245u + 12345u;
        s = int((x >> 16) % uint32_t(range)) - range / 2;
    }
    return v;
}

// An MPEG-1 granule of the given block type (2 with `mixed` for a mixed block).
LongGranule Mpeg1Block(int blockType, int mixed, int seed) {
    LongGranule g;
    g.globalGain = 160;
    g.lines = Lines(blockType == 2 ? 300 : 380, seed);
    g.tables[0] = 7;
    g.tables[1] = 13;
    if (blockType) {
        g.windowSwitching = 1;
        g.blockType = blockType;
        g.mixed = mixed;
        g.subblockGain[0] = 1;
        g.subblockGain[2] = 2;
    }
    g.sfCompress = 9;  // slen 2 and 2
    int k = seed;
    auto put = [&](int bits) { g.scaleFactorBits.push_back({(k++ * 5) % (1 << bits), bits}); };
    if (blockType == 2) {
        if (mixed)
            for (int b = 0; b < 8; ++b) put(2);
        for (int b = mixed ? 3 : 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w) put(2);
    } else {
        for (int b = 0; b < 21; ++b) put(2);
    }
    return g;
}

TEST(Layer3Blocks, WindowSwitchingMatchesTheReference) {
    mpegInit();
    // Long, start, short, stop, start, mixed, mixed, stop ... over the granules. The reference
    // takes shortcuts that hold only for the sequences encoders produce (no plain short block
    // straight after a mixed one), so the sequence keeps to those.
    const int types[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 0}, {2, 1}, {2, 1}, {3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 0}};
    for (int channels : {1, 2}) {
        for (int ext : {0, 2}) {
            if (channels == 1 && ext) continue;
            std::vector<uint8_t> stream;
            for (int fr = 0; fr < 6; ++fr) {
                LongGranule gr[2][2];
                for (int g = 0; g < 2; ++g)
                    for (int ch = 0; ch < channels; ++ch) {
                        const auto& t = types[(2 * fr + g) % 12];
                        gr[g][ch] = Mpeg1Block(t[0], t[1], fr * 4 + g * 2 + ch);
                    }
                auto f = BuildFrame(gr, channels, ext);
                ASSERT_FALSE(f.empty());
                stream.insert(stream.end(), f.begin(), f.end());
            }
            auto got = CoreDecode(stream);
            auto ref = ReferenceDecode(stream);
            ASSERT_EQ(got.size(), ref.size());
            EXPECT_GT(Peak(got), 300);
            size_t at = 0;
            EXPECT_LE(MaxDiff(got, ref, &at), 3) << channels << " channels, mode extension " << ext << ", sample " << at;
        }
    }
}

// Lower sampling frequencies (22.05 kHz): scale-factor compression below 400 gives slen
// 2, 1, 3, 1 for the four partitions.
LongGranule LsfBlock(int blockType, int mixed, int seed, int lines = 300) {
    LongGranule g;
    g.globalGain = 160;
    g.lines = Lines(lines, seed);
    g.tables[0] = 8;
    g.tables[1] = 15;
    g.tables[2] = 5;
    g.region0 = 6;
    g.region1 = 4;
    if (blockType) {
        g.windowSwitching = 1;
        g.blockType = blockType;
        g.mixed = mixed;
        g.subblockGain[1] = 3;
    }
    const int slen[4] = {2, 1, 3, 1};
    g.sfCompress = (slen[0] * 5 + slen[1]) * 16 + slen[2] * 4 + slen[3];
    static const int kCounts[3][4] = {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}};
    const int kind = blockType == 2 ? (mixed ? 2 : 1) : 0;
    int k = seed;
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < kCounts[kind][p]; ++i) g.scaleFactorBits.push_back({(k++ * 3) % (1 << slen[p]), slen[p]});
    return g;
}

TEST(Layer3LowerRates, BlocksMatchTheReference) {
    mpegInit();
    const int types[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 0}};
    for (int channels : {1, 2}) {
        std::vector<uint8_t> stream;
        for (int fr = 0; fr < 8; ++fr) {
            LongGranule gr[2];
            for (int ch = 0; ch < channels; ++ch) gr[ch] = LsfBlock(types[fr][0], types[fr][1], fr * 2 + ch);
            auto f = BuildLsfFrame(gr, channels, channels == 2 ? 2 : 0);
            ASSERT_FALSE(f.empty());
            stream.insert(stream.end(), f.begin(), f.end());
        }
        auto got = CoreDecode(stream);
        auto ref = ReferenceDecode(stream);
        ASSERT_EQ(got.size(), ref.size());
        EXPECT_GT(Peak(got), 300);
        size_t at = 0;
        EXPECT_LE(MaxDiff(got, ref, &at), 3) << channels << " channels, sample " << at;
    }
}

TEST(Layer3LowerRates, TopScaleFactorBandIsDropped) {
    mpegInit();
    // At 22.05 kHz lines 522 to 575 (the top long band) are never kept.
    LongGranule gr[2];
    gr[0] = LsfBlock(0, 0, 1, 576);
    for (int i = 0; i < 522; ++i) gr[0].lines[size_t(i)] = 0;
    gr[0].globalGain = 200;
    auto f = BuildLsfFrame(gr, 1, 0);
    ASSERT_FALSE(f.empty());
    std::vector<uint8_t> stream;
    for (int i = 0; i < 4; ++i) stream.insert(stream.end(), f.begin(), f.end());
    EXPECT_EQ(Peak(CoreDecode(stream)), 0);
    EXPECT_GT(Peak(ReferenceDecode(stream)), 100);
}

TEST(Layer3LowerRates, IntensityStereoMatchesTheReference) {
    mpegInit();
    for (int ext : {1, 3}) {
        for (int scale : {0, 1}) {
            std::vector<uint8_t> stream;
            for (int fr = 0; fr < 4; ++fr) {
                LongGranule gr[2];
                gr[0] = LsfBlock(0, 0, fr, 340);
                gr[1] = LsfBlock(0, 0, fr + 9, 24);  // bands 0 to 3
                // Intensity scale-factor compression 129: slen 3, 3, 3 over 7, 7 and 7 bands.
                gr[1].sfCompress = 2 * 129 + scale;
                gr[1].scaleFactorBits.clear();
                for (int b = 0; b < 21; ++b) gr[1].scaleFactorBits.push_back({(b * 3 + fr) % 7, 3});
                auto f = BuildLsfFrame(gr, 2, ext);
                ASSERT_FALSE(f.empty());
                stream.insert(stream.end(), f.begin(), f.end());
            }
            auto got = CoreDecode(stream);
            auto ref = ReferenceDecode(stream);
            ASSERT_EQ(got.size(), ref.size());
            EXPECT_GT(Peak(Channel(got, 2, 1)), 100);
            EXPECT_LE(MaxDiff(got, ref), 3) << "mode extension " << ext << ", intensity scale " << scale;
        }
    }
}

}  // namespace

namespace {

// Short blocks with intensity stereo: the right channel holds values up to band 2 in every
// window, so that intensity stereo starts at band 3 in each; the left channel holds nothing
// from band 11 on (band 12 takes no position).
TEST(Layer3Blocks, ShortBlockIntensityStereoMatchesTheReference) {
    mpegInit();
    const int types[4] = {1, 2, 2, 3};
    for (int ext : {1, 3}) {
        std::vector<uint8_t> stream;
        for (int fr = 0; fr < 2; ++fr) {
            LongGranule gr[2][2];
            for (int g = 0; g < 2; ++g) {
                const int type = types[2 * fr + g];
                gr[g][0] = Mpeg1Block(type, 0, fr * 2 + g);
                gr[g][1] = Mpeg1Block(type, 0, fr * 2 + g + 20);
                LongGranule& r = gr[g][1];
                r.sfCompress = 13;  // 3 bits for every scale factor
                r.scaleFactorBits.clear();
                if (type == 2) {
                    gr[g][0].lines.resize(318);  // bands 0 to 10 (44.1 kHz)
                    r.lines.assign(36, 0);       // bands 0 to 2
                    for (int i = 0; i < 36; ++i) r.lines[size_t(i)] = (i * 5 + fr) % 3 - 1;
                    for (int w = 0; w < 3; ++w) r.lines[size_t(24 + 4 * w)] = 1;
                    for (int b = 0; b < 12; ++b)
                        for (int w = 0; w < 3; ++w) r.scaleFactorBits.push_back({(b * 3 + w + g) % 7, 3});
                } else {
                    r.lines.resize(16);  // bands 0 to 3
                    for (int b = 0; b < 21; ++b) r.scaleFactorBits.push_back({(b * 2 + g) % 7, 3});
                }
            }
            auto f = BuildFrame(gr, 2, ext);
            ASSERT_FALSE(f.empty());
            stream.insert(stream.end(), f.begin(), f.end());
        }
        auto got = CoreDecode(stream);
        auto ref = ReferenceDecode(stream);
        ASSERT_EQ(got.size(), ref.size());
        EXPECT_GT(Peak(Channel(got, 2, 1)), 100);
        size_t at = 0;
        EXPECT_LE(MaxDiff(got, ref, &at), 3) << "mode extension " << ext << ", sample " << at;
    }
}

}  // namespace
