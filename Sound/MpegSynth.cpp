// The polyphase synthesis filter bank and the conversion to 16-bit or 8-bit PCM.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sound/MpegInternal.h"
#include "Sound/MpegVector.h"

namespace mpeg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The synthesis window D[0..511].
alignas(16) float g_Window[512];

// The vector path keeps 3 steps more than the 16 in use, so that a group of four steps can
// be matrixed into the history before the first of them is windowed.
constexpr int kVecBlocks = 19;
constexpr int kVecHistory = 64 * kVecBlocks;

struct Synth {
    int bits;
    int n;        // outputs per step: 32, 16, 8
    int stride;   // window coefficients of output j at stride * j
    Handling handling;
    bool vectors;  // full rate on the vector path
    float history[2][1024];  // 16 steps of 2N matrixed values, circular
    alignas(16) float vecHistory[2][kVecHistory];  // the vector path's, 64 values a step
    int pos[2];
};
Synth g_Synth;
bool g_UseVectors = SP_MPEG_VECTORS;  // for the streams initialised from now on

// The synthesis window D[0..256] in units of 2^-16; the rest follows from its symmetry,
// D[512 - i] = -D[i], except at multiples of 64 where the sign stays.
const int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,
};

void BuildWindow() {
    for (int i = 0; i <= 256; ++i) {
        const float d = float(kWindowHalf[i] / 65536.0);
        g_Window[i] = d;
        if (i > 0) g_Window[512 - i] = (i % 64) ? -d : d;
    }
}

// 1 / (2 cos(pi (2k + 1) / 2N)) of the butterflies, for N = 32, 16, 8, 4, 2.
float g_Butterfly[6][16];

inline int Level(int n) { return n == 32 ? 0 : n == 16 ? 1 : n == 8 ? 2 : n == 4 ? 3 : 4; }

// DCT-II X[m] = sum x[k] cos(pi m (2k + 1) / 2N), by the recursive split into the sums and
// the weighted differences of mirrored inputs.
// T is float, or a vector of four slots' values on the vector path: the same operations in
// the same order, so both give the same values.
template <int N, typename T = float>
inline void Dct(const T* x, T* X) {
    if constexpr (N == 1) {
        X[0] = x[0];
    } else {
        T a[N / 2], b[N / 2], A[N / 2], B[N / 2];
        const float* f = g_Butterfly[Level(N)];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * T(f[k]);
        }
        Dct<N / 2>(a, A);
        Dct<N / 2>(b, B);
        for (int m = 0; m < N / 2; ++m) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + (m + 1 < N / 2 ? B[m + 1] : T(0.0f));
        }
    }
}

// 8-bit: the 16-bit value shifted right arithmetically, low byte with the top bit inverted.
inline uint8_t Pcm8From16(int s) { return uint8_t(((s >> 8) & 0xFF) ^ 0x80); }

// One synthesis step: `in` read at in[k * step] (or averaged pairs for the mix), matrixed
// into the channel's history, windowed into out[j * outStep].
template <int N>
void Step(const float* in, int step, bool mix, int ch, uint8_t* out, int outStep) {
    Synth& s = g_Synth;
    const int hist = 32 * N;
    float* v = s.history[ch];
    int pos = s.pos[ch] - 2 * N;
    if (pos < 0) pos += hist;
    float x[N];
    for (int k = 0; k < N; ++k) x[k] = mix ? (in[2 * k] + in[2 * k + 1]) * 0.5f : in[k * step];
    // The half-rate transform never reads subband 15: the band limit keeps it at zero.
    if (N == 16) x[15] = 0;
    float X[N];
    Dct<N>(x, X);
    // V[i] = X[N/2 + i] with X[N] = 0, X[m] = -X[2N - m] above N and -X[m - 2N] from 2N.
    for (int i = 0; i < 2 * N; ++i) {
        const int m = N / 2 + i;
        float val;
        if (m < N) val = X[m];
        else if (m == N) val = 0;
        else if (m < 2 * N) val = -X[2 * N - m];
        else val = -X[m - 2 * N];
        v[pos + i] = val;
    }
    const int stride = 32 / N;
    for (int j = 0; j < N; ++j) {
        double acc = 0;
        for (int i = 0; i < 8; ++i) {
            int a = pos + i * 4 * N + j;
            if (a >= hist) a -= hist;
            int b = pos + i * 4 * N + 3 * N + j;
            if (b >= hist) b -= hist;
            acc += double(v[a]) * g_Window[stride * j + 64 * i];
            acc += double(v[b]) * g_Window[stride * j + 32 + 64 * i];
        }
        const float f = float(acc);
        if (s.bits == 8) out[j * outStep] = ToPcm8(f);
        else {
            const int16_t p = ToPcm16(f);
            out[2 * j * outStep] = uint8_t(p);
            out[2 * j * outStep + 1] = uint8_t(uint16_t(p) >> 8);
        }
    }
    s.pos[ch] = pos;
}

void StepN(const float* in, int step, bool mix, int ch, uint8_t* out, int outStep) {
    switch (g_Synth.n) {
    case 32: Step<32>(in, step, mix, ch, out, outStep); break;
    case 16: Step<16>(in, step, mix, ch, out, outStep); break;
    default: Step<8>(in, step, mix, ch, out, outStep); break;
    }
}

#if SP_MPEG_VECTORS
// ---------------------------------------------------------------------------------------
// The vector path (full rate): the matrixing of four time slots at once, one slot to a lane,
// and the windowing of four outputs at once. The windowed sums accumulate in single
// precision; the output stays within one step of the scalar path's.

inline __m128 Negate(__m128 x) { return _mm_xor_ps(x, _mm_set1_ps(-0.0f)); }
inline __m128 Reverse(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); }

// The 64 matrixed values of one step from its transform X (see Step): X[16..31], 0,
// -X[31..1], -X[0..15]. The run of -X[31..0] is stored from value 17 on and its last value
// is then rewritten with the same -X[0].
void PutMatrixed(const float* X, float* v) {
    for (int q = 0; q < 8; ++q) _mm_storeu_ps(v + 17 + 4 * q, Negate(Reverse(_mm_load_ps(X + 28 - 4 * q))));
    for (int q = 0; q < 4; ++q) {
        _mm_store_ps(v + 4 * q, _mm_load_ps(X + 16 + 4 * q));
        _mm_store_ps(v + 48 + 4 * q, Negate(_mm_load_ps(X + 4 * q)));
    }
    v[16] = 0;
}

// Windowing and summation of `count` steps (up to four) of one channel, step r's values
// beginning at at[r], converted to 16-bit PCM into pcm[r]. The steps share each load of the
// window coefficients.
void WindowSteps(const float* hist, const int* at, int count, int16_t (*pcm)[32]) {
    const float* block[4][16];
    for (int r = 0; r < count; ++r)
        for (int k = 0; k < 16; ++k) {
            int p = at[r] + 64 * k;
            if (p >= kVecHistory) p -= kVecHistory;
            block[r][k] = hist + p;
        }
    // As ToPcm16: NaN gives 0, then clipping and truncation toward zero.
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (int q = 0; q < 8; ++q) {
        __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int i = 0; i < 8; ++i) {
            const __m128 wa = _mm_load_ps(g_Window + 64 * i + 4 * q);
            const __m128 wb = _mm_load_ps(g_Window + 64 * i + 32 + 4 * q);
            for (int r = 0; r < count; ++r) {
                acc[r] = _mm_add_ps(acc[r], _mm_mul_ps(_mm_load_ps(block[r][2 * i] + 4 * q), wa));
                acc[r] = _mm_add_ps(acc[r], _mm_mul_ps(_mm_load_ps(block[r][2 * i + 1] + 32 + 4 * q), wb));
            }
        }
        for (int r = 0; r < count; ++r) {
            const __m128 a = _mm_and_ps(acc[r], _mm_cmpord_ps(acc[r], acc[r]));
            const __m128i w = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(a, lo), hi));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pcm[r] + 4 * q), _mm_packs_epi32(w, w));
        }
    }
}

// Up to four steps of channel `ch` from x[k], subband k of the four slots. pcm[r] receives
// the 32 samples of step r.
void VecSteps(const F4* x, int count, int ch, int16_t (*pcm)[32]) {
    F4 X[32];
    Dct<32>(x, X);
    alignas(16) float slotX[4][32];
    for (int q = 0; q < 8; ++q) {
        __m128 r[4] = {X[4 * q].v, X[4 * q + 1].v, X[4 * q + 2].v, X[4 * q + 3].v};
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int k = 0; k < 4; ++k) _mm_store_ps(slotX[k] + 4 * q, r[k]);
    }
    float* hist = g_Synth.vecHistory[ch];
    int pos = g_Synth.pos[ch];
    int at[4];
    for (int k = 0; k < count; ++k) {
        pos -= 64;
        if (pos < 0) pos += kVecHistory;
        at[k] = pos;
        PutMatrixed(slotX[k], hist + pos);
    }
    WindowSteps(hist, at, count, pcm);
    g_Synth.pos[ch] = pos;
}

// Up to four steps from rows of 32 subband values, row r at rows + rowStride * r.
void VecStepsFromRows(const float* rows, int rowStride, int count, int ch, int16_t (*pcm)[32]) {
    F4 x[32];
    for (int q = 0; q < 8; ++q) {
        __m128 r[4];
        for (int k = 0; k < 4; ++k) r[k] = k < count ? _mm_loadu_ps(rows + rowStride * k + 4 * q) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int k = 0; k < 4; ++k) x[4 * q + k] = F4(r[k]);
    }
    VecSteps(x, count, ch, pcm);
}

// `count` samples of one channel into the output, at every position (outStep 1) or every
// second one (outStep 2; `out` points at the first sample of `channel`).
void PutSamples(const int16_t* pcm, int count, uint8_t* out, int outStep, int channel) {
    const int bytes = g_Synth.bits / 8;
    if (bytes == 1) {
        for (int j = 0; j < count; ++j) out[j * outStep] = Pcm8From16(pcm[j]);
    } else if (outStep == 1) {
        std::memcpy(out, pcm, size_t(count) * 2);
    } else {
        // Each sample doubled into both halves of a frame, and the other channel's half
        // kept; frames start at the left sample.
        uint8_t* frames = out - 2 * channel;
        const __m128i keep = _mm_set1_epi32(channel ? 0x0000FFFF : int(0xFFFF0000u));
        for (int q = 0; q < count / 8; ++q) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 8 * q));
            const __m128i halves[2] = {_mm_unpacklo_epi16(s, s), _mm_unpackhi_epi16(s, s)};
            for (int h = 0; h < 2; ++h) {
                __m128i* to = reinterpret_cast<__m128i*>(frames + 32 * q + 16 * h);
                const __m128i old = _mm_loadu_si128(to);
                _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, halves[h])));
            }
        }
        for (int j = count / 8 * 8; j < count; ++j) std::memcpy(out + 4 * j, pcm + j, 2);
    }
}

// Two channels' samples interleaved, left first.
void PutPairs(const int16_t* left, const int16_t* right, int count, uint8_t* out) {
    if (g_Synth.bits == 8) {
        for (int j = 0; j < count; ++j) {
            out[2 * j] = Pcm8From16(left[j]);
            out[2 * j + 1] = Pcm8From16(right[j]);
        }
        return;
    }
    for (int q = 0; q < count / 8; ++q) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 8 * q));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 8 * q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * q), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * q + 16), _mm_unpackhi_epi16(l, r));
    }
}

// Layers I and II on the vector path, four slots at a time.
void VecSlots(const float* block, int slots, uint8_t* out) {
    const Handling handling = g_Synth.handling;
    const int bytes = g_Synth.bits / 8;
    alignas(16) float rows[2][4][32];
    int16_t pcm[2][4][32];
    for (int t = 0; t < slots; t += 4) {
        const int count = std::min(4, slots - t);
        const float* slot = block + 64 * t;
        if (handling == kSingle) {
            VecStepsFromRows(slot, 64, count, 0, pcm[0]);
        } else {
            // Interleaved pairs: left and right apart, or their average for the mix.
            for (int k = 0; k < count; ++k)
                for (int q = 0; q < 8; ++q) {
                    const __m128 a = _mm_loadu_ps(slot + 64 * k + 8 * q);
                    const __m128 b = _mm_loadu_ps(slot + 64 * k + 8 * q + 4);
                    const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                    const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
                    if (handling == kMix) {
                        _mm_store_ps(rows[0][k] + 4 * q, _mm_mul_ps(_mm_add_ps(l, r), _mm_set1_ps(0.5f)));
                    } else {
                        _mm_store_ps(rows[0][k] + 4 * q, l);
                        _mm_store_ps(rows[1][k] + 4 * q, r);
                    }
                }
            if (handling == kStereo) {
                // Both channels share one write position that moves once per slot.
                const int pos = g_Synth.pos[0];
                VecStepsFromRows(rows[0][0], 32, count, 0, pcm[0]);
                g_Synth.pos[1] = pos;
                VecStepsFromRows(rows[1][0], 32, count, 1, pcm[1]);
            } else {
                VecStepsFromRows(handling == kRight ? rows[1][0] : rows[0][0], 32, count, 0, pcm[0]);
            }
        }
        for (int k = 0; k < count; ++k) {
            if (handling == kStereo) {
                PutPairs(pcm[0][k], pcm[1][k], 32, out);
                out += 64 * bytes;
            } else {
                PutSamples(pcm[0][k], 32, out, 1, 0);
                out += 32 * bytes;
            }
        }
    }
}

// Layer III on the vector path: one channel's 18 slots, slot after slot or, by subband,
// subband k's 18 values at lines + 18 k (with two readable values behind the last).
void VecGranule(const float* slots, bool bySubband, int ch, int outChannels, uint8_t* out) {
    const int bytes = g_Synth.bits / 8;
    int16_t pcm[4][32];
    for (int t = 0; t < 18; t += 4) {
        const int count = std::min(4, 18 - t);
        if (bySubband) {
            F4 x[32];
            for (int k = 0; k < 32; ++k) x[k] = F4(_mm_loadu_ps(slots + 18 * k + t));
            VecSteps(x, count, ch, pcm);
        } else {
            VecStepsFromRows(slots + 32 * t, 32, count, ch, pcm);
        }
        for (int k = 0; k < count; ++k) {
            PutSamples(pcm[k], 32, out, outChannels, ch);
            out += 32 * bytes * outChannels;
        }
    }
}
#endif

}  // namespace

void UseVectors(bool on) { g_UseVectors = on && SP_MPEG_VECTORS; }
bool VectorsWanted() { return g_UseVectors; }
bool HasVectors() { return SP_MPEG_VECTORS; }
bool SynthOnVectors() { return g_Synth.vectors; }

int16_t ToPcm16(float v) {
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;  // NaN from damaged data gives 0
    if (v >= 32767.0f) return 32767;
    return int16_t(int(v));  // truncated toward zero
}

uint8_t ToPcm8(float v) { return Pcm8From16(ToPcm16(v)); }

void SynthInit() {
    for (int n = 32, l = 0; n >= 2; n /= 2, ++l)
        for (int k = 0; k < n / 2; ++k) g_Butterfly[l][k] = float(1.0 / (2.0 * std::cos(kPi * (2 * k + 1) / (2.0 * n))));
    BuildWindow();
    SynthReset();
}

void SynthReset() {
    std::memset(g_Synth.history, 0, sizeof g_Synth.history);
    std::memset(g_Synth.vecHistory, 0, sizeof g_Synth.vecHistory);
    g_Synth.pos[0] = g_Synth.pos[1] = 0;
}

void SynthSelect(int bits, int rateReduction, Handling handling) {
    g_Synth.bits = bits == 8 ? 8 : 16;
    g_Synth.n = 32 >> (rateReduction < 0 ? 0 : rateReduction > 2 ? 2 : rateReduction);
    g_Synth.handling = handling;
    g_Synth.vectors = g_UseVectors && g_Synth.n == 32;
}

void SynthSlots(const float* block, int slots, uint8_t* out) {
#if SP_MPEG_VECTORS
    if (g_Synth.vectors) return VecSlots(block, slots, out);
#endif
    Synth& s = g_Synth;
    const int n = s.n;
    const int bytes = s.bits / 8;
    for (int t = 0; t < slots; ++t) {
        const float* slot = block + 64 * t;
        switch (s.handling) {
        case kSingle: StepN(slot, 1, false, 0, out, 1); out += n * bytes; break;
        case kLeft: StepN(slot, 2, false, 0, out, 1); out += n * bytes; break;
        case kRight: StepN(slot + 1, 2, false, 0, out, 1); out += n * bytes; break;
        case kMix: StepN(slot, 2, true, 0, out, 1); out += n * bytes; break;
        case kStereo: {
            // Both channels share one write position that moves once per slot.
            const int pos = s.pos[0];
            StepN(slot, 2, false, 0, out, 2);
            s.pos[1] = pos;
            StepN(slot + 1, 2, false, 1, out + bytes, 2);
            out += 2 * n * bytes;
            break;
        }
        }
    }
}

void SynthGranule(const float* slots, int channel, int outChannels, uint8_t* out) {
    Synth& s = g_Synth;
    const int n = s.n;
    const int bytes = s.bits / 8;
    const int ch = outChannels == 2 ? (channel ? 1 : 0) : 0;
    if (outChannels == 2) out += ch * bytes;
#if SP_MPEG_VECTORS
    if (s.vectors) return VecGranule(slots, false, ch, outChannels, out);
#endif
    for (int t = 0; t < 18; ++t) {
        StepN(slots + 32 * t, 1, false, ch, out, outChannels);
        out += n * bytes * outChannels;
    }
}

void SynthGranuleBySubband(const float* lines, int channel, int outChannels, uint8_t* out) {
#if SP_MPEG_VECTORS
    const int ch = outChannels == 2 ? (channel ? 1 : 0) : 0;
    if (outChannels == 2) out += ch * (g_Synth.bits / 8);
    VecGranule(lines, true, ch, outChannels, out);
#else
    (void)lines, (void)channel, (void)outChannels, (void)out;
#endif
}

}  // namespace mpeg
