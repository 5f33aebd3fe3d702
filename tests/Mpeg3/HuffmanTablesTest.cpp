// Every code of every Huffman table, carried by hand-built frames, decodes as the reference
// decoder decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Layer3Frames.h"
#include "Layer3Reference.h"
#include "Sound/MpegInternal.h"

namespace {

using namespace l3test;

// Frames of one channel whose first granule carries one pair of the table, the second none.
std::vector<uint8_t> PairFrames(int select, std::vector<std::pair<int, int>>* pairs) {
    const int xsize = mpeg::l3::kHuffCodes[select].xsize;
    const int linbits = mpeg::l3::kLinbits[select];
    std::vector<uint8_t> stream;
    for (int x = 0; x < xsize; ++x)
        for (int y = 0; y < xsize; ++y) {
            LongGranule gr[2][2];
            const int ex = (x == 15 && linbits) ? 15 + (1 << linbits) / 2 : x;
            const int ey = (y == 15 && linbits) ? 15 + (1 << linbits) / 3 : y;
            gr[0][0].tables[0] = select;
            gr[0][0].lines = {ex, -ey, 0, 0};
            gr[0][0].bigPairs = 1;
            // A gain that puts the larger value near 4000 at the output.
            const double m = std::pow(double(std::max({ex, ey, 1})), 4.0 / 3.0);
            gr[0][0].globalGain = int(210 + 4 * std::log2(4000.0 / (32768.0 * m)));
            gr[1][0].lines = {};
            auto f = BuildFrame(gr, 1, 0);
            stream.insert(stream.end(), f.begin(), f.end());
            pairs->push_back({x, y});
        }
    return stream;
}

TEST(Layer3Huffman, EveryCodeDecodesAsTheReferenceDoes) {
    mpegInit();
    EXPECT_LE(mpeg::Layer3HuffEntries(), 8192);  // the decoding tables fit their pool
    const int tables[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 19, 23, 24, 27, 31};
    for (int select : tables) {
        std::vector<std::pair<int, int>> pairs;
        auto stream = PairFrames(select, &pairs);
        auto got = CoreDecode(stream);
        auto ref = ReferenceDecode(stream);
        ASSERT_EQ(got.size(), ref.size()) << "table " << select;
        std::string bad;
        const size_t perFrame = 1152;
        for (size_t fr = 0; fr < pairs.size(); ++fr) {
            std::vector<int16_t> a(got.begin() + long(fr * perFrame), got.begin() + long((fr + 1) * perFrame));
            std::vector<int16_t> b(ref.begin() + long(fr * perFrame), ref.begin() + long((fr + 1) * perFrame));
            if (MaxDiff(a, b) > 3) {
                bad += " (" + std::to_string(pairs[fr].first) + "," + std::to_string(pairs[fr].second) + ")";
                if (bad.size() > 200) break;
            }
        }
        EXPECT_TRUE(bad.empty()) << "table " << select << ":" << bad;
    }
}

}  // namespace
