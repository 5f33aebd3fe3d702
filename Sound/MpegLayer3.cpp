// Layer III frame decoding: side information, the bit reservoir, scale factors, Huffman
// decoding, requantisation, stereo processing, reordering, alias reduction, the hybrid filter
// bank and the hand-over to the polyphase synthesis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sound/MpegInternal.h"
#include "Sound/MpegLayer3Tables.h"
#include "Sound/MpegVector.h"

namespace mpeg {

namespace {

using namespace l3;

constexpr double kPi = 3.14159265358979323846;

// Main data gathered from successive frames. Bit positions computed from damaged side
// information may point past the gathered bytes (at most a frame's worth of part2_3_length
// bits); the slack keeps every such pointer inside the array, and the reader's hard end at
// the fill makes everything past the gathered data read as zero bits.
constexpr int kMainBytes = 8192;
// Up to four lengths of at most 4095 bits can be added to a start position, a little under 2048
// bytes, so half of the slack covers them.
constexpr int kMainSlack = 4096;
// At or below this fill at least 8192 - 6692 = 1500 bytes are free for the next frame's main data
// without moving anything.
constexpr int kMoveAbove = 6692;

// One channel's side information for one granule. ReadGranuleInfo fills it; ReadScaleFactorsLsf
// may still change preflag, so the scale factors have to be read before Requantize runs.
struct GranuleInfo {
    // Bits of scale factors and Huffman data together. The next channel's data starts this far on,
    // however many bits the decoding really took.
    int part23;
    // Counted in pairs of lines.
    int bigValues;
    int globalGain;  // lowered by the gain adjustment and for M/S
    int sfCompress;
    int windowSwitching;
    int blockType;   // 0 long, 1 start, 2 short, 3 stop
    int mixed;
    int tableSelect[3];
    int subblockGain[3];
    // Numbers of scale factor bands in the first two regions, each less one.
    int region0, region1;
    int preflag;
    int sfScale;
    int count1Table;
};

// Indexed by granule, then channel. A frame of the lower sampling frequencies has one granule and
// uses gr[0] alone, whichever overlap half it works on.
struct SideInfo {
    int mainDataBegin;
    int scfsi[2];
    GranuleInfo gr[2][2];
};

struct Layer3 {
    // Per stream.
    int channels;         // of the stream: 1 or 2
    int mixedLongBands;   // 8 or 6
    // Counts of lines: how far Huffman decoding goes, and where the values of long and short
    // blocks are cut off afterwards.
    int decodeLimit, longLimit, shortLimit;
    int decodeSubbands;
    int gainAdjust;
    uint8_t silence;
    Handling handling;
    bool vectors;         // the IMDCT on the vector path
    bool bySubband;       // the synthesis takes the slots by subband
    int outChannels;
    int granuleBytes;     // PCM bytes of one granule
    int longBands[23];
    int shortBands[14];

    // Carried from frame to frame.
    uint8_t main[kMainBytes + kMainSlack];
    // Valid bytes at the start of `main`; new main data is appended here.
    int fill;
    // Holds a granule's spectrum until Hybrid has run and from then on the second half of its
    // transform, which the next granule adds in. The two granule indices take turns, so one half
    // is read while the other is written.
    float lines[2][2][576];   // [channel][granule index]
    int overlap[2][2];        // lines of nonzero overlap left in lines[ch][gi], whole subbands
    int sfLong[2][2][22];     // [granule index][channel][band]
    int sfShort[2][2][13][3];
    // Kept because an intensity position is illegal when all bits of its width are set, which
    // cannot be told from the value alone.
    int slenLong[2][22];      // bits of each right-channel scale factor (lower frequencies)
    int slenShort[2][13];
    int intensityScale[2];

    // Per granule work.
    int16_t quant[2][576];
    // End of the lines that may be nonzero. Each stage that spreads values upwards has to raise
    // it, or the later stages would leave those lines out.
    int nonzero[2];
    int highLong[2];          // highest long band with a nonzero value, -1 none
    int highShort[2][3];      // per window, -1 none
    // The values of the granule's 18 time slots in 32 subbands: slot after slot, or subband
    // after subband for the vector synthesis (see At).
    float slots[18 * 32 + 4];
    // The second channel's slots when a mix has to be made after the filter bank.
    float slots2[18 * 32 + 4];
    SideInfo side;
};
Layer3 L;
int g_Toggle;  // granule index of the next lower-sampling-frequency frame; survives a new stream

// Huffman decoding: a root table of 8 bits per code table; longer codes go through a
// second-level table indexed by the bits after the root.
struct HuffEntry {
    uint16_t value;   // x << 4 | y, or the offset of a second-level table
    uint8_t len;      // bits the entry consumes; 0 for a link to a second-level table
    uint8_t subBits;  // index width of the linked table
};
constexpr int kRootBits = 8;
constexpr int kHuffPool = 8192;
HuffEntry g_Huff[kHuffPool];
int g_HuffUsed;
int g_HuffRoot[32];       // root offset by table_select, -1 for the tables without codes
HuffEntry g_Quad[64];     // count-1 table A by 6 peeked bits

// Computed tables.
// x |x|^(1/3) for every value that Huffman data can give: up to 15 plus 13 linbits in
// magnitude; x at g_Pow43[x + kPow43Max].
constexpr int kPow43Max = 15 + 8191;
float g_Pow43[2 * kPow43Max + 1];
float g_Gain[262];            // 32768 * 2^((g - 210) / 4) for g = -6..255
float g_SfMul[2][40];         // 2^(-0.5 (1 + scalefac_scale) v)
float g_SubblockMul[8];       // 2^(-2 gain)
float g_Win[4][36];           // long windows of block types 0..3 (2 unused)
float g_WinShort[12];
float g_Imdct36[18][18];      // outputs 0..8 and 18..26 of the 36-point transform
#if SP_MPEG_VECTORS
alignas(16) float g_Imdct36ByInput[18][20];  // the same by input, outputs padded to 20
alignas(16) float g_Imdct12ByInput[6][8];
#endif
float g_Imdct12[6][6];        // outputs 0..2 and 6..8 of the 12-point transform
float g_AliasCs[8], g_AliasCa[8];
float g_IsRatio[2][7][2];     // MPEG-1 [with M/S][position][left, right]
float g_IsLsf[2][2][32][2];   // lower frequencies [with M/S][intensity scale][position][l, r]

// Works in three passes: short codes go into the root table while the longest remainder behind
// each 8-bit prefix is noted, then the second-level tables are allocated, then the long codes are
// filled in.
void BuildHuffTable(int select) {
    const HuffCodes& h = kHuffCodes[select];
    const int n = h.xsize * h.xsize;
    const int root = g_HuffUsed;
    g_HuffUsed += 1 << kRootBits;
    int extra[1 << kRootBits] = {};
    for (int i = 0; i < n; ++i) {
        const int len = h.lengths[i];
        const uint16_t sym = uint16_t(((i / h.xsize) << 4) | (i % h.xsize));
        if (len <= kRootBits) {
            // A short code is repeated for every setting of the bits behind it: the 3-bit code 101
            // fills the 32 root entries 160 to 191.
            const int first = h.codes[i] << (kRootBits - len);
            for (int k = 0; k < (1 << (kRootBits - len)); ++k) g_Huff[root + first + k] = {sym, uint8_t(len), 0};
        } else {
            const int prefix = h.codes[i] >> (len - kRootBits);
            extra[prefix] = std::max(extra[prefix], len - kRootBits);
        }
    }
    for (int p = 0; p < (1 << kRootBits); ++p) {
        if (!extra[p]) continue;
        // The length 0 marks a link, by which DecodePair knows that it needs a second lookup.
        g_Huff[root + p] = {uint16_t(g_HuffUsed), 0, uint8_t(extra[p])};
        g_HuffUsed += 1 << extra[p];
    }
    for (int i = 0; i < n; ++i) {
        const int len = h.lengths[i];
        if (len <= kRootBits) continue;
        const uint16_t sym = uint16_t(((i / h.xsize) << 4) | (i % h.xsize));
        const HuffEntry link = g_Huff[root + (h.codes[i] >> (len - kRootBits))];
        const int rem = len - kRootBits;
        const int low = h.codes[i] & ((1 << rem) - 1);
        // Shorter remainders are repeated like short codes in the root: 2 bits left in a table of
        // 5 index bits fill 8 entries.
        const int first = low << (link.subBits - rem);
        for (int k = 0; k < (1 << (link.subBits - rem)); ++k) g_Huff[link.value + first + k] = {sym, uint8_t(rem), 0};
    }
}

// x |x|^(1/3): the sign of x times |x|^(4/3).
inline double Pow43Exact(int v) {
    const double a = std::fabs(double(v));
    // The cube root times the value gives the 4/3 power: 8 becomes 8 x 2 = 16.
    return (v < 0 ? -a : a) * std::cbrt(a);
}
inline float Pow43(int v) {
    if (v >= -kPow43Max && v <= kPow43Max) return g_Pow43[v + kPow43Max];
    return float(Pow43Exact(v));
}

// ---------------------------------------------------------------------------------------
// Side information

void ReadGranuleInfo(GranuleInfo& s, bool lsf, bool ms) {
    BitReader& br = g.br;
    s.part23 = int(br.Read(12));
    s.bigValues = int(br.Read(9));
    // Gain counts in quarter powers of two, so 2 less is a factor of 1/sqrt(2). This is the
    // scaling M/S needs, and it lets MsLine get by with a plain sum and difference.
    s.globalGain = int(br.Read(8)) + L.gainAdjust - (ms ? 2 : 0);
    s.sfCompress = int(br.Read(lsf ? 9 : 4));
    s.windowSwitching = int(br.Bit());
    if (s.windowSwitching) {
        s.blockType = int(br.Read(2));
        s.mixed = int(br.Bit());
        s.tableSelect[0] = int(br.Read(5));
        s.tableSelect[1] = int(br.Read(5));
        // A window-switched granule sends two table numbers, not three.
        s.tableSelect[2] = 0;
        for (int& sg : s.subblockGain) sg = int(br.Read(3));
        if (lsf && s.blockType == 2) {
            // Regions end at long bands region0 + 1 and region0 + region1 + 2: band 6 here and
            // band 8 in the other case. The second region then reaches band 22 in both, leaving
            // nothing for a third.
            s.region0 = 5;
            s.region1 = 15;
        } else {
            s.region0 = 7;
            s.region1 = 13;
        }
        // Block type 0 cannot be signalled with window switching; such a granule is
        // decoded as a long block. Only short blocks can be mixed.
        if (s.blockType != 2) s.mixed = 0;
    } else {
        s.blockType = 0;
        s.mixed = 0;
        for (int& t : s.tableSelect) t = int(br.Read(5));
        for (int& sg : s.subblockGain) sg = 0;
        s.region0 = int(br.Read(4));
        s.region1 = int(br.Read(3));
    }
    // The lower frequencies send no such bit; ReadScaleFactorsLsf derives the flag from the scale
    // factor compression value.
    s.preflag = lsf ? 0 : int(br.Bit());
    s.sfScale = int(br.Bit());
    s.count1Table = int(br.Bit());
}

// ---------------------------------------------------------------------------------------
// Scale factors

void ReadScaleFactorsMpeg1(int gi, int ch, const GranuleInfo& s) {
    BitReader& br = g.br;
    int* sfl = L.sfLong[gi][ch];
    int (*sfs)[3] = L.sfShort[gi][ch];
    const int slen1 = kSlen[0][s.sfCompress & 15];
    const int slen2 = kSlen[1][s.sfCompress & 15];
    if (s.blockType == 2) {
        int first = 0;
        // A mixed block sends 8 long bands and goes on with short band 3, as the long bands take
        // the place of the first three short ones.
        if (s.mixed) {
            for (int b = 0; b < 8; ++b) sfl[b] = int(br.Read(slen1));
            first = 3;
        }
        for (int b = first; b < 12; ++b)
            for (int w = 0; w < 3; ++w) sfs[b][w] = int(br.Read(b < 6 ? slen1 : slen2));
        // The last band has no factor in the stream, but Requantize looks it up like the others.
        for (int w = 0; w < 3; ++w) sfs[12][w] = 0;
    } else {
        static const int kGroups[5] = {0, 6, 11, 16, 21};
        for (int k = 0; k < 4; ++k) {
            // The second granule can take over a group of bands from the first, with the highest
            // selector bit for the first group: 1000 in binary reuses bands 0 to 5 and reads the
            // rest. Granule 0 must therefore be decoded first.
            const bool reuse = gi == 1 && ((L.side.scfsi[ch] >> (3 - k)) & 1);
            for (int b = kGroups[k]; b < kGroups[k + 1]; ++b)
                sfl[b] = reuse ? L.sfLong[0][ch][b] : int(br.Read(k < 2 ? slen1 : slen2));
        }
        sfl[21] = 0;
    }
}

void ReadScaleFactorsLsf(int gi, int ch, GranuleInfo& s, bool intensity) {
    BitReader& br = g.br;
    int* sfl = L.sfLong[gi][ch];
    int (*sfs)[3] = L.sfShort[gi][ch];
    int slen[4] = {0, 0, 0, 0};
    int table;
    int sfc = s.sfCompress;
    if (intensity && ch == 1) {
        // For the right channel under intensity stereo the lowest bit picks the ratio table and
        // the rest gives the widths: 300 is scale 0 and 150, which yields widths of 4, 1 and 0
        // bits.
        L.intensityScale[gi] = sfc & 1;
        sfc >>= 1;
        if (sfc < 180) {
            slen[0] = sfc / 36;
            slen[1] = (sfc % 36) / 6;
            slen[2] = (sfc % 36) % 6;
            table = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc % 64) >> 4;
            slen[1] = (sfc % 16) >> 2;
            slen[2] = sfc % 4;
            table = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            table = 5;
        }
        s.preflag = 0;
    } else {
        // Four widths are packed into one number: 217 is 13 x 16 + 9, where 13 gives 2 and 3 and 9
        // gives 2 and 1.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc % 16) >> 2;
            slen[3] = sfc % 4;
            table = 0;
            s.preflag = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc % 4;
            table = 1;
            s.preflag = 0;
        } else {
            sfc -= 500;  // at most 11
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            table = 2;
            s.preflag = 1;
        }
    }
    const int kind = s.blockType == 2 ? (s.mixed ? 2 : 1) : 0;
    const uint8_t* counts = kLsfPartitions[table][kind];
    // Bands that the partitions do not reach keep value 0 and width 0. Stereo treats a width of 0
    // as an illegal position, so old widths must not remain.
    for (int b = 0; b < 22; ++b) sfl[b] = 0, L.slenLong[gi][b] = 0;
    for (int b = 0; b < 13; ++b) {
        for (int w = 0; w < 3; ++w) sfs[b][w] = 0;
        L.slenShort[gi][b] = 0;
    }
    // The values follow one another partition by partition: long bands in order; short
    // bands window by window; a mixed block's first six values are its long bands, then
    // short bands from band 3.
    int k = 0;
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < counts[p]; ++i, ++k) {
            const int v = int(br.Read(slen[p]));
            if (kind == 0) {
                sfl[k] = v;
                L.slenLong[gi][k] = slen[p];
            } else {
                // Value 7 of a short block is band 2, window 1; in a mixed block value 6 is band
                // 3, window 0.
                int band = k / 3, w = k % 3;
                if (kind == 2) {
                    if (k < 6) {
                        sfl[k] = v;
                        L.slenLong[gi][k] = slen[p];
                        continue;
                    }
                    band = 3 + (k - 6) / 3;
                    w = (k - 6) % 3;
                }
                sfs[band][w] = v;
                L.slenShort[gi][band] = slen[p];
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Huffman decoding of one channel's lines

inline int DecodePair(const HuffEntry* root, int& y) {
    // Looks up 8 bits without consuming them and then takes only the code's true length. Behind a
    // link the 8 root bits are consumed first, and the second entry's length counts just the
    // remainder.
    BitReader& br = g.br;
    const HuffEntry* e = &root[br.Peek(kRootBits)];
    if (e->len == 0) {
        br.Read(kRootBits);
        e = &g_Huff[e->value + br.Peek(e->subBits)];
    }
    br.Read(e->len);
    y = e->value & 15;
    return e->value >> 4;
}

// Decodes the scale factors and quantised lines of one channel's granule.
void DecodeLines(int gi, int ch, GranuleInfo& s, uint64_t startBit, bool lsf, bool intensity) {
    BitReader& br = g.br;
    int16_t* q = L.quant[ch];
    std::memset(q, 0, sizeof L.quant[ch]);
    // The reader starts at a byte, so the bits of that byte which belong to the previous channel
    // are read and dropped next. Its hard end is the gathered data, not the size of the array.
    br.Start(L.main + startBit / 8, L.main + L.fill);
    br.Read(int(startBit % 8));
    // Adding 39 before the division rounds the end up to a byte and allows 4 bytes more. The
    // reader holds up to 32 bits in advance, so a channel that stops exactly at its end is not
    // taken for an overrun.
    br.SetEnd(L.main + (startBit + uint64_t(s.part23) + 39) / 8);
    // The reader counts from its starting byte, so this already includes the bits dropped above.
    const uint64_t endBit = br.Consumed() + uint64_t(s.part23);

    if (lsf) ReadScaleFactorsLsf(gi, ch, s, intensity);
    else ReadScaleFactorsMpeg1(gi, ch, s);

    const int limit = L.decodeLimit;
    // The 9-bit count can name 1022 lines, more than a granule has, so it is cut to the decoding
    // limit.
    const int bigEnd = std::min(2 * s.bigValues, limit);
    // Turns band counts into line numbers. The index stops at 22, the last boundary in the table,
    // since 15 + 7 + 2 would be 24.
    const int r1 = std::min<int>(L.longBands[std::min(s.region0 + 1, 22)], bigEnd);
    const int r2 = std::min<int>(L.longBands[std::min(s.region0 + s.region1 + 2, 22)], bigEnd);
    const int ends[3] = {r1, std::max(r1, r2), bigEnd};
    int i = 0;
    for (int r = 0; r < 3; ++r) {
        const int end = std::max(ends[r], i);
        const int select = s.tableSelect[r] & 31;
        if (g_HuffRoot[select] < 0) {  // tables 0, 4 and 14: zeros, no bits
            i = end;
            continue;
        }
        const HuffEntry* root = &g_Huff[g_HuffRoot[select]];
        const int linbits = kLinbits[select];
        for (; i < end; i += 2) {
            if (br.Overrun()) break;
            int y;
            int x = DecodePair(root, y);
            // Extra bits follow only the value 15 in a table that has them. The order is fixed:
            // extra bits of x, sign of x, extra bits of y, sign of y, with no sign bit for a zero.
            if (x == 15 && linbits) x += int(br.Read(linbits));
            if (x && br.Bit()) x = -x;
            if (y == 15 && linbits) y += int(br.Read(linbits));
            if (y && br.Bit()) y = -y;
            q[i] = int16_t(x);
            q[i + 1] = int16_t(y);
        }
        if (i < end) break;  // overran
    }

    int nz = bigEnd;
    i = bigEnd;
    while (i + 4 <= limit && !br.Overrun()) {
        const uint64_t at = br.Consumed();
        // The second table has fixed codes of 4 bits and needs all four to be left. The first has
        // shorter codes, so it may start with fewer and is checked after decoding.
        if (at >= endBit || (s.count1Table && endBit - at < 4)) break;
        int v;
        if (s.count1Table) {
            // The fixed code is the inverted pattern of nonzero lines: 1111 stands for four zeros,
            // and 0111 for a nonzero first line alone.
            v = int(br.Read(4)) ^ 15;
        } else {
            const HuffEntry& e = g_Quad[br.Peek(6)];
            br.Read(e.len);
            v = e.value;
        }
        int vals[4];
        for (int k = 0; k < 4; ++k) {
            int a = (v >> (3 - k)) & 1;
            if (a && br.Bit()) a = -a;
            vals[k] = a;
        }
        if (br.Consumed() > endBit) break;  // ran past part2_3_length: discarded
        for (int k = 0; k < 4; ++k) q[i + k] = int16_t(vals[k]);
        // Raised only for groups with a value in them, and in steps of two lines, so trailing
        // zeros cost the later stages nothing.
        if (vals[2] || vals[3]) nz = i + 4;
        else if (vals[0] || vals[1]) nz = i + 2;
        i += 4;
    }

    const int blockLimit = s.blockType == 2 ? L.shortLimit : L.longLimit;
    // Decoding may go up to 8 lines past the block's own limit; what it found there is dropped
    // here and cleared by the next loop.
    if (nz > blockLimit) nz = blockLimit;
    for (int k = nz; k < 576; ++k) q[k] = 0;
    // After an overrun none of the values can be relied on, so the channel is silent for this
    // granule rather than noisy. The position of the next channel does not depend on it.
    if (br.Overrun()) {
        std::memset(q, 0, sizeof L.quant[ch]);
        nz = 0;
    }
    L.nonzero[ch] = nz;
}

// ---------------------------------------------------------------------------------------
// Requantisation and reordering

void Requantize(int gi, int ch, const GranuleInfo& s) {
    const int16_t* q = L.quant[ch];
    float* xr = L.lines[ch][gi];
    int nz = L.nonzero[ch];
    // Long blocks write every line below nz (zeros included); short blocks only some.
    if (s.blockType == 2) std::memset(xr, 0, sizeof L.lines[ch][gi]);
    else std::fill(xr + std::clamp(nz, 0, 576), xr + 576, 0.0f);
    // The lowest gain is 0 - 4 - 2 = -6, from a mix adjustment together with M/S, and the table
    // starts there. A gain of 210 gives 32768.
    const float gain = g_Gain[std::clamp(s.globalGain, -6, 255) + 6];
    const float* mul = g_SfMul[s.sfScale & 1];
    const int* sfl = L.sfLong[gi][ch];
    L.highLong[ch] = -1;
    for (int& h : L.highShort[ch]) h = -1;

    int longEnd = 576;  // lines coded as long bands
    int firstShort = 0;
    if (s.blockType == 2) {
        longEnd = s.mixed ? L.longBands[L.mixedLongBands] : 0;
        firstShort = s.mixed ? 3 : 0;
    }
    for (int b = 0; b < 22 && L.longBands[b] < std::min(nz, longEnd); ++b) {
        const int v = sfl[b] + (s.preflag ? kPretab[b] : 0);
        // Adds the factor and the pre-emphasis before the lookup: with scale bit 0 a sum of 2
        // halves the line, with scale bit 1 it quarters it. The limit of 39 is the last table
        // index.
        const float f = gain * mul[std::min(v, 39)];
        const int end = std::min({L.longBands[b + 1], nz, longEnd});
        int any = 0;
        for (int k = L.longBands[b]; k < end; ++k) {
            xr[k] = Pow43(q[k]) * f;  // 0 stays 0
            any |= q[k];
        }
        // Stereo starts intensity processing above this band, so bands holding nothing but zeros
        // must not raise it.
        if (any) L.highLong[ch] = b;
    }
    if (s.blockType != 2) return;

    const int (*sfs)[3] = L.sfShort[gi][ch];
    int reorderedEnd = nz;
    for (int b = firstShort; b < 13 && 3 * L.shortBands[b] < nz; ++b) {
        const int start = L.shortBands[b];
        const int width = L.shortBands[b + 1] - start;
        // Interleaving spreads a partly filled band over its whole width, so the end of the
        // nonzero lines moves to the band's end.
        reorderedEnd = 3 * L.shortBands[b + 1];
        for (int w = 0; w < 3; ++w) {
            const float f = gain * g_SubblockMul[s.subblockGain[w] & 7] * mul[std::min(sfs[b][w], 39)];
            const int src = 3 * start + w * width;
            int any = 0;
            for (int k = 0; k < width && src + k < nz; ++k) {
                const int v = q[src + k];
                xr[3 * (start + k) + w] = Pow43(v) * f;
                any |= v;
            }
            if (any) L.highShort[ch][w] = b;
        }
    }
    L.nonzero[ch] = std::max(nz, reorderedEnd);
}

// ---------------------------------------------------------------------------------------
// Stereo processing

inline void MsLine(float* l, float* r, int k) {
    // Both inputs are copied first because both outputs overwrite them.
    const float m = l[k], s = r[k];
    l[k] = m + s;
    r[k] = m - s;
}

// Intensity stereo of one run of lines with one position; `at(k)` gives the k-th line.
template <typename At>
void IntensityRun(float* l, float* r, int count, At at, bool illegal, const float* ratio, bool ms) {
    for (int k = 0; k < count; ++k) {
        const int i = at(k);
        // An illegal position means that the lines are not intensity coded. With M/S on, the right
        // spectrum is empty here, so both channels get the middle signal; otherwise the right one
        // stays silent.
        if (illegal) {
            r[i] = ms ? l[i] : 0.0f;
        } else {
            const float x = l[i];
            l[i] = x * ratio[0];
            r[i] = x * ratio[1];
        }
    }
}

// Needs both channels requantised, since the intensity region starts above the right channel's
// highest nonzero band. Below it M/S applies if it is on; above it the right lines are made from
// the left ones.
void Stereo(int gi, bool lsf, int modeExtension) {
    const bool ms = modeExtension & 2;
    const bool is = modeExtension & 1;
    float* l = L.lines[0][gi];
    float* r = L.lines[1][gi];
    const int maxNz = std::max(L.nonzero[0], L.nonzero[1]);
    int msEnd = maxNz;  // M/S below this line (contiguous cases)
    const GranuleInfo& sr = lsf ? L.side.gr[0][1] : L.side.gr[gi][1];
    const int scale = L.intensityScale[gi];

    auto ratioFor = [&](int pos, int slen, bool& illegal) -> const float* {
        if (lsf) {
            // The highest value of the width is the illegal one: 3 bits allow 0 to 6, and 7 is
            // illegal.
            illegal = pos >= (1 << slen) - 1;
            return g_IsLsf[ms][scale][std::min(pos, 31)];
        }
        illegal = pos >= 7;
        return g_IsRatio[ms][std::min(pos, 6)];
    };

    if (is) {
        if (sr.blockType != 2) {
            // With an empty right channel highLong is -1 and the region still starts at band 1, so
            // band 0 is left to M/S.
            const int start = std::max(L.highLong[1], 0) + 1;
            for (int b = start; b <= 20; ++b) {
                bool illegal;
                const float* ratio = ratioFor(L.sfLong[gi][1][b], L.slenLong[gi][b], illegal);
                const int from = L.longBands[b];
                const int count = L.longBands[b + 1] - from;
                IntensityRun(l, r, count, [from](int k) { return from + k; }, illegal, ratio, ms);
            }
            // Lines rebuilt from a position must not go through M/S again, so it stops where the
            // intensity region starts.
            msEnd = std::min(maxNz, L.longBands[std::min(start, 22)]);
        } else {
            const int first = sr.mixed ? 3 : 0;
            if (!lsf) {
                int high = first;
                // The three windows share one start here, above the highest nonzero band of any of
                // them.
                for (int w = 0; w < 3; ++w) high = std::max(high, L.highShort[1][w]);
                const int start = high + 1;
                for (int b = start; b <= 11; ++b) {
                    const int from = L.shortBands[b];
                    const int count = L.shortBands[b + 1] - from;
                    for (int w = 0; w < 3; ++w) {
                        bool illegal;
                        const float* ratio = ratioFor(L.sfShort[gi][1][b][w], 0, illegal);
                        IntensityRun(l, r, count, [from, w](int k) { return 3 * (from + k) + w; }, illegal, ratio, ms);
                    }
                }
                msEnd = std::min(maxNz, 3 * int(L.shortBands[std::min(start, 13)]));
            } else {
                // Each window on its own: M/S below its start, intensity from there up to
                // the left channel's highest nonzero band of the window.
                if (ms) {
                    // The long bands of a mixed block lie below all three window regions and get
                    // M/S here.
                    const int longEnd = sr.mixed ? L.longBands[L.mixedLongBands] : 0;
                    for (int k = 0; k < std::min(longEnd, maxNz); ++k) MsLine(l, r, k);
                }
                for (int w = 0; w < 3; ++w) {
                    const int start = std::max(L.highShort[1][w], first) + 1;
                    if (ms) {
                        for (int b = first; b < start && b < 13; ++b)
                            for (int f = L.shortBands[b]; f < L.shortBands[b + 1]; ++f) {
                                if (3 * f + w >= maxNz) break;
                                MsLine(l, r, 3 * f + w);
                            }
                    }
                    const int last = std::min(L.highShort[0][w], 11);
                    for (int b = start; b <= last; ++b) {
                        bool illegal;
                        const float* ratio = ratioFor(L.sfShort[gi][1][b][w], L.slenShort[gi][b], illegal);
                        const int from = L.shortBands[b];
                        const int count = L.shortBands[b + 1] - from;
                        IntensityRun(l, r, count, [from, w](int k) { return 3 * (from + k) + w; }, illegal, ratio, ms);
                    }
                }
                msEnd = 0;  // done above
            }
        }
    }
    if (ms)
        for (int k = 0; k < msEnd; ++k) MsLine(l, r, k);
    if (ms || is) {
        // Intensity stereo fills the right channel as far as the left one reaches.
        L.nonzero[0] = L.nonzero[1] = maxNz;
    }
}

// ---------------------------------------------------------------------------------------
// Alias reduction and the hybrid filter bank

void AliasReduce(int gi, int ch, const GranuleInfo& s) {
    if (s.blockType == 2 && !s.mixed) return;
    float* xr = L.lines[ch][gi];
    int n = std::min((L.nonzero[ch] + 7) / 18, 31);
    // In a mixed block just the two lowest subbands are long, which leaves the one boundary
    // between them.
    if (s.mixed) n = std::min(n, 1);
    for (int b = 1; b <= n; ++b) {
        for (int i = 0; i < 8; ++i) {
            float& lo = xr[18 * b - 1 - i];
            float& hi = xr[18 * b + i];
            const float a = lo, c = hi;
            lo = a * g_AliasCs[i] - c * g_AliasCa[i];
            hi = c * g_AliasCs[i] + a * g_AliasCa[i];
        }
    }
    // The butterflies carry values up to 8 lines above the last boundary, and Hybrid must see
    // them.
    if (n > 0 && L.nonzero[ch] < 18 * n + 8) L.nonzero[ch] = 18 * n + 8;
}

// 36 windowed outputs of one long subband.
void ImdctLong(const float* in, const float* win, float* z) {
    // The transform gives 18 independent values; two more make the array a whole number of
    // four-value vectors.
    alignas(16) float y[20];
#if SP_MPEG_VECTORS
    if (L.vectors) {
        // Four outputs at once, each summed over the inputs in the order of the scalar path,
        // so both give the same values.
        F4 acc[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 18; ++k) {
            const F4 x = in[k];
            for (int q = 0; q < 5; ++q) acc[q] = acc[q] + x * F4(_mm_load_ps(g_Imdct36ByInput[k] + 4 * q));
        }
        for (int q = 0; q < 5; ++q) _mm_store_ps(y + 4 * q, acc[q].v);
    } else
#endif
    {
        for (int o = 0; o < 18; ++o) {
            const float* c = g_Imdct36[o];
            float acc = 0;
            for (int k = 0; k < 18; ++k) acc += in[k] * c[k];
            y[o] = acc;
        }
    }
    // Outputs 0..8 give 17..9 negated; outputs 18..26 give 35..27.
    for (int i = 0; i < 9; ++i) {
        // The transform is symmetric, so 18 sums are enough for 36 outputs: output 17 is output 0
        // negated and output 35 equals output 18, each with its own window value.
        z[i] = y[i] * win[i];
        z[17 - i] = -y[i] * win[17 - i];
        z[18 + i] = y[9 + i] * win[18 + i];
        z[35 - i] = y[9 + i] * win[35 - i];
    }
}

// 36 outputs of one short-block subband: three overlapped 12-point windows.
void ImdctShort(const float* in, float* z) {
    // The windows overlap and are added up, so the output has to start from zero.
    for (int i = 0; i < 36; ++i) z[i] = 0;
    for (int w = 0; w < 3; ++w) {
        float x[6], y[6];
        // Picks one window out of the interleaved order that Requantize stored.
        for (int k = 0; k < 6; ++k) x[k] = in[3 * k + w];
#if SP_MPEG_VECTORS
        if (L.vectors) {
            // As in ImdctLong: four outputs at once, the inputs in the scalar path's order.
            F4 acc[2] = {0.0f, 0.0f};
            for (int k = 0; k < 6; ++k) {
                const F4 xk = x[k];
                for (int q = 0; q < 2; ++q) acc[q] = acc[q] + xk * F4(_mm_load_ps(g_Imdct12ByInput[k] + 4 * q));
            }
            _mm_storeu_ps(y, acc[0].v);
            // Stores two values instead of four, since y ends after its sixth.
            _mm_storel_pi(reinterpret_cast<__m64*>(y + 4), acc[1].v);
        } else
#endif
        {
            for (int o = 0; o < 6; ++o) {
                float acc = 0;
                for (int k = 0; k < 6; ++k) acc += x[k] * g_Imdct12[o][k];
                y[o] = acc;
            }
        }
        // The windows start at outputs 6, 12 and 18 and are 12 long, so outputs 0 to 5 and 30 to
        // 35 stay zero.
        float* d = z + 6 + 6 * w;
        for (int i = 0; i < 3; ++i) {
            d[i] += y[i] * g_WinShort[i];
            d[5 - i] += -y[i] * g_WinShort[5 - i];
            d[6 + i] += y[3 + i] * g_WinShort[6 + i];
            d[11 - i] += y[3 + i] * g_WinShort[11 - i];
        }
    }
}

// The hybrid filter bank of one channel into `slots` (18 x 32); leaves the new overlap in
// the lines it read. Returns the subbands written.
// Index of time slot t, subband sb in the slot values.
inline int At(int t, int sb) { return L.bySubband ? t + 18 * sb : 32 * t + sb; }

int Hybrid(int gi, int ch, const GranuleInfo& s, float* slots) {
    // Transforms each subband, adds the first half to the other granule's stored second half and
    // leaves its own second half in the lines. Granules must therefore come in order, once each.
    const int slotStep = At(1, 0), subbandStep = At(0, 1);
    float* xr = L.lines[ch][gi];
    const float* prev = L.lines[ch][gi ^ 1];
    const int nsb = std::min((L.nonzero[ch] + 17) / 18, L.decodeSubbands);
    const int psb = std::min((L.overlap[ch][gi ^ 1] + 17) / 18, L.decodeSubbands);
    // A subband without new lines still has to play out the overlap of the granule before it.
    const int run = std::max(nsb, psb);
    for (int sb = 0; sb < run; ++sb) {
        float z[36];
        if (sb < nsb) {
            // The two lowest subbands of a mixed block are long and use the normal window.
            const int bt = (s.blockType == 2 && s.mixed && sb < 2) ? 0 : s.blockType;
            if (bt == 2) ImdctShort(xr + 18 * sb, z);
            else ImdctLong(xr + 18 * sb, g_Win[bt], z);
        } else {
            std::fill(z, z + 36, 0.0f);
        }
        const float* o = prev + 18 * sb;
        float* to = slots + subbandStep * sb;
        if (slotStep == 1) {
            for (int t = 0; t < 18; ++t) to[t] = z[t] + o[t];
        } else {
            for (int t = 0; t < 18; ++t) to[slotStep * t] = z[t] + o[t];
        }
        // May overwrite the lines now because this subband's transform is done. Beyond the new
        // lines it stores zeros, which is why the overlap recorded below covers nsb subbands and
        // not the whole run.
        for (int t = 0; t < 18; ++t) xr[18 * sb + t] = z[18 + t];
    }
    // The slot array is reused by the next channel and granule, so subbands with no output are
    // cleared up to the decoding limit.
    for (int sb = run; sb < L.decodeSubbands; ++sb)
        for (int t = 0; t < 18; ++t) slots[slotStep * t + subbandStep * sb] = 0;
    L.overlap[ch][gi] = nsb * 18;
    return run;
}

void FrequencyInversion(float* slots, int run) {
    // Every other subband comes out of the polyphase filter bank with its frequencies reversed;
    // negating its odd time slots makes up for that.
    for (int t = 1; t < 18; t += 2)
        for (int sb = 1; sb < run; sb += 2) slots[At(t, sb)] = -slots[At(t, sb)];
}

// The synthesis of one channel's slot values.
void Synthesize(int ch, int outChannels, uint8_t* out) {
    if (L.bySubband) SynthGranuleBySubband(L.slots, ch, outChannels, out);
    else SynthGranule(L.slots, ch, outChannels, out);
}

// ---------------------------------------------------------------------------------------
// One granule

void DecodeGranule(int gi, uint64_t bit, bool lsf, uint8_t* out) {
    // The order of the stages matters: both channels are decoded and requantised before Stereo
    // combines them, and alias reduction works on the separated channels.
    const int nch = L.channels;
    const bool joint = nch == 2 && g.header.mode == 1;
    const bool intensity = joint && (g.header.modeExtension & 1);
    for (int ch = 0; ch < nch; ++ch) {
        GranuleInfo& s = lsf ? L.side.gr[0][ch] : L.side.gr[gi][ch];
        DecodeLines(gi, ch, s, bit, lsf, intensity);
        // Moves by the length in the side information, so a damaged channel does not shift the
        // next one.
        bit += uint64_t(s.part23);
    }
    for (int ch = 0; ch < nch; ++ch) Requantize(gi, ch, lsf ? L.side.gr[0][ch] : L.side.gr[gi][ch]);
    if (joint && g.header.modeExtension) Stereo(gi, lsf, g.header.modeExtension);
    for (int ch = 0; ch < nch; ++ch) AliasReduce(gi, ch, lsf ? L.side.gr[0][ch] : L.side.gr[gi][ch]);

    const GranuleInfo& s0 = lsf ? L.side.gr[0][0] : L.side.gr[gi][0];
    // For a mono stream this is the same entry as s0.
    const GranuleInfo& s1 = lsf ? L.side.gr[0][nch - 1] : L.side.gr[gi][nch - 1];
    switch (L.handling) {
    case kSingle:
    case kLeft: {
        // Both channels were decoded even if one is wanted, because joint stereo needs both; the
        // filter bank and synthesis run for that one alone.
        const int run = Hybrid(gi, 0, s0, L.slots);
        FrequencyInversion(L.slots, run);
        Synthesize(0, 1, out);
        break;
    }
    case kRight: {
        const int run = Hybrid(gi, 1, s1, L.slots);
        FrequencyInversion(L.slots, run);
        Synthesize(1, 1, out);
        break;
    }
    case kStereo:
        for (int ch = 0; ch < 2; ++ch) {
            const int run = Hybrid(gi, ch, ch ? s1 : s0, L.slots);
            FrequencyInversion(L.slots, run);
            Synthesize(ch, 2, out);
        }
        break;
    case kMix: {
        int run;
        // The transform is linear, so with equal windows the two spectra can be added first and
        // transformed once. The halving for the mix is already in the gain.
        if (s0.blockType == s1.blockType && !s0.mixed && !s1.mixed) {
            float* a = L.lines[0][gi];
            const float* b = L.lines[1][gi];
            const int n = std::min(std::max(L.nonzero[0], L.nonzero[1]), L.decodeLimit);
            for (int k = 0; k < n; ++k) a[k] += b[k];
            L.nonzero[0] = n;
            run = Hybrid(gi, 0, s0, L.slots);
            // Channel 1 went into the sum: it has no overlap of its own now.
            std::memset(L.lines[1][gi], 0, sizeof L.lines[1][gi]);
            L.overlap[1][gi] = 0;
        } else {
            // Different windows rule out adding the spectra, so both channels go through the
            // filter bank and their time slots are added.
            run = Hybrid(gi, 0, s0, L.slots);
            const int run1 = Hybrid(gi, 1, s1, L.slots2);
            // May go past the first channel's run, since Hybrid cleared the slots above it.
            for (int t = 0; t < 18; ++t)
                for (int sb = 0; sb < run1; ++sb) L.slots[At(t, sb)] += L.slots2[At(t, sb)];
            run = std::max(run, run1);
        }
        FrequencyInversion(L.slots, run);
        Synthesize(0, 1, out);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Frames

MpegFrameResult Frame(const uint8_t* frame, uint8_t* out, bool lsf) {
    const MpegFrameFormat& f = g.format;
    // A refused frame returns zero sizes before the reservoir or the overlap is touched.
    if (!BeginFrame(frame, 0)) return {0, 0};
    BitReader& br = g.br;
    const int nch = L.channels;
    const bool ms = nch == 2 && g.header.mode == 1 && (g.header.modeExtension & 2);
    SideInfo& si = L.side;
    if (lsf) {
        si.mainDataBegin = int(br.Read(8));
        // Skips the private bits, whose number differs between mono and two channels.
        br.Read(nch == 1 ? 1 : 2);
        for (int ch = 0; ch < nch; ++ch) ReadGranuleInfo(si.gr[0][ch], true, ms);
    } else {
        si.mainDataBegin = int(br.Read(9));
        br.Read(nch == 1 ? 5 : 3);
        for (int ch = 0; ch < nch; ++ch) si.scfsi[ch] = int(br.Read(4));
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < nch; ++ch) ReadGranuleInfo(si.gr[gr][ch], false, ms);
    }

    const int frameLen = f.frameBytes + g.header.paddingBit;
    const int headerBytes = g.header.protectionBit ? 4 : 6;
    // Follows from the fields read above: a granule takes 59 bits per channel, so mono has 9 + 5 +
    // 4 + 2 x 59 = 136 bits, or 17 bytes. With 63 bits in the lower frequencies it is 8 + 1 + 63 =
    // 72 bits, or 9 bytes.
    const int sideBytes = lsf ? (nch == 1 ? 9 : 17) : (nch == 1 ? 17 : 32);
    const int mainLen = std::max(0, frameLen - headerBytes - sideBytes);
    const MpegFrameResult result = {uint32_t(frameLen), uint32_t(f.outputBytes)};

    // The reservoir: this frame's main data begins main_data_begin bytes before its own.
    int readPos = L.fill - si.mainDataBegin;
    if (L.fill > kMoveAbove) {
        // Keeps just the bytes this frame refers back to, at most 511, so the read position
        // becomes 0 and the rest of the array is free.
        const int keep = std::min(si.mainDataBegin, L.fill);
        std::memmove(L.main, L.main + L.fill - keep, size_t(keep));
        L.fill = keep;
        readPos = L.fill - si.mainDataBegin;
    }
    // Cut to the free space, so the fill never passes kMainBytes.
    const int add = std::min(mainLen, kMainBytes - L.fill);
    std::memcpy(L.main + L.fill, frame + headerBytes + sideBytes, size_t(add));
    // Done before the check below, so that a frame which stays silent still supplies the data
    // later ones refer back to.
    L.fill += add;

    if (readPos < 0) {
        // Refers back to data this stream never delivered: silence, history untouched.
        std::memset(out, L.silence, size_t(f.outputBytes));
        if (lsf) g_Toggle ^= 1;
        return result;
    }
    const uint64_t bit = uint64_t(readPos) * 8;
    if (lsf) {
        DecodeGranule(g_Toggle, bit, true, out);
        g_Toggle ^= 1;
    } else {
        DecodeGranule(0, bit, false, out);
        uint64_t next = bit;
        // The second granule follows the data of all channels of the first.
        for (int ch = 0; ch < nch; ++ch) next += uint64_t(si.gr[0][ch].part23);
        DecodeGranule(1, next, false, out + L.granuleBytes);
    }
    return result;
}

}  // namespace

void Layer3Init() {
    g_HuffUsed = 0;
    for (int t = 0; t < 32; ++t) {
        if (!kHuffCodes[t].xsize) {
            g_HuffRoot[t] = -1;
        } else if (t > 16 && t < 24) {
            // Tables 17 to 23 share the codes of 16 and 25 to 31 those of 24; they differ in the
            // number of extra bits. Counting upwards ensures that the shared table exists first.
            g_HuffRoot[t] = g_HuffRoot[16];
        } else if (t > 24) {
            g_HuffRoot[t] = g_HuffRoot[24];
        } else {
            g_HuffRoot[t] = g_HuffUsed;
            BuildHuffTable(t);
        }
    }
    for (int v = 0; v < 16; ++v) {
        const int len = kQuadLengths[v];
        const int first = kQuadCodes[v] << (6 - len);
        for (int k = 0; k < (1 << (6 - len)); ++k) g_Quad[first + k] = {uint16_t(v), uint8_t(len), 0};
    }
    for (int x = -kPow43Max; x <= kPow43Max; ++x) g_Pow43[x + kPow43Max] = float(Pow43Exact(x));
    for (int gg = -6; gg <= 255; ++gg) g_Gain[gg + 6] = float(32768.0 * std::pow(2.0, (gg - 210) / 4.0));
    for (int sc = 0; sc < 2; ++sc)
        for (int v = 0; v < 40; ++v) g_SfMul[sc][v] = float(std::pow(2.0, -0.5 * (1 + sc) * v));
    for (int k = 0; k < 8; ++k) g_SubblockMul[k] = float(std::pow(2.0, -2.0 * k));

    for (int i = 0; i < 36; ++i) {
        const double sl = std::sin(kPi / 36 * (i + 0.5));
        g_Win[0][i] = float(sl);
        // A start window rises like a long one, stays at 1 for outputs 18 to 23, falls along a
        // short window's slope up to 29 and is 0 from 30. The stop window is its mirror image.
        g_Win[1][i] = float(i < 18 ? sl : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5)) : 0.0);
        g_Win[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : sl);
        g_Win[2][i] = 0;
    }
    for (int i = 0; i < 12; ++i) g_WinShort[i] = float(std::sin(kPi / 12 * (i + 0.5)));
    for (int o = 0; o < 18; ++o) {
        // Rows 9 to 17 are outputs 18 to 26; ImdctLong derives the others by symmetry.
        const int i = o < 9 ? o : o + 9;
        for (int k = 0; k < 18; ++k) g_Imdct36[o][k] = float(std::cos(kPi / 72 * (2 * i + 1 + 18) * (2 * k + 1)));
    }
    for (int o = 0; o < 6; ++o) {
        const int i = o < 3 ? o : o + 3;
        for (int k = 0; k < 6; ++k) g_Imdct12[o][k] = float(std::cos(kPi / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
#if SP_MPEG_VECTORS
    // The same coefficients turned round, so that one input value multiplies a row of outputs. The
    // padding is zero and adds nothing.
    for (int k = 0; k < 18; ++k)
        for (int o = 0; o < 20; ++o) g_Imdct36ByInput[k][o] = o < 18 ? g_Imdct36[o][k] : 0.0f;
    for (int k = 0; k < 6; ++k)
        for (int o = 0; o < 8; ++o) g_Imdct12ByInput[k][o] = o < 6 ? g_Imdct12[o][k] : 0.0f;
#endif
    static const double kAlias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        // Dividing by this makes the squares of the two factors add up to 1, so a butterfly keeps
        // the energy: -0.6 gives about 0.857 and -0.514.
        const double d = std::sqrt(1 + kAlias[i] * kAlias[i]);
        g_AliasCs[i] = float(1 / d);
        g_AliasCa[i] = float(kAlias[i] / d);
    }
    for (int m = 0; m < 2; ++m) {
        // With M/S on, the left channel's gain was lowered by a factor of sqrt(2), which an
        // intensity position must undo.
        const double k = m ? std::sqrt(2.0) : 1.0;
        for (int p = 0; p < 7; ++p) {
            double l = 1, r = 0;
            if (p < 6) {
                // Position 3 is 45 degrees and gives both channels one half; position 0 puts
                // everything right and position 6 everything left.
                const double t = std::tan(p * kPi / 12);
                l = t / (1 + t);
                r = 1 / (1 + t);
            }
            g_IsRatio[m][p][0] = float(l * k);
            g_IsRatio[m][p][1] = float(r * k);
        }
        for (int sc = 0; sc < 2; ++sc) {
            const double io = sc ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
            for (int p = 0; p < 32; ++p) {
                double l = 1, r = 1;
                // Odd positions weaken the left channel and even ones the right: 3 gives the left
                // io squared, 4 gives it to the right, and 0 leaves both at full level.
                if (p & 1) l = std::pow(io, (p + 1) / 2);
                else if (p) r = std::pow(io, p / 2);
                g_IsLsf[m][sc][p][0] = float(l * k);
                g_IsLsf[m][sc][p][1] = float(r * k);
            }
        }
    }
}

int Layer3HuffEntries() { return g_HuffUsed; }

// Prepares a new stream from g.header, g.options and g.format, which must be filled in before.
int Layer3Start() {
    const MpegHeader& h = g.header;
    L.fill = 0;
    L.channels = h.mode == 3 ? 1 : 2;
    L.mixedLongBands = h.id ? 8 : 6;
    const int bands = BandLimitSubbands(h.sampleRate);
    const int table = (h.id ? 0 : 3) + std::clamp(h.samplingIndex, 0, 2);
    for (int b = 0; b < 23; ++b) L.longBands[b] = kLongBands[table][b];
    for (int b = 0; b < 14; ++b) L.shortBands[b] = kShortBands[table][b];
    L.longLimit = h.id ? L.longBands[22] : L.longBands[21];
    L.shortLimit = 3 * (h.id ? L.shortBands[13] : L.shortBands[12]);
    // Alias reduction can carry values 8 lines past the last coded one, so the subbands to
    // transform are counted with these, unless the band limit is lower.
    L.decodeLimit = std::min(L.longLimit + 8, 18 * bands);
    L.longLimit = std::min(L.longLimit, L.decodeLimit);
    L.shortLimit = std::min(L.shortLimit, L.decodeLimit);
    L.decodeSubbands = (L.decodeLimit + 17) / 18;
    const int conversion = g.options.outputConversion & 3;
    // Four quarter steps halve each channel, so the sum of the two cannot be louder than a single
    // one at full level.
    L.gainAdjust = (L.channels == 2 && conversion == 1) ? -4 : 0;
    if (L.channels == 1) {
        L.handling = kSingle;
    } else {
        static const Handling kByBits[4] = {kStereo, kMix, kLeft, kRight};
        L.handling = kByBits[conversion];
    }
    L.vectors = VectorsWanted();
    L.outChannels = g.format.channels;
    SynthSelect(g.format.bits, g.options.rateReduction, L.handling);
    // Asks about the variant just selected, so it has to come after SynthSelect. The slot layout
    // depends on the answer.
    L.bySubband = SynthOnVectors();
    // Unsigned 8-bit samples have their zero level at 128.
    L.silence = g.format.bits == 8 ? 128 : 0;
    // With 16-bit stereo at the full rate this is 18 x 32 x 2 x 2 = 2304 bytes; each step of rate
    // reduction halves it.
    L.granuleBytes = 18 * (32 >> std::clamp(g.options.rateReduction, 0, 2)) * L.outChannels * (g.format.bits / 8);
    // Without this the last granule of the previous stream would sound in the first of the new
    // one.
    std::memset(L.lines, 0, sizeof L.lines);
    std::memset(L.overlap, 0, sizeof L.overlap);
    std::memset(L.slots, 0, sizeof L.slots);
    std::memset(L.slots2, 0, sizeof L.slots2);
    std::memset(L.sfLong, 0, sizeof L.sfLong);
    std::memset(L.sfShort, 0, sizeof L.sfShort);
    return 1;
}

// Drops the gathered main data but leaves the overlap alone. Frames that refer back further than
// the data gathered since then come out silent.
void Layer3ResetReservoir() { L.fill = 0; }

MpegFrameResult Layer3Frame(const uint8_t* frame, uint8_t* out) { return Frame(frame, out, false); }
MpegFrameResult Layer3FrameLsf(const uint8_t* frame, uint8_t* out) { return Frame(frame, out, true); }

}  // namespace mpeg
