// Layer III frame decoding.
#include "Sound/MpegInternal.h"

namespace mpeg {

int Layer3Start() { return 0; }
void Layer3ResetReservoir() {}
MpegFrameResult Layer3Frame(const uint8_t*, uint8_t*) { return {0, 0}; }
MpegFrameResult Layer3FrameLsf(const uint8_t*, uint8_t*) { return {0, 0}; }

}  // namespace mpeg
