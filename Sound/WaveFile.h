// The writer of the RIFF WAVE files the library reads: PCM at any rate, channel count and
// sample size, and the chunks "cue " (loop points), "xhdr" (play limit, scrambling) and
// "orgh" (the format after decompression). Chunks are written in the order they are added,
// each body exactly as long as given (the reader does not skip pad bytes either).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/MMReg.h"

WAVEFORMATEX MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);

class WaveWriter {
public:
    // "fmt " with the first bodySize bytes of the format (16 leaves out the extra size).
    WaveWriter& Format(const WAVEFORMATEX& f, uint32_t bodySize = 18);
    WaveWriter& Orgh(const WAVEFORMATEX& f);
    // "cue " with one point per position (sample frames).
    WaveWriter& Cue(const std::vector<uint32_t>& positions);
    // "xhdr": its size 16, the play-length limit, the scramble flag and the seed. With the
    // flag 1 the "data" added after it is scrambled.
    WaveWriter& Xhdr(uint32_t limit, uint32_t scramble = 0, uint32_t seed = 0);
    WaveWriter& Data(const void* bytes, size_t n);
    // Any chunk; declaredSize overrides the size field (for damaged files) when not -1.
    WaveWriter& Chunk(const char id[4], const void* body, size_t n, int64_t declaredSize = -1);
    // The whole file; the RIFF size covers everything written.
    std::vector<uint8_t> Bytes() const;
    bool Save(const char* path) const;  // a system path

private:
    std::vector<uint8_t> body_;
    bool scramble_ = false;
    uint32_t seed_ = 0;
};

// Interleaved 16-bit PCM test signal: a sine of the given frequency and amplitude.
std::vector<int16_t> MakeTone(uint32_t rate, uint16_t channels, size_t frames, double hz,
                              double amplitude = 12000.0);
