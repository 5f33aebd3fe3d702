// The polyphase synthesis filter bank and the conversion to 16-bit or 8-bit PCM.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sound/MpegInternal.h"

namespace mpeg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The synthesis window D[0..511].
float g_Window[512];

struct Synth {
    int bits;
    int n;        // outputs per step: 32, 16, 8
    int stride;   // window coefficients of output j at stride * j
    Handling handling;
    float history[2][1024];  // 16 steps of 2N matrixed values, circular
    int pos[2];
};
Synth g_Synth;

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
template <int N>
inline void Dct(const float* x, float* X) {
    if constexpr (N == 1) {
        X[0] = x[0];
    } else {
        float a[N / 2], b[N / 2], A[N / 2], B[N / 2];
        const float* f = g_Butterfly[Level(N)];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * f[k];
        }
        Dct<N / 2>(a, A);
        Dct<N / 2>(b, B);
        for (int m = 0; m < N / 2; ++m) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + (m + 1 < N / 2 ? B[m + 1] : 0.0f);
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

}  // namespace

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
    g_Synth.pos[0] = g_Synth.pos[1] = 0;
}

void SynthSelect(int bits, int rateReduction, Handling handling) {
    g_Synth.bits = bits == 8 ? 8 : 16;
    g_Synth.n = 32 >> (rateReduction < 0 ? 0 : rateReduction > 2 ? 2 : rateReduction);
    g_Synth.handling = handling;
}

void SynthSlots(const float* block, int slots, uint8_t* out) {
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
    for (int t = 0; t < 18; ++t) {
        StepN(slots + 32 * t, 1, false, ch, out, outChannels);
        out += n * bytes * outChannels;
    }
}

}  // namespace mpeg
