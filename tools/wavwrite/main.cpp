// wavwrite: writes a RIFF WAVE file of PCM (a tone, or raw sample data) with the optional
// chunks the sound library reads: "cue " loop points, "xhdr" play limit and scrambling,
// "orgh" format after decompression.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Sound/WaveFile.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: wavwrite OUT.wav [-r RATE] [-c CHANNELS] [-b BITS] [-ms LENGTH] [-f HZ] [-a AMPLITUDE]\n"
                 "                [-in RAW.pcm] [-cue START END] [-xhdr LIMIT SCRAMBLE SEED]\n"
                 "                [-orgh RATE CHANNELS BITS]\n"
                 "  writes PCM at any rate, channel count and 8 or 16 bits: a sine tone of HZ (default\n"
                 "  440 Hz, 1000 ms) or the raw little-endian samples of RAW.pcm; START and END are\n"
                 "  loop points in sample frames.\n");
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. The whole
// argument must be a number; on failure v keeps its old value.
bool Num(const char* s, uint32_t& v) {
    char* end = nullptr;
    unsigned long x = std::strtoul(s, &end, 0);
    // An empty argument has to be tested on its own, because there the end pointer also stands at
    // the terminator. The upper limit matters where unsigned long is wider than 32 bits.
    if (!s[0] || *end || x > 0xFFFFFFFFul) return false;
    v = uint32_t(x);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    const char* out = argv[1];
    uint32_t rate = 44100, channels = 2, bits = 16, ms = 1000, hz = 440, amplitude = 12000;
    std::string raw;
    std::vector<uint32_t> cue;
    bool xhdr = false, orgh = false;
    uint32_t limit = 0, scramble = 0, seed = 0, oRate = 0, oChannels = 0, oBits = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // True when n values follow the option. An option with too few values matches no branch
        // and ends in the usage text, so argv is never read past its end.
        auto need = [&](int n) { return i + n < argc; };
        bool ok = true;
        if (a == "-r" && need(1)) ok = Num(argv[++i], rate);
        else if (a == "-c" && need(1)) ok = Num(argv[++i], channels);
        else if (a == "-b" && need(1)) ok = Num(argv[++i], bits);
        else if (a == "-ms" && need(1)) ok = Num(argv[++i], ms);
        else if (a == "-f" && need(1)) ok = Num(argv[++i], hz);
        else if (a == "-a" && need(1)) ok = Num(argv[++i], amplitude);
        else if (a == "-in" && need(1)) raw = argv[++i];
        else if (a == "-cue" && need(2)) {
            uint32_t s = 0, e = 0;
            ok = Num(argv[i + 1], s) && Num(argv[i + 2], e);
            cue = {s, e};
            // Skips the values just read; the loop's own step then moves past the last one. With
            // -cue at index 4, i becomes 6 and the next option is read at 7.
            i += 2;
        } else if (a == "-xhdr" && need(3)) {
            ok = Num(argv[i + 1], limit) && Num(argv[i + 2], scramble) && Num(argv[i + 3], seed);
            xhdr = true;
            i += 3;
        } else if (a == "-orgh" && need(3)) {
            ok = Num(argv[i + 1], oRate) && Num(argv[i + 2], oChannels) && Num(argv[i + 3], oBits);
            orgh = true;
            i += 3;
        } else ok = false;
        if (!ok) {
            Usage();
            return 2;
        }
    }
    // Checked before the tone is made and the format is filled in, where these values are narrowed
    // to 16 bits.
    if (rate == 0 || channels == 0 || channels > 8 || (bits != 8 && bits != 16) || amplitude > 32767) {
        std::fprintf(stderr, "wavwrite: unsupported format\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!raw.empty()) {
        std::ifstream f(raw, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "wavwrite: cannot read %s\n", raw.c_str());
            return 1;
        }
        // Raw samples are taken as they are: the rate, channel and bit options only describe them,
        // and the length, pitch and amplitude options have no effect here.
        data.assign(std::istreambuf_iterator<char>(f), {});
    } else {
        // Multiplied in 64 bits, since rate times milliseconds soon passes 32 bits: 44100 * 100000
        // is already 4.41 billion. At 44100 Hz, 1500 ms give 66150 frames.
        const size_t frames = size_t(uint64_t(rate) * ms / 1000);
        std::vector<int16_t> tone = MakeTone(rate, uint16_t(channels), frames, hz, amplitude);
        for (int16_t s : tone) {
            if (bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so the high byte is shifted up: 0
                // becomes 128, 12000 becomes 46 + 128 = 174, and -32768 becomes 0.
                data.push_back(uint8_t((s >> 8) + 128));
            } else {
                // Low byte first, as WAV files store 16-bit samples.
                data.push_back(uint8_t(s));
                data.push_back(uint8_t(uint16_t(s) >> 8));
            }
        }
    }
    WaveWriter w;
    w.Format(MakePcmFormat(rate, uint16_t(channels), uint16_t(bits)));
    if (orgh) w.Orgh(MakePcmFormat(oRate, uint16_t(oChannels), uint16_t(oBits)));
    // An empty list means the option was not given, because -cue stores exactly two values.
    if (!cue.empty()) w.Cue(cue);
    if (xhdr) w.Xhdr(limit, scramble, seed);
    w.Data(data.data(), data.size());
    const std::vector<uint8_t> bytes = w.Bytes();
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!o.good()) {
        std::fprintf(stderr, "wavwrite: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
