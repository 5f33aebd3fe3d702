// The decoder core's bit reader at the edge of its bytes: zero bits past the end, exact counts
// of what was read, and a position that never leaves the bytes it was given.
#include <gtest/gtest.h>

#include <cstdint>

#include "Sound/MpegInternal.h"

namespace {

TEST(MpegBitReader, PastItsBytesItReadsZerosCountsExactlyAndStaysOnThem) {
    const uint8_t bytes[6] = {0xA5, 0xFF, 0x00, 0x12, 0x34, 0x56};
    struct Case {
        uint64_t skip;  // bits skipped after the first 4-bit read
        uint64_t consumed;
        bool overrun;
    };
    const Case cases[] = {
        {0, 4, false},
        {12, 16, false},
        {40, 44, true},         // the last load went past the six bytes
        {1000, 1004, true},     // far past: served as zeros, counted, not pointed at
        {uint64_t(1) << 40, (uint64_t(1) << 40) + 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        mpeg::BitReader br;
        br.Start(bytes, bytes + sizeof bytes);
        EXPECT_EQ(br.Read(4), 0xAu);
        br.Skip(c.skip);
        EXPECT_EQ(br.Consumed(), c.consumed);
        EXPECT_EQ(br.Overrun(), c.overrun);
        EXPECT_GE(br.next, bytes);
        EXPECT_LE(br.next, bytes + sizeof bytes);
        if (c.skip >= 1000) {
            EXPECT_EQ(br.Read(16), 0u);
        }
    }
}

TEST(MpegBitReader, AnEndSetInsideTheBytesIsAnOverrunOnceLoadedPast) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mpeg::BitReader br;
    br.Start(bytes, bytes + 2);  // two bytes loadable, the rest served as zeros
    br.SetEnd(bytes + 6);
    EXPECT_EQ(br.Read(16), 0x0102u);
    EXPECT_FALSE(br.Overrun());  // two loaded, two zeros: four bytes in all
    br.Skip(16);
    br.Read(8);  // loads past the sixth byte
    EXPECT_TRUE(br.Overrun());
    EXPECT_EQ(br.Consumed(), 40u);
    EXPECT_EQ(br.next, bytes + 2);
}

}  // namespace
