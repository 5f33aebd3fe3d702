// Layer I and Layer II frame decoding: bit allocation, scale factors, dequantisation into
// the subband sample block, then the synthesis filter bank.
#include <cmath>
#include <cstring>

#include "Sound/MpegInternal.h"

namespace mpeg {

namespace {

// Steps of each sample class: 0 none; 1, 2, 4 packed (3, 5, 9 steps); 3 seven steps in 3
// bits; 5 to 17 plain codes of 4 to 16 bits.
const int kSteps[18] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Bits of one granule (three samples) of each class.
const int kGranuleBits[18] = {0, 5, 7, 9, 10, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48};
// Bits of one sample of a plain class (packed classes: the code width).
const int kCodeBits[18] = {0, 5, 7, 3, 10, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A run of neighbouring subbands whose allocation values have the same width and go through the
// same class list. An empty run has 0 subbands.
struct Section {
    int subbands;
    int width;         // allocation bits
    int classes[16];   // class of each allocation value
};
// Sections lie in rising subband order. An empty one ends where its predecessor ends, so the
// section search in Layer2Frame steps straight over it.
struct AllocTable {
    Section sections[4];
};

// The position in such a list is the allocation value read from the frame and the element is an
// index into kSteps: with S_A4 a value of 2 means class 3, seven steps.
#define S_A4 {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}
#define S_B4 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}
#define S_C3 {0, 1, 2, 3, 4, 5, 6, 17}
#define S_D2 {0, 1, 2, 17}
#define S_CD4 {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}
#define S_CD3 {0, 1, 2, 4, 5, 6, 7, 8}  // also the lower frequencies' 3-bit section
const AllocTable kTables[5] = {
    {{{3, 4, S_A4}, {8, 4, S_B4}, {12, 3, S_C3}, {4, 2, S_D2}}},    // a: 27 subbands
    {{{3, 4, S_A4}, {8, 4, S_B4}, {12, 3, S_C3}, {7, 2, S_D2}}},    // b: 30
    {{{2, 4, S_CD4}, {0, 4, {0}}, {6, 3, S_CD3}, {0, 2, {0}}}},     // c: 8
    {{{2, 4, S_CD4}, {0, 4, {0}}, {10, 3, S_CD3}, {0, 2, {0}}}},    // d: 12
    {{{4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {0, 4, {0}},
      {7, 3, S_CD3},
      {19, 2, {0, 1, 2, 4}}}},                                      // lower frequencies: 30
};

float g_ScaleFactors[64];
float g_Dequant[18];
float g_Layer1Dequant[17];  // by code bits
// Unpacking of the packed classes: three values per code.
int8_t g_Unpack3[32][3];
// Only 125 codes stand for three five-step values, but 7 bits can read up to 127; the full power
// of two keeps such a code inside the array.
int8_t g_Unpack5[128][3];
int8_t g_Unpack9[1024][3];

// Set up by the start functions and used by the frame functions. Limits are counted in entries, so
// a limit of 20 subbands is 40 entries in a stereo stream.
struct Layer12 {
    int table;
    int entries;     // 32 or 64
    int bandLimit;   // in entries
    int lastEntry;   // the allocation table's last subband, in entries (Layer II)
    int stereo;      // 1 for two-channel streams
    int sectionEnd[4];  // in entries
    int sectionWidth[4];
    const int* sectionClasses[4];
    // A slot takes 64 values for mono too, which then fills the first 32 at most. A frame writes
    // nothing at or above the band limit.
    float block[kMaxSlots * 64];
    int cls[64];
    int scfsi[64];
    float scale[64][3];
};
Layer12 g_L;

void SelectSynth() {
    Handling hd = kSingle;
    if (g.header.mode != 3) {
        static const Handling byBits[4] = {kStereo, kMix, kLeft, kRight};
        hd = byBits[g.options.outputConversion & 3];
    }
    SynthSelect(g.format.bits, g.options.rateReduction, hd);
}

// The first entry of the joint-stereo region.
int StereoBound() {
    // In joint stereo, extension 0 gives entry 8, which is subband 4, and extension 3 gives entry
    // 32, subband 16. The other two-channel modes return 64, so no entry counts as shared.
    switch (g.header.mode) {
    case 1: return 8 * (g.header.modeExtension + 1);
    case 3: return 32;
    default: return 64;
    }
}

inline int AllocationLimit() { return g_L.stereo ? 64 : 32; }

}  // namespace

void Layer12Init() {
    // Three indices halve the factor: 0 gives 65536, 3 gives 32768 and 63 gives 0.03125.
    for (int j = 0; j < 64; ++j) g_ScaleFactors[j] = float(32768.0 * std::pow(2.0, 1.0 - j / 3.0));
    for (int c = 1; c < 18; ++c) g_Dequant[c] = float(2.0 / kSteps[c]);
    for (int n = 2; n <= 16; ++n) g_Layer1Dequant[n] = float(2.0 / ((1 << n) - 1));
    // The first sample is the lowest base-3 digit, less 1 to centre it: code 5 has the digits 2,
    // 1, 0 and unpacks to 1, 0, -1.
    for (int code = 0; code < 32; ++code)
        for (int i = 0, c = code; i < 3; ++i, c /= 3) g_Unpack3[code][i] = int8_t(c % 3 - 1);
    for (int code = 0; code < 128; ++code)
        for (int i = 0, c = code; i < 3; ++i, c /= 5) g_Unpack5[code][i] = int8_t(c % 5 - 2);
    for (int code = 0; code < 1024; ++code)
        for (int i = 0, c = code; i < 3; ++i, c /= 9) g_Unpack9[code][i] = int8_t(c % 9 - 4);
}

// Chooses by bitrate per channel: 128 kbit/s stereo at 44.1 kHz is 64 per channel and takes table
// a, 96 kbit/s is 48 per channel and takes table c. A result of -1 makes Layer2SelectTable fail.
int Layer2Table(const MpegHeader& h) {
    if (h.id == 0) return 4;
    if (h.bitrateIndex == 15) return -1;
    const int channels = h.mode == 3 ? 1 : 2;
    if (h.bitrateIndex == 0) return h.samplingIndex == 1 ? 0 : 1;  // free format
    const int perChannel = h.bitrate / channels;
    if (h.mode == 3 && h.bitrate >= 224) return -1;
    if (h.mode != 3 && (h.bitrate == 32 || h.bitrate == 48 || h.bitrate == 56 || h.bitrate == 80)) return -1;
    switch (h.samplingIndex) {
    case 0:  // 44.1 kHz
        return perChannel <= 48 ? 2 : perChannel <= 80 ? 0 : 1;
    case 1:  // 48 kHz
        return perChannel <= 48 ? 2 : 0;
    case 2:  // 32 kHz
        return perChannel <= 48 ? 3 : perChannel <= 80 ? 0 : 1;
    default: return -1;
    }
}

int Layer2TableSubbands(int table) {
    if (table < 0 || table > 4) return 0;
    int n = 0;
    for (const Section& s : kTables[table].sections) n += s.subbands;
    return n;
}

int Layer1Start() {
    g_L.stereo = g.header.mode != 3;
    g_L.bandLimit = BandLimitSubbands(g.header.sampleRate);
    g_L.entries = 32;
    if (g_L.stereo) {
        g_L.entries = 64;
        g_L.bandLimit *= 2;
    }
    g_L.lastEntry = g_L.entries;
    SelectSynth();
    std::memset(g_L.block, 0, sizeof g_L.block);
    return 1;
}

// Needs g_L.stereo to be set already. A refused header returns before anything in g_L changes, so
// the previous table stays in force.
bool Layer2SelectTable() {
    const int table = Layer2Table(g.header);
    if (table < 0) return false;
    g_L.table = table;
    const int k = g_L.stereo ? 2 : 1;
    int last = Layer2TableSubbands(table);
    int limit = BandLimitSubbands(g.header.sampleRate);
    if (limit > last) limit = last;
    int end = 0;
    // Ends add up in entries: table a in stereo gives 6, 22, 46 and 54.
    for (int i = 0; i < 4; ++i) {
        const Section& s = kTables[table].sections[i];
        end += s.subbands * k;
        g_L.sectionEnd[i] = end;
        g_L.sectionWidth[i] = s.width;
        g_L.sectionClasses[i] = s.classes;
    }
    g_L.lastEntry = last * k;
    g_L.bandLimit = limit * k;
    return true;
}

int Layer2Start() {
    g_L.stereo = g.header.mode != 3;
    if (!Layer2SelectTable()) return 0;
    g_L.entries = 32 * (g_L.stereo ? 2 : 1);
    SelectSynth();
    std::memset(g_L.block, 0, sizeof g_L.block);
    return 1;
}

// Entry e's slot index in the block: e itself (mono entries are subbands; stereo entries are
// 2 x subband + channel).
MpegFrameResult Layer1Frame(const uint8_t* frame, uint8_t* out) {
    const MpegFrameFormat& f = g.format;
    if (!BeginFrame(frame, 4)) return {0, 0};
    BitReader& br = g.br;
    const int bound = StereoBound();
    const int entries = g_L.entries;
    const int limit = g_L.bandLimit;
    int bits[64];
    int skip = 0;
    for (int e = 0; e < entries; ++e) {
        if (g_L.stereo && e >= bound && (e & 1)) {
            bits[e] = bits[e - 1];  // shared with the left entry
        } else {
            // An allocation of a means a + 1 bits per sample, so 1 gives 2 bits and 14 gives 15.
            const int a = int(br.Read(4));
            // The forbidden allocation 15 carries no samples.
            bits[e] = (a == 0 || a == 15) ? 0 : a + 1;
        }
        // Adds up the bits one slot spends at and above the band limit. A shared right entry has
        // no code of its own in the stream and must not be counted.
        if (e >= limit && bits[e] && !(g_L.stereo && e >= bound && (e & 1))) skip += bits[e];
    }
    // Entries above the band limit are read as well, because the samples start behind the last
    // scale factor. A shared right entry has its own factor although its samples are the left
    // one's.
    for (int e = 0; e < entries; ++e)
        if (bits[e]) g_L.scale[e][0] = g_ScaleFactors[br.Read(6)] * g_Layer1Dequant[bits[e]];
    for (int t = 0; t < 12; ++t) {
        float* slot = g_L.block + 64 * t;
        for (int e = 0; e < limit && e < entries; ++e) {
            const int n = bits[e];
            const bool joint = g_L.stereo && e >= bound;
            if (joint && (e & 1)) continue;  // written with its left entry
            // Codes are offset by the middle value: with 4 bits the middle is 7, so code 0 becomes
            // -7 and code 14 becomes 7.
            const int v = n ? int(br.Read(n)) - ((1 << (n - 1)) - 1) : 0;
            slot[e] = n ? float(v) * g_L.scale[e][0] : 0.0f;
            if (joint && e + 1 < limit) slot[e + 1] = n ? float(v) * g_L.scale[e + 1][0] : 0.0f;
        }
        // Moves to the next slot's first code; without it the samples dropped by the band limit
        // would be read as that slot.
        br.Skip(uint64_t(skip));
    }
    SynthSlots(g_L.block, 12, out);
    return {uint32_t(f.frameBytes + 4 * g.header.paddingBit), uint32_t(f.outputBytes)};
}

MpegFrameResult Layer2Frame(const uint8_t* frame, uint8_t* out) {
    const MpegFrameFormat& f = g.format;
    if (!BeginFrame(frame, 4)) return {0, 0};
    BitReader& br = g.br;
    const bool stereo = g_L.stereo;
    const int bound = StereoBound();
    const int last = g_L.lastEntry;
    const int limit = g_L.bandLimit;
    int section = 0;
    int skip = 0;  // bits of one granule at and above the band limit
    for (int e = 0; e < last; ++e) {
        while (section < 3 && e >= g_L.sectionEnd[section]) ++section;
        const bool shared = stereo && e >= bound && (e & 1);
        if (shared) {
            g_L.cls[e] = g_L.cls[e - 1];
        } else {
            const uint32_t a = br.Read(g_L.sectionWidth[section]);
            g_L.cls[e] = g_L.sectionClasses[section][a & 15];
        }
        // Counted per granule of three samples, since a packed class has one code for all three.
        if (e >= limit && !shared) skip += kGranuleBits[g_L.cls[e]];
    }
    // The selectors of all entries come before the first scale factor, so this needs a pass of its
    // own.
    for (int e = 0; e < last; ++e)
        if (g_L.cls[e]) g_L.scfsi[e] = int(br.Read(2));
    for (int e = 0; e < last; ++e) {
        const int c = g_L.cls[e];
        if (!c) continue;
        int s0, s1, s2;
        // The selector says which thirds of the frame share a factor: 0 sends three, 1 one for the
        // first two thirds, 2 a single one, 3 one for the last two.
        switch (g_L.scfsi[e]) {
        case 0: s0 = int(br.Read(6)); s1 = int(br.Read(6)); s2 = int(br.Read(6)); break;
        case 1: s0 = s1 = int(br.Read(6)); s2 = int(br.Read(6)); break;
        case 2: s0 = s1 = s2 = int(br.Read(6)); break;
        default: s0 = int(br.Read(6)); s1 = s2 = int(br.Read(6)); break;
        }
        const float q = g_Dequant[c];
        g_L.scale[e][0] = g_ScaleFactors[s0] * q;
        g_L.scale[e][1] = g_ScaleFactors[s1] * q;
        g_L.scale[e][2] = g_ScaleFactors[s2] * q;
    }
    const int decoded = limit < last ? limit : last;
    for (int gr = 0; gr < 12; ++gr) {
        // Granules 0 to 3, 4 to 7 and 8 to 11 use the first, second and third scale factor.
        const int part = gr / 4;
        float* slots = g_L.block + 64 * 3 * gr;
        for (int e = 0; e < decoded; ++e) {
            const bool shared = stereo && e >= bound && (e & 1);
            if (shared) continue;  // written with its left entry
            const int c = g_L.cls[e];
            int v[3] = {0, 0, 0};
            if (c == 1 || c == 2 || c == 4) {
                const uint32_t code = br.Read(kCodeBits[c]);
                const int8_t* u = c == 1 ? g_Unpack3[code & 31] : c == 2 ? g_Unpack5[code & 127] : g_Unpack9[code & 1023];
                v[0] = u[0];
                v[1] = u[1];
                v[2] = u[2];
            } else if (c) {
                const int n = kCodeBits[c];
                const int mid = (1 << (n - 1)) - 1;
                for (int i = 0; i < 3; ++i) v[i] = int(br.Read(n)) - mid;
            }
            // Above the bound the left entry's samples also serve the right channel, scaled by the
            // right entry's factor; the loop skips that right entry afterwards.
            const bool pair = stereo && e >= bound && e + 1 < decoded;
            for (int i = 0; i < 3; ++i) {
                float* slot = slots + 64 * i;
                slot[e] = c ? float(v[i]) * g_L.scale[e][part] : 0.0f;
                if (pair) slot[e + 1] = c ? float(v[i]) * g_L.scale[e + 1][part] : 0.0f;
            }
        }
        br.Skip(uint64_t(skip));
    }
    SynthSlots(g_L.block, 36, out);
    int padding = g.header.paddingBit;
    // With the padding bit clear, a frame not followed by a sync is taken to be one byte longer.
    // The test reads two bytes behind the unpadded frame, so these must be readable.
    if (!padding && !IsSync(frame + f.frameBytes)) padding = 1;
    return {uint32_t(f.frameBytes + padding), uint32_t(f.outputBytes)};
}

}  // namespace mpeg
