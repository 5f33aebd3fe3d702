/*
 * Builds RIFF WAVE images in memory and makes test tones to put in them. The chunk methods append
 * to body_ through Chunk and return the writer, so calls can be chained; Bytes puts the 12-byte
 * RIFF header in front, and Save writes that result to disk. Xhdr leaves its flag and seed behind
 * for Data, so it has to come before the data it should scramble.
 */
#include "Sound/WaveFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Sound/WaveScramble.h"

WAVEFORMATEX MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // One frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, so at 44100 Hz the
    // byte rate below is 176400.
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    f.cbSize = 0;
    return f;
}

namespace {
std::vector<uint8_t> FormatBytes(const WAVEFORMATEX& f) {
    std::vector<uint8_t> b;
    plat::PutU16(b, f.wFormatTag);
    plat::PutU16(b, f.nChannels);
    plat::PutU32(b, f.nSamplesPerSec);
    plat::PutU32(b, f.nAvgBytesPerSec);
    plat::PutU16(b, f.nBlockAlign);
    plat::PutU16(b, f.wBitsPerSample);
    plat::PutU16(b, f.cbSize);
    return b;
}
}  // namespace

WaveWriter& WaveWriter::Format(const WAVEFORMATEX& f, uint32_t bodySize) {
    std::vector<uint8_t> b = FormatBytes(f);
    b.resize(bodySize, 0);
    return Chunk("fmt ", b.data(), b.size());
}

WaveWriter& WaveWriter::Orgh(const WAVEFORMATEX& f) {
    std::vector<uint8_t> b = FormatBytes(f);
    return Chunk("orgh", b.data(), b.size());
}

// A count, then 24 bytes per point, so two positions make 4 + 48 = 52 bytes. Ids start at 1.
WaveWriter& WaveWriter::Cue(const std::vector<uint32_t>& positions) {
    std::vector<uint8_t> b;
    plat::PutU32(b, uint32_t(positions.size()));
    uint32_t id = 1;
    for (uint32_t p : positions) {
        plat::PutU32(b, id++);
        plat::PutU32(b, p);
        plat::PutBytes(b, "data", 4);
        plat::PutU32(b, 0);
        plat::PutU32(b, 0);
        plat::PutU32(b, p);
    }
    return Chunk("cue ", b.data(), b.size());
}

WaveWriter& WaveWriter::Xhdr(uint32_t limit, uint32_t scramble, uint32_t seed) {
    std::vector<uint8_t> b;
    plat::PutU32(b, 16);
    plat::PutU32(b, limit);
    plat::PutU32(b, scramble);
    plat::PutU32(b, seed);
    scramble_ = scramble == 1;
    seed_ = seed;
    return Chunk("xhdr", b.data(), b.size());
}

WaveWriter& WaveWriter::Data(const void* bytes, size_t n) {
    if (!scramble_) return Chunk("data", bytes, n);
    // The XOR works in place, so it runs on a copy and the caller's bytes stay unchanged. Each
    // call starts again from seed_.
    std::vector<uint8_t> b(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    wavscramble::Apply(b.data(), b.size(), seed_);
    return Chunk("data", b.data(), b.size());
}

WaveWriter& WaveWriter::Chunk(const char id[4], const void* body, size_t n, int64_t declaredSize) {
    plat::PutBytes(body_, id, 4);
    plat::PutU32(body_, declaredSize >= 0 ? uint32_t(declaredSize) : uint32_t(n));
    if (n) plat::PutBytes(body_, body, n);
    return *this;
}

std::vector<uint8_t> WaveWriter::Bytes() const {
    std::vector<uint8_t> out;
    plat::PutBytes(out, "RIFF", 4);
    // The 4 counts the "WAVE" tag: one chunk with a 10-byte body makes body_ 18 bytes long and
    // this field 22.
    plat::PutU32(out, uint32_t(4 + body_.size()));
    plat::PutBytes(out, "WAVE", 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

bool WaveWriter::Save(const char* path) const {
    std::vector<uint8_t> b = Bytes();
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands first so that the file is closed after a short write too; its result also
    // covers the final flush.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

std::vector<int16_t> MakeTone(uint32_t rate, uint16_t channels, size_t frames, double hz,
                              double amplitude) {
    std::vector<int16_t> pcm(frames * channels);
    // Radians per frame: 441 Hz at a rate of 44100 repeats every 100 frames. The cast below does
    // not clamp, so amplitude must stay within 32767.
    const double w = 2.0 * 3.14159265358979323846 * hz / double(rate);
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            // The second channel a little out of phase, so that a swap of channels shows.
            pcm[i * channels + c] = int16_t(std::lround(amplitude * std::sin(w * double(i) + 0.7 * c)));
        }
    }
    return pcm;
}
