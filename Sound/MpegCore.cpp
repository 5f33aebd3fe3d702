// The MPEG audio decoder core: header parsing, the PCM format, options and the dispatch to
// the layers' frame decoders.
#include <cstring>

#include "Sound/MpegInternal.h"

namespace mpeg {

State g;

namespace {

// Rows: id 0 layer codes 1, 2, 3, then id 1 layer codes 1, 2, 3.
const int32_t kBitrates[6 * 16] = {
    0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0,        // 0, III
    0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0,        // 0, II
    0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0,   // 0, I
    0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0,    // 1, III
    0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0,   // 1, II
    0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0,  // 1, I
};
const int32_t kSampleRates[8] = {22050, 24000, 16000, 0, 44100, 48000, 32000, 0};

}  // namespace

int BandLimitSubbands(int sampleRate) {
    const int reduction = g.options.rateReduction;
    int cap = 32 >> reduction;
    if (cap > 8) cap -= 1;
    if (sampleRate <= 0) return 0;
    // A subband is sampleRate / 64 wide, so this is the limit in subbands, rounded: 11025 Hz at
    // 44100 gives 727650 / 44100 = 16. The default 24000 Hz gives 35, which the cap of 31 cuts.
    int64_t b = (64 * int64_t(g.options.bandLimitHz) + sampleRate / 2) / sampleRate;
    return int(b < cap ? b : cap);
}

bool FrameContinues(const MpegHeader& stream, const MpegHeader& frame) {
    if (frame.id != stream.id || frame.layer != stream.layer || frame.samplingIndex != stream.samplingIndex)
        return false;
    if (frame.bitrate <= 0) return false;  // free format or the invalid index mid-stream
    return frame.layer != 2 || Layer2Table(frame) >= 0;
}

bool BeginFrame(const uint8_t* frame, int extra) {
    if (!IsSync(frame)) return false;
    MpegHeader h = g.header;
    h.protectionBit = frame[1] & 1;
    h.paddingBit = (frame[2] >> 1) & 1;
    h.mode = (frame[3] >> 6) & 3;
    h.modeExtension = (frame[3] >> 4) & 3;
    const int id = (frame[1] >> 3) & 1, layer = (frame[1] >> 1) & 3, sampling = (frame[2] >> 2) & 3;
    if (id != h.id || layer != h.layer || sampling != h.samplingIndex) return false;
    // The bitrate may change from frame to frame: the frame's length follows its own.
    const int index = frame[2] >> 4;
    const bool newRate = index != h.bitrateIndex;
    MpegFrameFormat f = g.format;
    if (newRate) {
        MpegHeader own;
        mpegParseHeader(frame, &own);
        if (!FrameContinues(g.header, own) || !mpegCalcFormat(&own, &f)) return false;
        h.bitrateIndex = own.bitrateIndex;
        h.bitrate = own.bitrate;
    }
    g.header = h;
    g.format.frameBytes = f.frameBytes;
    g.format.maxFrameBytes = f.maxFrameBytes;
    if (newRate && layer == 2) Layer2SelectTable();
    const int at = g.header.protectionBit ? 4 : 6;
    g.br.Start(frame + at, frame + g.format.maxFrameBytes + extra);
    return true;
}

}  // namespace mpeg

using namespace mpeg;

// Does not test for a sync, so callers do that first. Bytes FF FB 90 00 give id 1, layer 1 and
// bitrateIndex 9, hence row 3, entry 9: 128 kbit/s at 44100 Hz.
void mpegParseHeader(const uint8_t* b, MpegHeader* h) {
    h->id = (b[1] >> 3) & 1;
    h->layer = (b[1] >> 1) & 3;
    h->protectionBit = b[1] & 1;
    h->bitrateIndex = (b[2] >> 4) & 15;
    h->samplingIndex = (b[2] >> 2) & 3;
    h->paddingBit = (b[2] >> 1) & 1;
    h->privateBit = b[2] & 1;
    h->mode = (b[3] >> 6) & 3;
    h->modeExtension = (b[3] >> 4) & 3;
    h->rightsBit = (b[3] >> 3) & 1;
    h->originBit = (b[3] >> 2) & 1;
    h->emphasis = b[3] & 3;
    // The reserved layer code has no row in the table.
    h->bitrate = h->layer ? kBitrates[(h->id * 3 + h->layer - 1) * 16 + h->bitrateIndex] : 0;
    h->sampleRate = kSampleRates[h->id * 4 + h->samplingIndex];
}

int mpegInit() {
    // Wipes the open stream and any options set earlier, so the defaults have to be written after
    // it.
    std::memset(&g, 0, sizeof g);
    Layer12Init();
    Layer3Init();
    SynthInit();
    g.options = {0, 0, 24000};
    g.initialised = true;
    return 0;
}

int mpegSetOptions(const MpegOptions* o) {
    if (!o || o->bandLimitHz < 1000) return 0;
    // Rate reductions beyond quarter rate do not exist: refused like a too low band limit.
    if (o->rateReduction < 0 || o->rateReduction > 2) return 0;
    g.options = *o;
    return 1;
}

void mpegQueryOptions(MpegOptions* o) {
    if (o) *o = g.options;
}

int mpegFindHeader(const uint8_t* buffer, int length, MpegHeader* header, int* offset) {
    if (offset) *offset = 0;
    if (!buffer || length <= 3) return 0;
    // Stops at length - 4 because the parser reads four bytes. A sync is enough for success: the
    // header may still hold layer 0 or a zero bitrate.
    for (int i = 0; i <= length - 4; ++i) {
        if (IsSync(buffer + i)) {
            mpegParseHeader(buffer + i, header);
            if (offset) *offset = i;
            return 1;
        }
    }
    return 0;
}

void mpegTables(const int32_t** bitrates, const int32_t** sampleRates) {
    if (bitrates) *bitrates = kBitrates;
    if (sampleRates) *sampleRates = kSampleRates;
}

int mpegCalcFormat(const MpegHeader* h, MpegFrameFormat* f) {
    if (!h || !f || h->layer < 1 || h->layer > 3) return 0;
    // The reserved sampling index would divide by zero below.
    if (h->sampleRate <= 0) return 0;
    const int reduction = g.options.rateReduction;
    const int conversion = g.options.outputConversion;
    const int64_t br = h->bitrate;
    int64_t frameBytes, samples, pad = 1;
    if (h->layer == 3) {
        frameBytes = 4 * (12000 * br / h->sampleRate);
        pad = 4;
        samples = 384 >> reduction;
    } else {
        frameBytes = 144000 * br / h->sampleRate;
        samples = 1152 >> reduction;
        if (h->layer == 1 && h->id == 0) {
            frameBytes /= 2;
            samples /= 2;
        }
    }
    f->channels = (h->mode == 3 || (conversion & 3) != 0) ? 1 : 2;
    f->bits = (conversion & 8) ? 8 : 16;
    f->outputRate = h->sampleRate >> reduction;
    f->frameBytes = int32_t(frameBytes);
    f->maxFrameBytes = int32_t(frameBytes + pad);
    f->outputBytes = int32_t(samples * f->channels * (f->bits / 8));
    return 1;
}

int mpegDecodeInit(const MpegHeader* h) {
    if (!g.initialised) mpegInit();
    // A header refused here leaves the previous stream in place, as nothing of it has been
    // overwritten yet.
    if (!mpegCalcFormat(h, &g.format)) return 0;
    g.header = *h;
    SynthReset();
    // Cleared before the layer starts, so that after a failed start mpegDecodeFrame returns zeros
    // instead of running the old layer.
    g.decodeFrame = nullptr;
    switch (h->layer) {
    case 3:
        if (!Layer1Start()) return 0;
        g.decodeFrame = Layer1Frame;
        return 1;
    case 2:
        if (!Layer2Start()) return 0;
        g.decodeFrame = Layer2Frame;
        return 1;
    case 1:
        if (!Layer3Start()) return 0;
        g.decodeFrame = h->id ? Layer3Frame : Layer3FrameLsf;
        return 1;
    default:
        return 0;
    }
}

MpegFrameResult mpegDecodeFrame(const uint8_t* frame, uint8_t* output) {
    // Without a stream there is nothing to decode with.
    if (!frame || !output || !g.decodeFrame) return {0, 0};
    return g.decodeFrame(frame, output);
}

int mpegResetReservoir() {
    Layer3ResetReservoir();
    return 0;
}

int mpegFrameLength(const uint8_t* frame, const MpegHeader* stream, int* maxBytes) {
    if (maxBytes) *maxBytes = 0;
    if (!frame || !stream || !IsSync(frame)) return 0;
    MpegHeader h;
    mpegParseHeader(frame, &h);
    MpegFrameFormat f{};
    if (!FrameContinues(*stream, h) || !mpegCalcFormat(&h, &f)) return 0;
    if (maxBytes) *maxBytes = f.maxFrameBytes;
    return h.paddingBit ? f.maxFrameBytes : f.frameBytes;
}

int mpegNextFrameBytes(const uint8_t* frame) {
    if (!frame || !IsSync(frame)) return 0;
    const int pad = g.header.layer == 3 ? 4 : 1;
    return g.format.frameBytes + ((frame[2] >> 1) & 1) * pad;
}
