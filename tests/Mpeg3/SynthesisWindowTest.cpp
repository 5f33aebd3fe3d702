// The synthesis filter bank is the standard's: Layer II streams, which pass through no Layer
// III stage, decode as the reference decodes them.
#include <gtest/gtest.h>

#include "Layer3Reference.h"

namespace {

using namespace l3test;

struct Case {
    const char* encoder;
    int rate, channels, kbps;
};

class LayerTwoStream : public ::testing::TestWithParam<Case> {};

TEST_P(LayerTwoStream, MatchesTheReferenceDecoding) {
    const Case& c = GetParam();
    mpegInit();
    auto mp = mpegtest::Encode(c.encoder, mpegtest::Sweep(c.rate, c.channels, c.rate, 100, c.rate * 0.4, 12000), c.rate,
                               c.channels, c.kbps);
    if (mp.empty()) GTEST_SKIP() << c.encoder << " is not available";
    auto got = CoreDecode(mp);
    auto ref = ReferenceDecode(mp, nullptr, "mp2float");
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(got.size(), ref.size());
    EXPECT_LE(MaxDiff(got, ref), 2);
}

INSTANTIATE_TEST_SUITE_P(Encoders, LayerTwoStream,
                         ::testing::Values(Case{"mp2", 48000, 2, 192}, Case{"mp2", 32000, 1, 96},
                                           Case{"libtwolame", 24000, 2, 160}));

}  // namespace
