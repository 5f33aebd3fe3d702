// MPEG audio (Layers I to III): a damaged file behind its ID3v2 tag or RIFF wrapper found,
// decoded by the core and converted to the output format, read as a stream plays it.
#include "FuzzSound.h"
#include "Sound/MpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MpegDecoder m;
    if (!InitMpegDecoder(&m)) return 0;
    fuzz::DecodeSome(&m.outer, data, size);
    return 0;
}
