// Layer III streams encoded at test time, decoded by the core and compared with a reference
// decoding of the same frames.
#include <gtest/gtest.h>

#include "Layer3Reference.h"

namespace {

using namespace l3test;

struct Case {
    const char* encoder;
    int rate, channels, kbps;
};

class Layer3Stream : public ::testing::TestWithParam<Case> {};

TEST_P(Layer3Stream, MatchesTheReferenceDecoding) {
    const Case& c = GetParam();
    mpegInit();
    // One second of signal: the frame count equals the sample rate, so each case covers many
    // encoded frames and several tone bursts.
    const int frames = c.rate;
    auto src = Signal(c.rate, c.channels, frames);
    auto mp = mpegtest::Encode(c.encoder, src, c.rate, c.channels, c.kbps);
    // The MP3 encoders are optional in an FFmpeg build, so an empty result skips the case rather
    // than failing it.
    if (mp.empty()) GTEST_SKIP() << c.encoder << " is not available";
    MpegFrameFormat f{};
    auto got = CoreDecode(mp, &f);
    int refCh = 0;
    auto ref = ReferenceDecode(mp, &refCh);
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(f.channels, refCh);
    // MaxDiff looks only at the common length, so a stream that came out short could pass it; the
    // sizes need a check of their own.
    EXPECT_EQ(got.size(), ref.size());
    size_t where = 0;
    const int diff = MaxDiff(got, ref, &where);
    // `where` counts interleaved samples. With 4608 output bytes a frame holds 2304 of them, so
    // sample 5000 is reported in frame 2.
    EXPECT_LE(diff, 4) << "at sample " << where << " of " << got.size() << " (frame " << where / (f.outputBytes / 2) << ")";
}

INSTANTIATE_TEST_SUITE_P(Encoders, Layer3Stream,
                         ::testing::Values(Case{"libmp3lame", 44100, 2, 128}, Case{"libmp3lame", 44100, 1, 64},
                                           Case{"libmp3lame", 48000, 2, 320}, Case{"libmp3lame", 32000, 2, 96},
                                           Case{"libmp3lame", 22050, 2, 64}, Case{"libmp3lame", 24000, 1, 32},
                                           Case{"libmp3lame", 16000, 2, 24}, Case{"libshine", 44100, 2, 128},
                                           Case{"libshine", 32000, 1, 64}));

}  // namespace
