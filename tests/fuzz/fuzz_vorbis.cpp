// The codec module "vorbis.acm": a damaged Ogg Vorbis stream in a well-formed WAVE file
// (the first input byte picks the channels and rate of its format), decoded through the ACM.
#include "FuzzSound.h"
#include "Sound/WaveFile.h"
#include "vorbis_acm/VorbisFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::AddVorbisDriver();
    if (size < 1) return 0;
    static const uint32_t kRates[4] = {44100, 22050, 48000, 11025};
    const WAVEFORMATEX pcm = MakePcmFormat(kRates[data[0] & 3], uint16_t(1 + ((data[0] >> 2) & 1)), 16);
    WAVEFORMATEX f = pcm;
    f.wFormatTag = vorbiswav::kTags[(data[0] >> 3) % 6];
    f.nAvgBytesPerSec = 16000;
    f.nBlockAlign = vorbiswav::kBlockAlign;
    f.wBitsPerSample = 0;
    f.cbSize = 0;
    const std::vector<uint8_t> wav = WaveWriter().Format(f).Orgh(pcm).Data(data + 1, size - 1).Bytes();
    WaveDecoder d;
    InitWaveDecoder(&d);
    fuzz::DecodeSome(&d, wav.data(), wav.size());
    return 0;
}
