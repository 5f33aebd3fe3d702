// demosound: synthesizes the demo game's sounds. Music is written in the Ogg Vorbis WAV
// layout that "vorbis.acm" decodes; sound effects and voices are 16-bit PCM. The voices
// rise and fall in level syllable by syllable, so that a mouth following the voice level
// has something to follow.
//
//     demosound OUTDIR
//
// writes OUTDIR/BGM/demo_a.wav, demo_b.wav (music, looping), OUTDIR/SE/se_chime.wav,
// se_door.wav and OUTDIR/Voice/v_001.wav .. v_003.wav.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Sound/WaveFile.h"
#include "vorbis_acm/VorbisEncode.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source, so that every build writes the same sounds.
struct Noise {
    uint32_t state = 0x2545F491u;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

int16_t Clip(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return int16_t(std::lrint(v));
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A soft plucked voice: a few harmonics under an attack-decay envelope.
double Pluck(double t, double hz, double length) {
    if (t < 0 || t >= length) return 0;
    const double env = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / length);
    return env * (std::sin(2 * kPi * hz * t) + 0.35 * std::sin(4 * kPi * hz * t) +
                  0.12 * std::sin(6 * kPi * hz * t));
}

// A pad that swells and fades over its whole length.
double Pad(double t, double hz, double length) {
    if (t < 0 || t >= length) return 0;
    const double env = std::sin(kPi * t / length);
    return env * (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 1.005 * t));
}

// A looping piece of four bars: a chord pad under an arpeggio, stereo. The loop is the
// whole piece, so each bar's tail is written into the start again.
std::vector<int16_t> Piece(uint32_t rate, const int (&chords)[4][3], double tempo, int arpShift) {
    const double beat = 60.0 / tempo, bar = 4 * beat, total = 4 * bar;
    const size_t frames = size_t(total * rate);
    std::vector<double> l(frames), r(frames);
    auto add = [&](double start, double length, auto&& voice, double hz, double gain, double pan) {
        const size_t first = size_t(start * rate), count = size_t((length + 0.5) * rate);
        for (size_t i = 0; i < count; ++i) {
            const double v = voice(double(i) / rate, hz, length) * gain;
            const size_t at = (first + i) % frames;  // wraps into the loop's start
            l[at] += v * (1.0 - pan);
            r[at] += v * pan;
        }
    };
    for (int b = 0; b < 4; ++b) {
        for (int n = 0; n < 3; ++n) add(b * bar, bar, Pad, Midi(chords[b][n] - 12), 2200.0, 0.3 + 0.2 * n);
        for (int s = 0; s < 8; ++s) {
            const int note = chords[b][(s + arpShift) % 3] + (s >= 4 ? 12 : 0);
            add(b * bar + s * beat / 2, beat * 1.5, Pluck, Midi(note), 3800.0, s % 2 ? 0.7 : 0.3);
        }
    }
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        pcm[2 * i] = Clip(l[i]);
        pcm[2 * i + 1] = Clip(r[i]);
    }
    return pcm;
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "demosound: cannot write %s\n", path.string().c_str());
    return bool(out);
}

bool WritePcm(const fs::path& path, const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = uint16_t(2 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    WaveWriter w;
    w.Format(f, 16).Data(pcm.data(), pcm.size() * sizeof(int16_t));
    return WriteFile(path, w.Bytes());
}

bool WriteMusic(const fs::path& path, const std::vector<int16_t>& pcm, uint32_t rate) {
    vorbiswav::WaveOptions o;
    o.quality = 0.2f;
    const uint32_t frames = uint32_t(pcm.size() / 2);
    o.cue = {0, frames};
    std::vector<uint8_t> wav;
    if (!vorbiswav::EncodeWave(pcm.data(), frames, 2, rate, o, wav)) {
        std::fprintf(stderr, "demosound: cannot encode %s\n", path.string().c_str());
        return false;
    }
    return WriteFile(path, wav);
}

// A voice line: syllables of a formant-like buzz, each with its own pitch and loudness,
// separated by short breaths, so the level rises and falls many times a second.
std::vector<int16_t> Voice(uint32_t rate, int seed, int syllables) {
    Noise noise;
    noise.state += uint32_t(seed) * 7919u;
    std::vector<int16_t> pcm;
    const double base = 180.0 + 40.0 * seed;
    for (int s = 0; s < syllables; ++s) {
        const double length = 0.12 + 0.08 * ((s * 5 + seed) % 3);
        const double pitch = base * (1.0 + 0.12 * std::sin(s * 1.7 + seed));
        const double loud = 6000.0 + 14000.0 * (0.5 + 0.5 * std::sin(s * 2.3 + seed));
        const double formant = 700.0 + 500.0 * ((s + seed) % 4);
        const size_t n = size_t(length * rate);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            const double env = std::sin(kPi * t / length);
            const double phase = std::fmod(t * pitch, 1.0);
            const double buzz = (1.0 - 2.0 * phase) * (0.6 + 0.4 * std::sin(2 * kPi * formant * t));
            pcm.push_back(Clip(loud * env * (buzz + 0.05 * noise.Next())));
        }
        const size_t gap = size_t((0.04 + 0.03 * (s % 2)) * rate);
        pcm.insert(pcm.end(), gap, 0);
    }
    return pcm;
}

// A bell-like chime: inharmonic partials decaying at their own rates.
std::vector<int16_t> Chime(uint32_t rate) {
    const size_t n = size_t(1.2 * rate);
    std::vector<int16_t> pcm(n);
    const double partials[][3] = {{1318.5, 1.0, 3.0}, {2637.0, 0.5, 5.0}, {3551.0, 0.3, 7.0}, {1976.0, 0.4, 4.0}};
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2 * kPi * p[0] * t);
        pcm[i] = Clip(9000.0 * std::min(1.0, t / 0.003) * v);
    }
    return pcm;
}

// A door knock: two low thumps of filtered noise.
std::vector<int16_t> Knock(uint32_t rate) {
    Noise noise;
    const size_t n = size_t(0.7 * rate);
    std::vector<int16_t> pcm(n);
    double low = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double env = 0;
        for (double at : {0.0, 0.28})
            if (t >= at) env += std::exp(-28.0 * (t - at));
        low += (noise.Next() - low) * 0.08;
        const double thump = std::sin(2 * kPi * 95.0 * t) * 0.7 + low * 2.5;
        pcm[i] = Clip(16000.0 * env * thump);
    }
    return pcm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demosound OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    for (const char* sub : {"BGM", "SE", "Voice"}) fs::create_directories(out / sub, ec);
    if (ec) {
        std::fprintf(stderr, "demosound: cannot create %s\n", out.string().c_str());
        return 1;
    }
    const uint32_t musicRate = 22050, rate = 22050;
    // Two pieces for the cross-fade: a bright one and a calmer one in another key.
    const int chordsA[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int chordsB[4][3] = {{57, 60, 64}, {53, 57, 60}, {50, 53, 57}, {52, 56, 59}};
    bool ok = WriteMusic(out / "BGM" / "demo_a.wav", Piece(musicRate, chordsA, 112.0, 0), musicRate) &&
              WriteMusic(out / "BGM" / "demo_b.wav", Piece(musicRate, chordsB, 84.0, 1), musicRate) &&
              WritePcm(out / "SE" / "se_chime.wav", Chime(rate), rate, 1) &&
              WritePcm(out / "SE" / "se_door.wav", Knock(rate), rate, 1);
    for (int v = 1; ok && v <= 3; ++v) {
        char name[32];
        std::snprintf(name, sizeof name, "v_%03d.wav", v);
        ok = WritePcm(out / "Voice" / name, Voice(rate, v, 8 + 3 * v), rate, 1);
    }
    return ok ? 0 : 1;
}
