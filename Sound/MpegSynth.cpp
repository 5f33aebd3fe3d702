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

// The window: the prototype low-pass of a 32-band cosine-modulated bank, D[n] = 32 h[n] with
// the sign of every second block of 64 inverted. The prototype is a root-raised-cosine
// low-pass with its -3 dB point at pi/64, so that neighbouring bands add up to unity power,
// shortened to 512 taps with a Kaiser window.
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

void BuildWindow() {
    const double T = 64.0, beta = 0.5, kaiser = 2.5;
    double h[513];
    double sum = 0;
    for (int n = 0; n <= 512; ++n) {
        const double t = (n - 256) / T;
        double v;
        if (n == 256) {
            v = 1 - beta + 4 * beta / kPi;
        } else if (std::fabs(std::fabs(4 * beta * t) - 1) < 1e-9) {
            v = beta / std::sqrt(2.0) *
                ((1 + 2 / kPi) * std::sin(kPi / (4 * beta)) + (1 - 2 / kPi) * std::cos(kPi / (4 * beta)));
        } else {
            v = (std::sin(kPi * t * (1 - beta)) + 4 * beta * t * std::cos(kPi * t * (1 + beta))) /
                (kPi * t * (1 - (4 * beta * t) * (4 * beta * t)));
        }
        const double r = (n - 256) / 256.0;
        v *= BesselI0(kaiser * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(kaiser);
        h[n] = v;
        sum += v;
    }
    // Unity gain through analysis and synthesis: the prototype's DC gain is 2.
    for (int n = 0; n < 512; ++n) {
        const double d = 32.0 * h[n] * 2.0 / sum;
        g_Window[n] = float(((n / 64) & 1) ? -d : d);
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
