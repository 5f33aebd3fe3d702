// The full-rate synthesis has a vector path and a scalar path: the same streams, and blocks of
// extreme subband values, give the same PCM within one step of the last bit on both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Layer3Reference.h"
#include "Sound/MpegInternal.h"

namespace {

// Restores the default options and the vector path when a test ends.
struct PathGuard {
    ~PathGuard() {
        const MpegOptions defaults = {0, 0, 24000};
        mpegSetOptions(&defaults);
        mpeg::UseVectors(true);
    }
};

// The whole stream through the core; PCM bytes as the core writes them.
std::vector<uint8_t> DecodeBytes(const std::vector<uint8_t>& stream, int conversion, bool vectors, int* bits) {
    mpeg::UseVectors(vectors);
    const MpegOptions o = {0, conversion, 24000};
    mpegSetOptions(&o);
    std::vector<uint8_t> pcm;
    MpegHeader h{};
    int at = 0;
    MpegFrameFormat f{};
    if (!mpegFindHeader(stream.data(), int(stream.size()), &h, &at) || !mpegCalcFormat(&h, &f) || !mpegDecodeInit(&h))
        return pcm;
    *bits = f.bits;
    std::vector<uint8_t> in(stream);
    in.resize(in.size() + size_t(f.maxFrameBytes) + 8, 0);
    std::vector<uint8_t> out(size_t(f.outputBytes));
    for (size_t pos = size_t(at); pos + 4 <= stream.size();) {
        const MpegFrameResult r = mpegDecodeFrame(in.data() + pos, out.data());
        if (r.inputBytes == 0) break;
        pcm.insert(pcm.end(), out.begin(), out.begin() + r.outputBytes);
        pos += r.inputBytes;
    }
    return pcm;
}

// Largest difference between two PCM byte runs read as samples of `bits`, and the count of
// samples that are not silence.
int MaxStep(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bits, size_t* sounding) {
    int m = 0;
    *sounding = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i + (bits / 8) <= n; i += size_t(bits / 8)) {
        int x, y;
        if (bits == 8) {
            x = a[i] - 128;
            y = b[i] - 128;
        } else {
            x = int16_t(a[i] | (a[i + 1] << 8));
            y = int16_t(b[i] | (b[i + 1] << 8));
        }
        m = std::max(m, std::abs(x - y));
        if (x) ++*sounding;
    }
    return m;
}

struct StreamCase {
    const char* encoder;
    int rate, channels, kbps;
    int conversion;  // outputConversion: 1 mix, 2 left, 3 right, 8 eight bits
};

TEST(SynthesisPaths, StreamsDecodeAlikeOnBothPaths) {
    if (!mpeg::HasVectors()) GTEST_SKIP() << "no vector path on this machine";
    PathGuard guard;
    mpegInit();
    const StreamCase cases[] = {
        {"mp2", 44100, 2, 192, 0},        {"mp2", 44100, 2, 192, 1},        {"mp2", 44100, 2, 192, 3},
        {"mp2", 44100, 2, 192, 8},        {"mp2", 32000, 1, 96, 0},         {"libmp3lame", 44100, 2, 128, 0},
        {"libmp3lame", 44100, 2, 128, 1}, {"libmp3lame", 44100, 2, 128, 2}, {"libmp3lame", 44100, 2, 128, 8},
        {"libmp3lame", 44100, 1, 64, 0},  {"libmp3lame", 22050, 2, 64, 0},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.encoder << " " << c.rate << " Hz " << c.channels << " ch conversion "
                                          << c.conversion);
        const int frames = c.rate / 2;
        auto src = std::string(c.encoder) == "mp2" ? mpegtest::Sweep(c.rate, c.channels, frames, 100, c.rate * 0.4, 12000)
                                                   : l3test::Signal(c.rate, c.channels, frames);
        auto mp = mpegtest::Encode(c.encoder, src, c.rate, c.channels, c.kbps);
        if (mp.empty()) GTEST_SKIP() << c.encoder << " is not available";
        int bitsScalar = 0, bitsVector = 0;
        const auto scalar = DecodeBytes(mp, c.conversion, false, &bitsScalar);
        const auto vector = DecodeBytes(mp, c.conversion, true, &bitsVector);
        ASSERT_FALSE(scalar.empty());
        ASSERT_EQ(bitsScalar, bitsVector);
        ASSERT_EQ(scalar.size(), vector.size());
        size_t sounding = 0;
        EXPECT_LE(MaxStep(scalar, vector, bitsScalar, &sounding), 1);
        EXPECT_GT(sounding, scalar.size() / 4);
    }
}

// Subband blocks straight into the Layer II synthesis: loud enough to clip, not a number, or
// silence.
TEST(SynthesisPaths, ExtremeBlocksConvertAlike) {
    if (!mpeg::HasVectors()) GTEST_SKIP() << "no vector path on this machine";
    PathGuard guard;
    mpegInit();
    struct Case {
        const char* name;
        float scale;    // of the pseudo-random values
        bool withNan;   // a left value of the first slot is not a number
        int bits;
        mpeg::Handling handling;
    };
    const Case cases[] = {
        {"quiet", 300.0f, false, 16, mpeg::kStereo}, {"clipping", 3.0e5f, false, 16, mpeg::kStereo},
        {"clipping mix", 3.0e5f, false, 16, mpeg::kMix}, {"eight bits", 3.0e4f, false, 8, mpeg::kStereo},
        {"not a number", 300.0f, true, 16, mpeg::kStereo}, {"silence", 0.0f, false, 8, mpeg::kSingle},
    };
    constexpr int kSlots = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> block(64 * kSlots);
        uint32_t seed = 12345;
        for (float& v : block) {
            seed = seed * 1103515245u + 12345u;
            v = c.scale * (float((seed >> 8) & 0xFFFF) / 32768.0f - 1.0f);
        }
        if (c.withNan) block[4] = std::numeric_limits<float>::quiet_NaN();
        const int channels = c.handling == mpeg::kStereo ? 2 : 1;
        // Three blocks in a row, so that the history wraps on both paths.
        auto run = [&](bool vectors) {
            mpeg::UseVectors(vectors);
            mpeg::SynthReset();
            mpeg::SynthSelect(c.bits, 0, c.handling);
            std::vector<uint8_t> out(size_t(3 * kSlots * 32 * channels * c.bits / 8));
            const size_t per = out.size() / 3;
            for (int b = 0; b < 3; ++b) mpeg::SynthSlots(block.data(), kSlots, out.data() + per * b);
            return out;
        };
        const auto scalar = run(false);
        const auto vector = run(true);
        size_t sounding = 0;
        EXPECT_LE(MaxStep(scalar, vector, c.bits, &sounding), 1);
        if (c.scale == 0.0f) {
            for (size_t i = 0; i < vector.size(); ++i) ASSERT_EQ(vector[i], 128) << i;
            EXPECT_EQ(scalar, vector);
        }
        if (c.withNan) {
            // The left channel's first step takes it in, and the 16 steps that window it give
            // silence there (but for output 16, which reads from that step only the matrixed
            // value that is always 0); the right channel sounds.
            for (int f = 0; f < 16 * 32; ++f) {
                if (f % 32 == 16) continue;
                ASSERT_EQ(vector[4 * f] | vector[4 * f + 1], 0) << f;
                ASSERT_EQ(scalar[4 * f] | scalar[4 * f + 1], 0) << f;
            }
            EXPECT_GT(sounding, vector.size() / 8);
        }
        if (c.scale >= 3.0e5f) {
            int16_t lo = 0, hi = 0;
            for (size_t i = 0; i + 1 < vector.size(); i += 2) {
                const int16_t s = int16_t(vector[i] | (vector[i + 1] << 8));
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
            EXPECT_EQ(lo, -32768);
            EXPECT_EQ(hi, 32767);
        }
    }
}

}  // namespace
