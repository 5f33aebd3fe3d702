// RIFF WAVE sounds: the chunk walk, the ACM stages (PCM conversion and the Vorbis codec) and
// the descrambler, on a damaged file read as a stream plays it.
#include "FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::AddVorbisDriver();
    WaveDecoder d;
    InitWaveDecoder(&d);
    fuzz::DecodeSome(&d, data, size);
    return 0;
}
