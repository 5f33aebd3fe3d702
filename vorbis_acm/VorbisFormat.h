// The layout of Ogg Vorbis data in a RIFF WAVE file, shared by the codec module
// ("vorbis.acm") and the encoder; README.md in this folder describes it.
#pragma once

#include <cstdint>

namespace vorbiswav {

// Every tag carries one complete Ogg Vorbis stream in "data"; the codec decodes them alike.
constexpr uint16_t kTags[] = {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771};
constexpr uint16_t kDefaultTag = 0x674F;

inline bool IsTag(uint16_t tag) {
    for (uint16_t t : kTags)
        if (t == tag) return true;
    return false;
}

// "fmt " of such a file: the tag, the PCM's channels and sample rate, nAvgBytesPerSec the
// average of compressed bytes per second rounded down (so that sizes computed from it are
// never short), nBlockAlign 1, wBitsPerSample 0, cbSize 0. The decoded PCM is 16-bit.
constexpr uint16_t kBlockAlign = 1;

// Decoded bytes for n compressed bytes (an upper bound) and the reverse estimate.
inline uint64_t DecodedFrames(uint64_t compressed, uint32_t rate, uint32_t avgBytes) {
    if (avgBytes == 0) avgBytes = 1;
    return (compressed * rate + avgBytes - 1) / avgBytes;
}
inline uint64_t CompressedForFrames(uint64_t frames, uint32_t rate, uint32_t avgBytes) {
    if (rate == 0) return 0;
    return frames * avgBytes / rate;
}

}  // namespace vorbiswav
