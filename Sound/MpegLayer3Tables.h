// Constant tables of Layer III: Huffman code tables, scale-factor bands, pretab and the
// scale-factor partitions of the lower sampling frequencies.
#pragma once

#include <cstdint>

namespace mpeg::l3 {

// One big-values code table: xsize x xsize symbols in (x, y) order, x major.
struct HuffCodes {
    int xsize;             // 0: the table codes no values
    const uint16_t* codes;
    const uint8_t* lengths;
};

// Code table of each table_select 0..31 (tables 16..23 share table 16's codes, 24..31 table
// 24's) and the linbits of each.
extern const HuffCodes kHuffCodes[32];
extern const uint8_t kLinbits[32];

// Count-1 table A by vwxy (v the high bit): code and length. Table B is the inverted 4 bits.
extern const uint8_t kQuadCodes[16];
extern const uint8_t kQuadLengths[16];

// Scale-factor band boundaries by sampling table index (id * 3 + samplingIndex order below):
// 0..2 MPEG-1 44.1, 48, 32 kHz; 3..5 lower sampling frequencies 22.05, 24, 16 kHz.
extern const int16_t kLongBands[6][23];
extern const int16_t kShortBands[6][14];

extern const uint8_t kPretab[22];

// Scale-factor counts of the partitions of the lower sampling frequencies: [table][block
// kind: long, short, mixed][partition].
extern const uint8_t kLsfPartitions[6][3][4];

// MPEG-1 slen1 and slen2 by scalefac_compress.
extern const uint8_t kSlen[2][16];

}  // namespace mpeg::l3
