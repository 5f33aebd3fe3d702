// The MPEG audio decoder object: MPEG frames found behind an ID3v2 tag or a RIFF wrapper,
// decoded by the MPEG core (inner decoder) and converted to the library's output format by
// one ACM stage when the two differ (outer decoder). Used through `outer` like a
// WaveDecoder.
#pragma once

#include "Sound/MpegCore.h"
#include "Sound/SoundDecoder.h"

struct MpegDecoder {
    SoundDecoder outer;  // output format: the library's; its own input is the object's input
    SoundDecoder inner;  // reads the outer input; output format: the core's PCM
    MpegHeader header;
    MpegFrameFormat format;
    uint32_t dataLength;  // bytes of MPEG data (tags and wrapper excluded)
    uint32_t firstFrame;  // source position of the first frame header
    int (*innerBaseOpen)(SoundDecoder* d, const void* source, int size);
    int (*innerBaseCloseStream)(SoundDecoder* d);
    HACMSTREAM acm;  // null when no conversion is needed
    int (*outerBaseClose)(SoundDecoder* d);
    int (*outerBaseOpen)(SoundDecoder* d, const void* source, int size);
    int (*outerBaseCloseStream)(SoundDecoder* d);
    int (*outerBaseRead)(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced);
    // What the frames' own headers say, walked at the open:
    uint32_t frameCount;     // frames from the first up to the end or the first that does not go on
    int32_t largestFrame;    // bytes of the largest frame at any of their bitrates, padded
    int32_t wholeConstant;   // 1 when every frame has the first one's bitrate and they reach the end
};

int InitMpegDecoder(MpegDecoder* m);
