// Builds Layer III frames bit by bit for tests: side information and main data of chosen
// content, coded with the standard's Huffman tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Sound/MpegLayer3Tables.h"

namespace l3test {

struct BitWriter {
    std::vector<uint8_t> bytes;
    int bits = 0;  // bits used in the last byte
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> bits);
            bits = (bits + 1) & 7;
        }
    }
    size_t Size() const { return bytes.size() * 8 - (bits ? 8 - bits : 0); }
};

// Writes one big-values pair with table `select` (linbits and signs included).
inline void PutPair(BitWriter& w, int select, int x, int y) {
    const mpeg::l3::HuffCodes& h = mpeg::l3::kHuffCodes[select];
    const int linbits = mpeg::l3::kLinbits[select];
    const int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const int cx = ax > 15 ? 15 : ax, cy = ay > 15 ? 15 : ay;
    const int i = cx * h.xsize + cy;
    w.Put(h.codes[i], h.lengths[i]);
    if (cx == 15 && linbits) w.Put(uint32_t(ax - 15), linbits);
    if (ax) w.Put(x < 0, 1);
    if (cy == 15 && linbits) w.Put(uint32_t(ay - 15), linbits);
    if (ay) w.Put(y < 0, 1);
}

// Writes one count-1 quadruple with table A (0) or B (1).
inline void PutQuad(BitWriter& w, int table, int v, int x1, int x2, int x3) {
    const int vals[4] = {v, x1, x2, x3};
    int code = 0;
    for (int k = 0; k < 4; ++k) code = (code << 1) | (vals[k] != 0);
    if (table) w.Put(uint32_t(code ^ 15), 4);
    else w.Put(mpeg::l3::kQuadCodes[code], mpeg::l3::kQuadLengths[code]);
    for (int k = 0; k < 4; ++k)
        if (vals[k]) w.Put(vals[k] < 0, 1);
}

// One granule and channel: scale factors, big values with up to three tables, count-1
// quadruples. Long blocks of MPEG-1 write `scaleFactors` with the slen of `sfCompress`;
// anything else writes `scaleFactorBits` (value, width) as given.
struct LongGranule {
    int globalGain = 150;
    int sfCompress = 0;
    int scaleFactors[21] = {};
    std::vector<std::pair<int, int>> scaleFactorBits;
    int windowSwitching = 0, blockType = 0, mixed = 0;
    int subblockGain[3] = {0, 0, 0};
    int tables[3] = {1, 1, 1};
    int region0 = 15, region1 = 7;  // without window switching; beyond the big values
    int count1Table = 0;
    std::vector<int> lines;         // quantised values, in bitstream order (even count)
    int bigPairs = -1;              // pairs in the big-values region; -1: all of `lines`
};

inline const uint8_t kSlenTab[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                        {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Main data bits of one granule and channel; `bands` the long-band boundaries of the rate.
inline BitWriter GranuleData(const LongGranule& g, bool lsf = false, const int16_t* bands = mpeg::l3::kLongBands[0]) {
    BitWriter w;
    if (!g.scaleFactorBits.empty()) {
        for (auto [v, n] : g.scaleFactorBits) w.Put(uint32_t(v), n);
    } else if (!lsf) {
        for (int b = 0; b < 21; ++b) w.Put(uint32_t(g.scaleFactors[b]), kSlenTab[b < 11 ? 0 : 1][g.sfCompress]);
    }
    const int pairs = g.bigPairs < 0 ? int(g.lines.size() / 2) : g.bigPairs;
    int region0 = g.region0, region1 = g.region1;
    if (g.windowSwitching) {
        region0 = (lsf && g.blockType == 2) ? 5 : 7;
        region1 = (lsf && g.blockType == 2) ? 15 : 13;
    }
    const int r1 = bands[region0 + 1 > 22 ? 22 : region0 + 1];
    const int r2 = g.windowSwitching ? 576 : bands[region0 + region1 + 2 > 22 ? 22 : region0 + region1 + 2];
    for (int p = 0; p < pairs; ++p) {
        const int line = 2 * p;
        const int table = line < r1 ? g.tables[0] : line < r2 ? g.tables[1] : g.tables[2];
        if (mpeg::l3::kHuffCodes[table].xsize) PutPair(w, table, g.lines[size_t(line)], g.lines[size_t(line) + 1]);
    }
    for (size_t i = size_t(2 * pairs); i + 4 <= g.lines.size(); i += 4)
        PutQuad(w, g.count1Table, g.lines[i], g.lines[i + 1], g.lines[i + 2], g.lines[i + 3]);
    return w;
}

inline void PutGranuleSide(BitWriter& s, const LongGranule& g, size_t part23, bool lsf = false) {
    const int pairs = g.bigPairs < 0 ? int(g.lines.size() / 2) : g.bigPairs;
    s.Put(uint32_t(part23), 12);
    s.Put(uint32_t(pairs), 9);
    s.Put(uint32_t(g.globalGain), 8);
    s.Put(uint32_t(g.sfCompress), lsf ? 9 : 4);
    s.Put(uint32_t(g.windowSwitching), 1);
    if (g.windowSwitching) {
        s.Put(uint32_t(g.blockType), 2);
        s.Put(uint32_t(g.mixed), 1);
        s.Put(uint32_t(g.tables[0]), 5);
        s.Put(uint32_t(g.tables[1]), 5);
        for (int sg : g.subblockGain) s.Put(uint32_t(sg), 3);
    } else {
        for (int t : g.tables) s.Put(uint32_t(t), 5);
        s.Put(uint32_t(g.region0), 4);
        s.Put(uint32_t(g.region1), 3);
    }
    if (!lsf) s.Put(0, 1);  // preflag
    s.Put(0, 1);            // scalefac_scale
    s.Put(uint32_t(g.count1Table), 1);
}

inline void Append(BitWriter& to, const BitWriter& from) {
    for (size_t i = 0; i < from.Size(); ++i) to.Put((from.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
}

// A whole MPEG-1 Layer III frame at 44.1 kHz, 320 kbit/s (1044 bytes, no padding), main data
// in the frame itself (main_data_begin 0). `gr[granule][channel]`; mode 3 for one channel,
// else joint stereo with the given mode extension.
inline std::vector<uint8_t> BuildFrame(const LongGranule gr[2][2], int channels, int modeExtension) {
    const int frameBytes = 144000 * 320 / 44100;
    std::vector<uint8_t> f = {0xFF, 0xFB, 0xE0, 0};
    f[3] = channels == 1 ? 0xC0 : uint8_t(0x40 | (modeExtension << 4));
    BitWriter main;
    BitWriter side;
    side.Put(0, 9);
    side.Put(0, channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch) side.Put(0, 4);
    for (int g = 0; g < 2; ++g)
        for (int ch = 0; ch < channels; ++ch) {
            BitWriter d = GranuleData(gr[g][ch]);
            PutGranuleSide(side, gr[g][ch], d.Size());
            Append(main, d);
        }
    f.insert(f.end(), side.bytes.begin(), side.bytes.end());
    f.insert(f.end(), main.bytes.begin(), main.bytes.end());
    if (f.size() > size_t(frameBytes)) return {};  // does not fit
    f.resize(size_t(frameBytes), 0);
    return f;
}

// A lower-sampling-frequency frame at 22.05 kHz, 160 kbit/s (522 bytes, one granule).
inline std::vector<uint8_t> BuildLsfFrame(const LongGranule gr[2], int channels, int modeExtension) {
    const int frameBytes = 72000 * 160 / 22050;
    std::vector<uint8_t> f = {0xFF, 0xF3, 0xE0, 0};
    f[3] = channels == 1 ? 0xC0 : uint8_t(0x40 | (modeExtension << 4));
    BitWriter main;
    BitWriter side;
    side.Put(0, 8);
    side.Put(0, channels == 1 ? 1 : 2);
    for (int ch = 0; ch < channels; ++ch) {
        BitWriter d = GranuleData(gr[ch], true, mpeg::l3::kLongBands[3]);
        PutGranuleSide(side, gr[ch], d.Size(), true);
        Append(main, d);
    }
    f.insert(f.end(), side.bytes.begin(), side.bytes.end());
    f.insert(f.end(), main.bytes.begin(), main.bytes.end());
    if (f.size() > size_t(frameBytes)) return {};
    f.resize(size_t(frameBytes), 0);
    return f;
}

}  // namespace l3test
