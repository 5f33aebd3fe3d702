// demosound: synthesizes the demo game's sounds. Music is written in the Ogg Vorbis WAV
// layout that "vorbis.acm" decodes; sound effects are 16-bit PCM; the voices are PCM, MPEG
// Layer III and MPEG Layer II (libavcodec's encoders). The voices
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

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

// Mono PCM as an MPEG audio stream, frame after frame (no container), by libavcodec's
// encoder of that layer: "mp2" for Layer II, "libmp3lame" for Layer III.
bool WriteMpeg(const fs::path& path, const std::vector<int16_t>& pcm, int rate, AVCodecID codecId, int bitrate) {
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec) {
        std::fprintf(stderr, "demosound: libavcodec has no encoder for %s\n", path.filename().string().c_str());
        return false;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> bytes;
    bool ok = c && frame && packet;
    if (ok) {
        c->bit_rate = bitrate;
        c->sample_rate = rate;
        av_channel_layout_default(&c->ch_layout, 1);
        // The first sample format the encoder takes of those we can write.
        c->sample_fmt = AV_SAMPLE_FMT_NONE;
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) {
                c->sample_fmt = *f;
                break;
            }
        ok = c->sample_fmt != AV_SAMPLE_FMT_NONE && avcodec_open2(c, codec, nullptr) >= 0;
    }
    auto drain = [&]() {
        for (;;) {
            const int r = avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (size_t at = 0; ok && at < pcm.size(); at += size_t(c->frame_size)) {
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0 && av_frame_make_writable(frame) >= 0;
        for (int i = 0; ok && i < c->frame_size; ++i) {
            const int16_t v = at + size_t(i) < pcm.size() ? pcm[at + size_t(i)] : 0;
            if (c->sample_fmt == AV_SAMPLE_FMT_FLTP) reinterpret_cast<float*>(frame->data[0])[i] = float(v) / 32768.f;
            else reinterpret_cast<int16_t*>(frame->data[0])[i] = v;
        }
        ok = ok && avcodec_send_frame(c, frame) >= 0 && drain();
        av_frame_unref(frame);
    }
    ok = ok && avcodec_send_frame(c, nullptr) >= 0 && drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    if (!ok || bytes.empty()) {
        std::fprintf(stderr, "demosound: cannot encode %s\n", path.string().c_str());
        return false;
    }
    return WriteFile(path, bytes);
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
    // The voices: the first as PCM, the second as MPEG-1 Layer III at 44100 Hz, the third as
    // MPEG-2 Layer II at 22050 Hz; the game finds each under its .wav name and tells the
    // kind by its bytes.
    ok = ok && WritePcm(out / "Voice" / "v_001.wav", Voice(rate, 1, 11), rate, 1) &&
         WriteMpeg(out / "Voice" / "v_002.wav", Voice(44100, 2, 14), 44100, AV_CODEC_ID_MP3, 64000) &&
         WriteMpeg(out / "Voice" / "v_003.wav", Voice(22050, 3, 17), 22050, AV_CODEC_ID_MP2, 64000);
    return ok ? 0 : 1;
}
