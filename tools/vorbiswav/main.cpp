// vorbiswav: wraps a 16-bit PCM WAV into the Ogg Vorbis WAV layout that "vorbis.acm"
// decodes (vorbis_acm/README.md), carrying its "cue " and "xhdr" chunks over.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Sound/SoundIo.h"
#include "vorbis_acm/VorbisEncode.h"

namespace {

// Reads a little-endian value byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. Four bytes must be readable at p; callers check the chunk's size first.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The body of a chunk, or false when it is missing or runs past the file.
bool Body(SoundIo& io, int (*find)(SoundIo*, RiffChunk*), std::vector<uint8_t>& out) {
    RiffChunk c;
    // The size comes from the file, so it is compared with the bytes left before it is used to
    // allocate the buffer.
    if (!find(&io, &c) || c.size > io.size - io.position) return false;
    out.resize(c.size);
    int got = 0;
    return io.Read(&io, out.data(), int(c.size), &got) && got == int(c.size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorbiswav IN.wav OUT.wav [-q QUALITY] [-t TAG]\n"
                             "  IN is 16-bit PCM, mono or stereo; QUALITY from -0.1 to 1.0 (0.4);\n"
                             "  TAG one of 0x674F 0x6750 0x6751 0x676F 0x6770 0x6771 (0x674F).\n");
        return 2;
    }
    vorbiswav::WaveOptions o;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "-q")) o.quality = float(std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "-t")) o.tag = uint16_t(std::strtoul(argv[i + 1], nullptr, 0));
        else {
            std::fprintf(stderr, "vorbiswav: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    SoundIo io;
    InitMemoryIo(&io);
    std::vector<uint8_t> fmt, data, cue, xhdr;
    // The format body needs at least 16 bytes because the bit depth is read from bytes 14 and 15
    // below.
    if (!io.Open(&io, file.data(), int(file.size())) || !Body(io, riffFindFmt, fmt) || fmt.size() < 16 ||
        !Body(io, riffFindData, data)) {
        std::fprintf(stderr, "vorbiswav: %s is not a readable WAV file\n", argv[1]);
        return 1;
    }
    const uint16_t tag = uint16_t(fmt[0] | (fmt[1] << 8)), channels = uint16_t(fmt[2] | (fmt[3] << 8));
    const uint16_t bits = uint16_t(fmt[14] | (fmt[15] << 8));
    const uint32_t rate = U32(&fmt[4]);
    if (tag != WAVE_FORMAT_PCM || bits != 16 || (channels != 1 && channels != 2) || rate == 0) {
        std::fprintf(stderr, "vorbiswav: only 16-bit PCM, mono or stereo, is wrapped\n");
        return 1;
    }
    // The body is a count followed by 24-byte cue points, so two points need 4 + 2 * 24 = 52
    // bytes. Each point's position is its second field: 4 + 4 = 8 for the first and 4 + 24 + 4 =
    // 32 for the second. Without two points the options keep their default cue.
    if (Body(io, riffFindCue, cue) && cue.size() >= 52 && U32(cue.data()) >= 2)
        o.cue = {U32(&cue[8]), U32(&cue[32])};
    if (Body(io, riffFindXhdr, xhdr) && xhdr.size() >= 16) {
        o.xhdr = true;
        o.limit = U32(&xhdr[4]);
        o.scramble = U32(&xhdr[8]);
        o.seed = U32(&xhdr[12]);
    }
    // Division drops an incomplete last frame: 10 bytes of stereo give 2 frames, and the last 2
    // bytes are ignored.
    const size_t frames = data.size() / (2u * channels);
    std::vector<int16_t> pcm(frames * channels);
    // Joined as unsigned first and then converted, so the bytes FF FF become -1.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    std::vector<uint8_t> wav;
    if (!vorbiswav::EncodeWave(pcm.data(), frames, channels, rate, o, wav)) {
        std::fprintf(stderr, "vorbiswav: cannot encode (tag or quality out of range, or no samples)\n");
        return 1;
    }
    // Opened only after encoding has succeeded, so a failed run leaves an existing output file as
    // it was.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    if (!out.good()) {
        std::fprintf(stderr, "vorbiswav: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
