// The MPEG core's header parsing, tables, formats, options and PCM conversion.
#include <gtest/gtest.h>

#include <vector>

#include "Sound/MpegCore.h"
#include "Sound/MpegInternal.h"

namespace {

std::vector<uint8_t> HeaderBytes(int id, int layer, int prot, int br, int sr, int pad, int mode, int ext) {
    return {0xFF, uint8_t(0xF0 | (id << 3) | (layer << 1) | prot), uint8_t((br << 4) | (sr << 2) | (pad << 1)),
            uint8_t((mode << 6) | (ext << 4))};
}

TEST(MpegHeader, TablesAndFields) {
    mpegInit();
    const int32_t* br = nullptr;
    const int32_t* sr = nullptr;
    mpegTables(&br, &sr);
    ASSERT_TRUE(br && sr);
    // (id * 3 + layer - 1) * 16 + index: spot checks of every row and both ends.
    struct { int id, layer, index, kbps; } rows[] = {
        {1, 3, 1, 32}, {1, 3, 14, 448}, {1, 2, 2, 48}, {1, 2, 14, 384}, {1, 1, 2, 40}, {1, 1, 14, 320},
        {0, 3, 2, 48}, {0, 3, 14, 256}, {0, 2, 1, 8}, {0, 2, 14, 160}, {0, 1, 9, 80}, {1, 2, 0, 0}, {1, 2, 15, 0}};
    for (auto& r : rows) EXPECT_EQ(br[(r.id * 3 + r.layer - 1) * 16 + r.index], r.kbps) << r.id << r.layer << r.index;
    const int32_t rates[8] = {22050, 24000, 16000, 0, 44100, 48000, 32000, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sr[i], rates[i]);

    MpegHeader h{};
    const uint8_t b[4] = {0xFF, 0xFB, 0x92, 0x6C};  // MPEG-1 Layer III, no CRC, 128k, 44.1, pad, joint
    mpegParseHeader(b, &h);
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layer, 1);
    EXPECT_EQ(h.protectionBit, 1);
    EXPECT_EQ(h.bitrateIndex, 9);
    EXPECT_EQ(h.samplingIndex, 0);
    EXPECT_EQ(h.paddingBit, 1);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.modeExtension, 2);
    EXPECT_EQ(h.rightsBit, 1);
    EXPECT_EQ(h.originBit, 1);
    EXPECT_EQ(h.emphasis, 0);
    EXPECT_EQ(h.bitrate, 128);
    EXPECT_EQ(h.sampleRate, 44100);
    // The reserved layer has no bitrate row.
    const uint8_t reserved[4] = {0xFF, 0xF9, 0x90, 0x00};
    mpegParseHeader(reserved, &h);
    EXPECT_EQ(h.layer, 0);
    EXPECT_EQ(h.bitrate, 0);
}

TEST(MpegHeader, FindHeader) {
    mpegInit();
    MpegHeader h{};
    int at = -1;
    auto four = HeaderBytes(1, 2, 1, 8, 0, 0, 0, 0);
    EXPECT_EQ(mpegFindHeader(four.data(), 4, &h, &at), 1);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(mpegFindHeader(four.data(), 3, &h, &at), 0);
    std::vector<uint8_t> junk = {0x00, 0xFF, 0xE0, 0x12, 0x34};  // 11 sync bits (MPEG 2.5): no sync
    junk.insert(junk.end(), four.begin(), four.end());
    EXPECT_EQ(mpegFindHeader(junk.data(), int(junk.size()), &h, &at), 1);
    EXPECT_EQ(at, 5);
    EXPECT_EQ(h.bitrate, 128);
    // The sync must leave room for the whole header.
    EXPECT_EQ(mpegFindHeader(junk.data(), int(junk.size()) - 1, &h, &at), 0);
}

TEST(MpegHeader, FormatsForTheLayersAndOptions) {
    mpegInit();
    struct Case {
        int id, layer, br, sr, pad, mode;
        MpegOptions opt;
        MpegFrameFormat want;
    } cases[] = {
        // 44.1 kHz stereo Layer III: 1152 pairs; with padding one byte more.
        {1, 1, 9, 0, 0, 0, {0, 0, 24000}, {2, 16, 44100, 417, 418, 4608}},
        {1, 1, 9, 0, 1, 0, {0, 0, 24000}, {2, 16, 44100, 417, 418, 4608}},
        // MPEG-2 22.05 kHz stereo Layer III: 576 pairs.
        {0, 1, 8, 0, 0, 0, {0, 0, 24000}, {2, 16, 22050, 208, 209, 2304}},
        // Layer I stereo: 384 pairs, padding slot 4.
        {1, 3, 12, 0, 0, 0, {0, 0, 24000}, {2, 16, 44100, 4 * (12000 * 384 / 44100), 4 * (12000 * 384 / 44100) + 4, 1536}},
        // Quarter rate on 48 kHz Layer II: 288 samples per channel.
        {1, 2, 8, 1, 0, 0, {2, 0, 24000}, {2, 16, 12000, 384, 385, 288 * 4}},
        // 8-bit stereo, mixed 8-bit, and a mix option on a mono stream.
        {1, 2, 8, 1, 0, 0, {0, 8, 24000}, {2, 8, 48000, 384, 385, 2304}},
        {1, 2, 8, 1, 0, 0, {0, 9, 24000}, {1, 8, 48000, 384, 385, 1152}},
        {1, 2, 8, 1, 0, 3, {0, 1, 24000}, {1, 16, 48000, 384, 385, 2304}},
        // Free format: no frame length.
        {1, 2, 0, 1, 0, 0, {0, 0, 24000}, {2, 16, 48000, 0, 1, 4608}},
    };
    for (auto& c : cases) {
        ASSERT_EQ(mpegSetOptions(&c.opt), 1);
        auto b = HeaderBytes(c.id, c.layer, 1, c.br, c.sr, c.pad, c.mode, 0);
        MpegHeader h{};
        mpegParseHeader(b.data(), &h);
        MpegFrameFormat f{};
        ASSERT_EQ(mpegCalcFormat(&h, &f), 1);
        EXPECT_EQ(f.channels, c.want.channels);
        EXPECT_EQ(f.bits, c.want.bits);
        EXPECT_EQ(f.outputRate, c.want.outputRate);
        EXPECT_EQ(f.frameBytes, c.want.frameBytes);
        EXPECT_EQ(f.maxFrameBytes, c.want.maxFrameBytes);
        EXPECT_EQ(f.outputBytes, c.want.outputBytes);
    }
    // The reserved layer and the reserved sampling index are refused.
    MpegHeader h{};
    MpegFrameFormat f{};
    auto b = HeaderBytes(1, 0, 1, 8, 0, 0, 0, 0);
    mpegParseHeader(b.data(), &h);
    EXPECT_EQ(mpegCalcFormat(&h, &f), 0);
    EXPECT_EQ(mpegDecodeInit(&h), 0);
    b = HeaderBytes(1, 2, 1, 8, 3, 0, 0, 0);
    mpegParseHeader(b.data(), &h);
    EXPECT_EQ(mpegCalcFormat(&h, &f), 0);
}

TEST(MpegHeader, Options) {
    mpegInit();
    MpegOptions o{};
    mpegQueryOptions(&o);
    EXPECT_EQ(o.rateReduction, 0);
    EXPECT_EQ(o.outputConversion, 0);
    EXPECT_EQ(o.bandLimitHz, 24000);
    MpegOptions low{1, 2, 999};
    EXPECT_EQ(mpegSetOptions(&low), 0);
    mpegQueryOptions(&o);
    EXPECT_EQ(o.bandLimitHz, 24000);
    MpegOptions ok{1, 2, 1000};
    EXPECT_EQ(mpegSetOptions(&ok), 1);
    mpegQueryOptions(&o);
    EXPECT_EQ(o.rateReduction, 1);
    EXPECT_EQ(o.outputConversion, 2);
    EXPECT_EQ(o.bandLimitHz, 1000);
    MpegOptions badRate{3, 0, 24000};
    EXPECT_EQ(mpegSetOptions(&badRate), 0);
}

TEST(MpegHeader, LayerTwoAllocationTables) {
    mpegInit();
    struct { int br, sr, mode, table; } cases[] = {
        {8, 1, 0, 0},   // 48 kHz stereo 128k: a
        {11, 1, 0, 0},  // 48 kHz stereo 192k: a
        {11, 0, 0, 1},  // 44.1 kHz 192k: b
        {4, 0, 0, 2},   // 44.1 kHz 64k stereo: c
        {4, 2, 0, 3},   // 32 kHz 64k stereo: d
        {5, 0, 0, -1},  // 80k stereo: refused
        {5, 0, 3, 0},   // 80k single channel: a
        {12, 0, 3, -1}, // 224k single channel: refused
        {1, 0, 1, -1},  // 32k joint stereo: refused
        {15, 0, 0, -1},
    };
    for (auto& c : cases) {
        auto b = HeaderBytes(1, 2, 1, c.br, c.sr, 0, c.mode, 0);
        MpegHeader h{};
        mpegParseHeader(b.data(), &h);
        EXPECT_EQ(mpeg::Layer2Table(h), c.table) << c.br << " " << c.sr << " " << c.mode;
        EXPECT_EQ(mpegDecodeInit(&h), c.table >= 0 ? 1 : 0);
    }
    const int subbands[5] = {27, 30, 8, 12, 30};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(mpeg::Layer2TableSubbands(t), subbands[t]);
    auto b = HeaderBytes(0, 2, 1, 8, 0, 0, 0, 0);
    MpegHeader h{};
    mpegParseHeader(b.data(), &h);
    EXPECT_EQ(mpeg::Layer2Table(h), 4);
}

TEST(MpegHeader, PcmConversion) {
    struct { float v; int16_t s16; uint8_t s8; } cases[] = {
        {0.0f, 0, 128},        {32767.9f, 32767, 255}, {-32768.9f, -32768, 0}, {40000.0f, 32767, 255},
        {-0.9f, 0, 128},       {255.0f, 255, 128},     {256.0f, 256, 129},     {-1.0f, -1, 127},
        {-256.0f, -256, 127},  {-257.0f, -257, 126},   {1e30f, 32767, 255},    {-1e30f, -32768, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(mpeg::ToPcm16(c.v), c.s16) << c.v;
        EXPECT_EQ(mpeg::ToPcm8(c.v), c.s8) << c.v;
    }
}

}  // namespace
