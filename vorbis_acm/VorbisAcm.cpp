// The Ogg Vorbis codec driver "vorbis.acm": an ACM function driver whose DriverProc turns
// the Ogg Vorbis stream of a WAV "data" chunk into 16-bit PCM. The stream arrives in the
// parts the caller converts; pages are decoded as soon as they are complete, and PCM that
// does not fit the caller's buffer waits for the next conversion.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/MSAcm.h"
#include "vorbis_acm/VorbisFormat.h"

namespace {

// Carries one conversion from open to close. Open checks both formats, allocates a VorbisStream
// and keeps its pointer in the instance's dwDriver, where Convert finds it and the close message
// deletes it. Convert calls Feed, which cuts the bytes into Ogg pages and packets; Packet reads
// the three headers and then decodes audio, TakePcm appends the samples to pending, and Give
// copies them out in whole frames. Because oy, os, vd and pending persist between calls, a page or
// packet may be split over several conversions. Suggest and Size work from the formats alone.
struct VorbisStream {
    ogg_sync_state oy;
    ogg_stream_state os;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    // os, vd and vb are not set up by the constructor; this flag and synthInit tell the destructor
    // which of them it may clear.
    bool streamInit = false;
    bool synthInit = false;
    bool failed = false;
    int headers = 0;
    long serial = 0;
    int outChannels = 2;
    std::vector<uint8_t> pending;  // decoded PCM not yet handed out
    // Bytes of pending before this offset are already handed out; it never passes pending.size().
    size_t head = 0;

    VorbisStream() {
        ogg_sync_init(&oy);
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~VorbisStream() {
        // vd and vb were built on vi, so they must be cleared before it.
        if (synthInit) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        if (streamInit) ogg_stream_clear(&os);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        ogg_sync_clear(&oy);
    }

    size_t Available() const { return pending.size() - head; }

    // Drains the decoder into pending as interleaved little-endian samples. Sample 0.5 gives
    // 16383.5, rounded to 16384 and stored as 00 40; 1.2 gives 39320 and is clamped to 32767.
    void TakePcm() {
        float** pcm = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
            const int ch = vi.channels;
            size_t at = pending.size();
            pending.resize(at + size_t(n) * size_t(outChannels) * 2);
            uint8_t* out = pending.data() + at;
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < outChannels; ++c) {
                    // The stream's own channel count may differ from the opened format: a mono
                    // stream opened as stereo repeats channel 0, and surplus channels are dropped.
                    float x = pcm[std::min(c, ch - 1)][i];
                    long v = std::lrint(double(x) * 32767.0);
                    v = std::clamp(v, -32768L, 32767L);
                    *out++ = uint8_t(v);
                    *out++ = uint8_t(uint16_t(v) >> 8);
                }
            }
            // Marks the n frames as consumed; without this the same frames would come back and the
            // loop would not end.
            vorbis_synthesis_read(&vd, n);
        }
    }

    void Packet(ogg_packet* op) {
        // A Vorbis stream starts with three header packets, and the decoder can only be set up
        // once the last has been parsed. A bad header sets failed, after which Feed ignores all
        // input.
        if (headers < 3) {
            if (vorbis_synthesis_headerin(&vi, &vc, op) != 0) {
                failed = true;
                return;
            }
            if (++headers == 3) {
                if (vorbis_synthesis_init(&vd, &vi) != 0) {
                    failed = true;
                    return;
                }
                vorbis_block_init(&vd, &vb);
                synthInit = true;
            }
            return;
        }
        // A packet that does not decode is passed over and the stream goes on. The first audio
        // packet yields no PCM, since each block overlaps the one before.
        if (vorbis_synthesis(&vb, op) == 0) vorbis_synthesis_blockin(&vd, &vb);
        TakePcm();
    }

    void Feed(const uint8_t* p, size_t n) {
        if (failed) return;
        if (n) {
            char* buf = ogg_sync_buffer(&oy, long(n));
            if (!buf) {
                failed = true;
                return;
            }
            std::memcpy(buf, p, n);
            ogg_sync_wrote(&oy, long(n));
        }
        ogg_page og;
        int r;
        // 0 means that more bytes are needed for a page; the incomplete part stays in oy for the
        // next Feed.
        while (!failed && (r = ogg_sync_pageout(&oy, &og)) != 0) {
            if (r < 0) continue;  // skipped bytes before a page
            if (!streamInit) {
                serial = ogg_page_serialno(&og);
                ogg_stream_init(&os, int(serial));
                streamInit = true;
            }
            if (ogg_page_serialno(&og) != serial) continue;  // one logical stream only
            if (ogg_stream_pagein(&os, &og) != 0) continue;
            ogg_packet op;
            int pr;
            // A negative result marks a gap in the packets; it is skipped and the loop continues
            // behind it.
            while (!failed && (pr = ogg_stream_packetout(&os, &op)) != 0) {
                if (pr > 0) Packet(&op);
            }
        }
    }

    uint32_t Give(uint8_t* dst, uint32_t room) {
        uint32_t n = uint32_t(std::min<size_t>(Available(), room));
        // Only whole frames go out: with room for 10 bytes and stereo output, 8 are copied and the
        // rest stays pending.
        n -= n % uint32_t(outChannels * 2);
        if (n) std::memcpy(dst, pending.data() + head, n);
        head += n;
        // An emptied buffer restarts at 0. Otherwise the used front is erased only beyond 1 MiB,
        // so that small reads don't move the remaining PCM each time.
        if (head == pending.size()) {
            pending.clear();
            head = 0;
        } else if (head > (1u << 20)) {
            pending.erase(pending.begin(), pending.begin() + long(head));
            head = 0;
        }
        return n;
    }
};

bool Is16BitPcmFor(const WAVEFORMATEX* src, const WAVEFORMATEX* dst) {
    return dst->wFormatTag == WAVE_FORMAT_PCM && dst->wBitsPerSample == 16 &&
           dst->nChannels == src->nChannels && dst->nSamplesPerSec == src->nSamplesPerSec &&
           dst->nBlockAlign == dst->nChannels * 2;
}

bool SourceOk(const WAVEFORMATEX* src) {
    return src && vorbiswav::IsTag(src->wFormatTag) && (src->nChannels == 1 || src->nChannels == 2) &&
           src->nSamplesPerSec > 0;
}

LRESULT Suggest(ACMDRVFORMATSUGGEST* s) {
    // 16 bytes is a PCM format without cbSize, the least a caller may offer; the copy below is cut
    // to the size given.
    if (!s || !SourceOk(s->pwfxSrc) || !s->pwfxDst || s->cbwfxDst < 16) return ACMERR_NOTPOSSIBLE;
    const WAVEFORMATEX* src = s->pwfxSrc;
    WAVEFORMATEX* dst = s->pwfxDst;
    // Each flag marks a destination field the caller has fixed, which must then match what the
    // codec produces. Fields without a flag are overwritten.
    const DWORD f = s->fdwSuggest;
    if ((f & ACM_FORMATSUGGESTF_WFORMATTAG) && dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
    if ((f & ACM_FORMATSUGGESTF_NCHANNELS) && dst->nChannels != src->nChannels) return ACMERR_NOTPOSSIBLE;
    if ((f & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && dst->nSamplesPerSec != src->nSamplesPerSec)
        return ACMERR_NOTPOSSIBLE;
    if ((f & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && dst->wBitsPerSample != 16) return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = src->nChannels;
    out.nSamplesPerSec = src->nSamplesPerSec;
    out.wBitsPerSample = 16;
    out.nBlockAlign = WORD(out.nChannels * 2);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    out.cbSize = 0;
    std::memcpy(dst, &out, std::min<DWORD>(s->cbwfxDst, sizeof out));
    return MMSYSERR_NOERROR;
}

LRESULT Open(ACMDRVSTREAMINSTANCE* in) {
    if (!in || !SourceOk(in->pwfxSrc) || !in->pwfxDst || !Is16BitPcmFor(in->pwfxSrc, in->pwfxDst))
        return ACMERR_NOTPOSSIBLE;
    // A query only asks whether the formats fit, so nothing is allocated.
    if (in->fdwOpen & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
    auto* v = new (std::nothrow) VorbisStream;
    if (!v) return MMSYSERR_NOMEM;
    v->outChannels = in->pwfxDst->nChannels;
    in->dwDriver = reinterpret_cast<DWORD_PTR>(v);
    return MMSYSERR_NOERROR;
}

LRESULT Size(ACMDRVSTREAMINSTANCE* in, ACMDRVSTREAMSIZE* z) {
    if (!in || !z) return MMSYSERR_INVALPARAM;
    const WAVEFORMATEX* src = in->pwfxSrc;
    // Open accepts only 16-bit mono or stereo, so this is 2 or 4 and the divisions below cannot
    // hit zero.
    const uint32_t align = in->pwfxDst->nBlockAlign;
    if ((z->fdwSize & ACM_STREAMSIZEF_QUERYMASK) == ACM_STREAMSIZEF_SOURCE) {
        // At 44100 Hz, stereo and 16000 compressed bytes per second, 4000 source bytes give 11025
        // frames, or 44100 bytes. The cap is rounded down to whole frames.
        uint64_t frames = vorbiswav::DecodedFrames(z->cbSrcLength, src->nSamplesPerSec, src->nAvgBytesPerSec);
        z->cbDstLength = DWORD(std::min<uint64_t>(frames * align, 0x7FFFFFFFu / align * align));
    } else {
        // The reverse: 44100 destination bytes are 11025 frames, which need about 4000 source
        // bytes. The lower bound of 1 keeps a tiny destination from yielding a source size of 0.
        uint64_t frames = z->cbDstLength / align;
        uint64_t bytes = vorbiswav::CompressedForFrames(frames, src->nSamplesPerSec, src->nAvgBytesPerSec);
        z->cbSrcLength = DWORD(std::clamp<uint64_t>(bytes, 1, 0x7FFFFFFFu));
    }
    return MMSYSERR_NOERROR;
}

LRESULT Convert(ACMDRVSTREAMINSTANCE* in, ACMDRVSTREAMHEADER* h) {
    if (!in || !h || !in->dwDriver) return MMSYSERR_INVALPARAM;
    auto* v = reinterpret_cast<VorbisStream*>(in->dwDriver);
    // At the end the caller hands a zero-filled area with the end flag: nothing more to feed,
    // only what is decoded still goes out.
    if (!(h->fdwConvert & ACM_STREAMCONVERTF_END)) v->Feed(h->pbSrc, h->cbSrcLength);
    // Feed copies its input into oy, incomplete pages included, so the caller need not send any of
    // it again.
    h->cbSrcLengthUsed = h->cbSrcLength;
    h->cbDstLengthUsed = v->Give(h->pbDst, h->cbDstLength);
    return MMSYSERR_NOERROR;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD_PTR driverId, HACMDRIVERID,
                                                                     UINT msg, LPARAM p1, LPARAM p2) {
    switch (msg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
        return 1;
    case DRV_OPEN:
        return 1;  // one instance serves every stream
    case DRV_CLOSE:
        return 1;
    case DRV_INSTALL:
    case DRV_REMOVE:
    case DRV_QUERYCONFIGURE:
        return 0;
    case ACMDM_FORMAT_SUGGEST:
        return Suggest(reinterpret_cast<ACMDRVFORMATSUGGEST*>(p1));
    case ACMDM_STREAM_OPEN:
        return Open(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1));
    case ACMDM_STREAM_CLOSE: {
        auto* in = reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1);
        if (in) {
            delete reinterpret_cast<VorbisStream*>(in->dwDriver);
            // Cleared so that a later Convert on this instance is refused and a second close
            // deletes nothing.
            in->dwDriver = 0;
        }
        return MMSYSERR_NOERROR;
    }
    case ACMDM_STREAM_SIZE:
        return Size(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1), reinterpret_cast<ACMDRVSTREAMSIZE*>(p2));
    case ACMDM_STREAM_CONVERT:
        return Convert(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1), reinterpret_cast<ACMDRVSTREAMHEADER*>(p2));
    // Buffers need no preparation by the driver, and a reset leaves the decoder state as it is.
    case ACMDM_STREAM_PREPARE:
    case ACMDM_STREAM_UNPREPARE:
    case ACMDM_STREAM_RESET:
        return MMSYSERR_NOTSUPPORTED;
    default:
        (void)driverId;
        return msg >= DRV_USER ? LRESULT(MMSYSERR_NOTSUPPORTED) : 0;
    }
}
