// The MPEG audio decoder core: frames of an MPEG-1 or MPEG-2 (lower sampling frequencies)
// Layer I, II or III stream turned into PCM. Process-wide state, one stream at a time, no
// heap, no files. The caller holds whole frames in memory (plus four readable bytes behind
// each) and provides the PCM output area.
#pragma once

#include <cstdint>

struct MpegHeader {
    int32_t id;             // 1 MPEG-1, 0 MPEG-2 (lower sampling frequencies)
    int32_t layer;          // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    int32_t protectionBit;  // 0: a 16-bit CRC follows the header
    int32_t bitrateIndex;
    int32_t samplingIndex;
    int32_t paddingBit;
    int32_t privateBit;
    int32_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension;
    int32_t rightsBit;
    int32_t originBit;
    int32_t emphasis;
    int32_t bitrate;        // kbit/s, 0 for free format and index 15
    int32_t sampleRate;     // Hz, 0 for the reserved index
};

struct MpegFrameFormat {
    int32_t channels;
    int32_t bits;
    int32_t outputRate;
    int32_t frameBytes;     // without padding
    int32_t maxFrameBytes;  // with one padding slot
    int32_t outputBytes;    // PCM bytes of one frame
};

struct MpegOptions {
    int32_t rateReduction;     // 0 full, 1 half, 2 quarter rate
    int32_t outputConversion;  // bits 1-0: 0 as is, 1 mix, 2 left, 3 right; bit 3: 8-bit
    int32_t bandLimitHz;       // at least 1000
};

// Input bytes of the frame in the low half, PCM bytes written in the high half.
struct MpegFrameResult {
    uint32_t inputBytes;
    uint32_t outputBytes;
};

int mpegInit();
int mpegSetOptions(const MpegOptions* options);
void mpegQueryOptions(MpegOptions* options);
int mpegFindHeader(const uint8_t* buffer, int length, MpegHeader* header, int* offset);
void mpegTables(const int32_t** bitrates, const int32_t** sampleRates);
int mpegCalcFormat(const MpegHeader* header, MpegFrameFormat* format);
int mpegDecodeInit(const MpegHeader* header);
MpegFrameResult mpegDecodeFrame(const uint8_t* frame, uint8_t* output);
int mpegResetReservoir();
int mpegNextFrameBytes(const uint8_t* frame);
// The bytes of the frame at `frame` by its own header (padding included), when it goes on
// with the stream whose first header is `stream`: the same version, layer and sampling
// rate, and a bitrate that the layer allows. 0 otherwise. maxBytes (when not null) receives
// the frame's length at its bitrate with a padding slot.
int mpegFrameLength(const uint8_t* frame, const MpegHeader* stream, int* maxBytes);

// Fills the header's fields from four header bytes (bitrate and sample rate included).
void mpegParseHeader(const uint8_t* bytes, MpegHeader* header);
