// The Audio Compression Manager: conversion streams between wave formats. PCM to PCM
// (sample rate, 1 or 2 channels, 8 or 16 bits) is done here; any other format is handed to
// the function drivers that were added with acmDriverAdd, newest first.
//
// The built-in rate conversion maps output frame j to source position j * srcRate / dstRate
// and interpolates linearly between the two source frames around it; a frame is made once
// both have arrived. After C source frames in total a stream has produced exactly
// ceil((C - 1) * dstRate / srcRate) frames (C at equal rates), whatever the block sizes
// were: acmStreamSize by source gives the same number for the whole data.
#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>

#include "Platform/MSAcm.h"

namespace {

// Converts wave data block by block through streams that are either served by the PCM converter
// here or bound to one registered driver. acmDriverAdd puts a driver record in g_drivers;
// acmStreamOpen picks the converter or asks the drivers in turn and keeps a copy of the one that
// accepts. A header must be prepared before acmStreamConvert takes it, and the call reports how
// much source it used and how much output it made. The PCM path carries its position and its last
// two frames in the Stream, so a sound may be split between any two frames.
struct Driver {
    HACMDRIVERID id;          // the address of this record
    ACMDRIVERPROC proc;
    DWORD_PTR instance;       // what DRV_OPEN answered
    DWORD priority;
};

// Not recursive, and held while acmDriverAdd and acmDriverRemove call the driver, so a driver must
// not add or remove drivers, or open streams through it, from those messages.
std::mutex g_driversMutex;
// A list because a record's address is its id: adding or erasing other records does not move it.
std::list<Driver> g_drivers;  // newest first

// An HACMSTREAM is the address of this record. inst points at src and dst inside it, so a Stream
// must stay where it was allocated.
struct Stream {
    WAVEFORMATEX src{};
    WAVEFORMATEX dst{};
    Driver driver{};          // proc null: the built-in PCM converter
    ACMDRVSTREAMINSTANCE inst{};
    // PCM conversion state.
    uint64_t inFrames = 0;    // source frames taken so far
    uint64_t outFrames = 0;   // output frames made so far
    int32_t prev[2] = {0, 0}; // the source frame before the newest, as 16-bit values
    int32_t last[2] = {0, 0}; // the newest source frame
    uint64_t phase = 0;       // (outFrames * srcRate) mod dstRate
};

// Keeps the converter's divisors nonzero: the block size and the sample rate. The block size must
// also match exactly, so 16-bit stereo needs 4.
bool IsPcm(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec > 0 &&
           f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// Callers walk a copy so that the lock is not held while drivers answer.
std::list<Driver> DriversCopy() {
    std::lock_guard<std::mutex> l(g_driversMutex);
    return g_drivers;
}

LRESULT Send(const Driver& d, UINT msg, LPARAM p1, LPARAM p2) {
    return d.proc(d.instance, d.id, msg, p1, p2);
}

// Rounds up for b > 0: CeilDiv(7, 2) is (7 + 1) / 2 = 4.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Output frames after n source frames in total.
uint64_t OutFrames(uint64_t n, uint64_t sr, uint64_t dr) {
    // At equal rates a frame needs no right-hand neighbour. The formula below would hold back the
    // newest frame and give n - 1.
    if (sr == dr) return n;
    // From 22050 to 44100 Hz, three source frames give ceil(2 * 44100 / 22050) = 4 outputs, at
    // source positions 0, 0.5, 1 and 1.5. One frame gives none, as it has nothing to interpolate
    // towards.
    return n ? CeilDiv((n - 1) * dr, sr) : 0;
}
uint64_t OutAfter(const Stream& s, uint64_t n) {
    return OutFrames(n, s.src.nSamplesPerSec, s.dst.nSamplesPerSec);
}

int32_t ReadSample(const uint8_t* p, int bits) {
    // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    if (bits == 8) return (int32_t(p[0]) - 128) << 8;
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

void WriteSample(uint8_t* p, int bits, int32_t v) {
    v = std::clamp(v, -32768, 32767);
    if (bits == 8) {
        // Drops the low byte and moves the centre back to 128: -32768 becomes 0 and 32767 becomes
        // 255.
        p[0] = uint8_t((v >> 8) + 128);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(uint16_t(v) >> 8);
    }
}

// Takes whole source frames until the source or the room for output runs out. The caller must read
// cbSrcLengthUsed and offer the rest again, including the bytes of an incomplete last frame;
// stopping early still returns MMSYSERR_NOERROR.
MMRESULT PcmConvert(Stream& s, ACMSTREAMHEADER* h) {
    const uint32_t sa = s.src.nBlockAlign, da = s.dst.nBlockAlign;
    const int sc = s.src.nChannels, dc = s.dst.nChannels;
    const int sb = s.src.wBitsPerSample, db = s.dst.wBitsPerSample;
    const uint64_t sr = s.src.nSamplesPerSec, dr = s.dst.nSamplesPerSec;
    const uint32_t inCount = h->cbSrcLength / sa;
    const uint32_t outRoom = h->cbDstLength / da;
    uint32_t used = 0, made = 0;
    while (used < inCount) {
        // Outputs whose source position falls just before the next source frame.
        const uint64_t upto = OutAfter(s, s.inFrames + 1);
        // How many outputs this source frame completes. From 22050 to 44100 Hz it is 0 for the
        // first frame and 2 for each later one; from 44100 to 22050 Hz it runs 0, 1, 0, 1.
        const uint64_t count = upto - s.outFrames;
        // Tested before the stream state changes, so a frame whose outputs do not all fit stays
        // unread and can be offered again in the next block.
        if (made + count > outRoom) break;
        const uint8_t* in = h->pbSrc + size_t(used) * sa;
        int32_t frame[2];
        frame[0] = ReadSample(in, sb);
        // Mono is doubled here so that the interpolation below can treat every source as two
        // channels.
        frame[1] = sc == 2 ? ReadSample(in + sb / 8, sb) : frame[0];
        if (s.inFrames == 0) {
            s.last[0] = frame[0];
            s.last[1] = frame[1];
        }
        // prev must take over the old newest frame before last is overwritten; the outputs below
        // lie between these two.
        s.prev[0] = s.last[0];
        s.prev[1] = s.last[1];
        s.last[0] = frame[0];
        s.last[1] = frame[1];
        uint8_t* out = h->pbDst + size_t(made) * da;
        for (uint64_t k = 0; k < count; ++k, out += da) {
            int32_t v[2];
            if (sr == dr) {
                v[0] = s.last[0];
                v[1] = s.last[1];
            } else {
                // The fraction of the way from the previous source frame to the newest one.
                const int64_t num = int64_t(s.phase);
                // From 22050 to 44100 Hz with prev 100 and last 200, phase 0 gives 100 and phase
                // 22050 gives 100 + 100 * 22050 / 44100 = 150. The product is 64-bit because a
                // sample difference times the rate can pass 32 bits.
                for (int c = 0; c < 2; ++c)
                    v[c] = int32_t(s.prev[c] + int64_t(s.last[c] - s.prev[c]) * num / int64_t(dr));
                // Steps one output frame onward in units of 1 / dstRate of a source frame. Whole
                // source frames are taken off again, since count already accounts for them; going
                // from 44100 to 22050 Hz takes off two per step.
                s.phase += sr;
                while (s.phase >= dr) s.phase -= dr;
            }
            if (dc == 2) {
                WriteSample(out, db, v[0]);
                WriteSample(out + db / 8, db, v[1]);
            } else {
                // Stereo is averaged into mono. The sum of two 16-bit values fits in the int32_t
                // before the division.
                WriteSample(out, db, sc == 2 ? (v[0] + v[1]) / 2 : v[0]);
            }
        }
        // Must advance together with inFrames: the next frame's count is the difference between
        // the total due and this one.
        s.outFrames = upto;
        made += uint32_t(count);
        ++s.inFrames;
        ++used;
    }
    h->cbSrcLengthUsed = used * sa;
    h->cbDstLengthUsed = made * da;
    return MMSYSERR_NOERROR;
}

Stream* S(HACMSTREAM has) { return reinterpret_cast<Stream*>(has); }

}  // namespace

// Registers the driver function passed in param and brings it up with DRV_LOAD, DRV_ENABLE and
// DRV_OPEN, in that order. A zero answer to load or open removes the record again, and phadid is
// written only on success.
MMRESULT acmDriverAdd(LPHACMDRIVERID phadid, HINSTANCE, LPARAM param, DWORD priority, DWORD flags) {
    if (!phadid) return MMSYSERR_INVALPARAM;
    if ((flags & ACM_DRIVERADDF_TYPEMASK) != ACM_DRIVERADDF_FUNCTION || !param)
        return MMSYSERR_INVALFLAG;
    Driver d{};
    d.proc = reinterpret_cast<ACMDRIVERPROC>(param);
    d.priority = priority;
    std::lock_guard<std::mutex> l(g_driversMutex);
    // Inserted before the first message because the id sent with each message is the address of
    // the stored record, not of the local d.
    g_drivers.push_front(d);
    Driver& rec = g_drivers.front();
    rec.id = reinterpret_cast<HACMDRIVERID>(&rec);
    if (Send(rec, DRV_LOAD, 0, 0) == 0) {
        g_drivers.pop_front();
        return MMSYSERR_NODRIVER;
    }
    Send(rec, DRV_ENABLE, 0, 0);
    ACMDRVOPENDESCA desc{};
    desc.cbStruct = sizeof desc;
    desc.fccType = 0x63647561;  // 'audc'
    LRESULT inst = Send(rec, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&desc));
    if (inst == 0) {
        // The driver was already loaded and enabled, so both steps are undone in reverse order
        // before its record goes.
        Send(rec, DRV_DISABLE, 0, 0);
        Send(rec, DRV_FREE, 0, 0);
        g_drivers.pop_front();
        return MMSYSERR_NODRIVER;
    }
    // Until here the driver was called with instance 0; from now on each message carries its
    // DRV_OPEN answer.
    rec.instance = DWORD_PTR(inst);
    *phadid = rec.id;
    return MMSYSERR_NOERROR;
}

// Takes the driver down in the reverse order of acmDriverAdd. Open streams keep their own copy of
// the record and go on calling its function, so they have to be closed first.
MMRESULT acmDriverRemove(HACMDRIVERID hadid, DWORD) {
    std::lock_guard<std::mutex> l(g_driversMutex);
    for (auto it = g_drivers.begin(); it != g_drivers.end(); ++it) {
        if (it->id == hadid) {
            Send(*it, DRV_CLOSE, 0, 0);
            Send(*it, DRV_DISABLE, 0, 0);
            Send(*it, DRV_FREE, 0, 0);
            g_drivers.erase(it);
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_INVALHANDLE;
}

// dst is both input and output: the flags name the fields the caller has fixed in it, and the rest
// are filled in. PCM sources are answered here, others by the first driver that accepts.
MMRESULT acmFormatSuggest(HACMDRIVER, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD dstSize,
                          DWORD flags) {
    // 16 bytes is a WAVEFORMATEX without its final cbSize, the shortest form accepted.
    if (!src || !dst || dstSize < 16) return MMSYSERR_INVALPARAM;
    if (flags & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
    if (src->wFormatTag == WAVE_FORMAT_PCM) {
        if (!IsPcm(src)) return ACMERR_NOTPOSSIBLE;
        // Starts as the source format, so a field the caller did not fix stays unchanged by the
        // conversion.
        WAVEFORMATEX f = *src;
        if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst->wFormatTag != WAVE_FORMAT_PCM)
            return ACMERR_NOTPOSSIBLE;
        if (flags & ACM_FORMATSUGGESTF_NCHANNELS) f.nChannels = dst->nChannels;
        if (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) f.nSamplesPerSec = dst->nSamplesPerSec;
        if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) f.wBitsPerSample = dst->wBitsPerSample;
        // Derived again because the channels, bits or rate may have changed: 16-bit stereo at
        // 22050 Hz gives 4 bytes a frame and 88200 a second.
        f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        f.cbSize = 0;
        // The values taken from dst have not been checked yet; 3 channels or 24 bits are refused
        // here.
        if (!IsPcm(&f)) return ACMERR_NOTPOSSIBLE;
        std::memcpy(dst, &f, std::min<DWORD>(dstSize, sizeof f));
        return MMSYSERR_NOERROR;
    }
    for (const Driver& d : DriversCopy()) {
        WAVEFORMATEX f = *dst;
        ACMDRVFORMATSUGGEST s{};
        s.cbStruct = sizeof s;
        s.fdwSuggest = flags;
        s.pwfxSrc = src;
        s.cbwfxSrc = sizeof(WAVEFORMATEX);
        s.pwfxDst = &f;
        s.cbwfxDst = sizeof f;
        if (Send(d, ACMDM_FORMAT_SUGGEST, reinterpret_cast<LPARAM>(&s), 0) == MMSYSERR_NOERROR) {
            std::memcpy(dst, &f, std::min<DWORD>(dstSize, sizeof f));
            return MMSYSERR_NOERROR;
        }
    }
    return ACMERR_NOTPOSSIBLE;
}

// Tries the built-in converter when both formats are PCM, else the drivers until one accepts. On
// success the caller owns the stream and frees it with acmStreamClose.
MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER, LPWAVEFORMATEX src, LPWAVEFORMATEX dst,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    if (!src || !dst) return MMSYSERR_INVALPARAM;
    if (flags & ACM_STREAMOPENF_ASYNC) return MMSYSERR_NOTSUPPORTED;
    const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
    if (!query && !phas) return MMSYSERR_INVALPARAM;
    // Cleared early so that later failures, and a query, leave a null handle behind.
    if (phas) *phas = nullptr;
    auto s = new Stream;
    s->src = *src;
    s->dst = *dst;
    // The copies hold just the fixed part of each format, so no extra bytes follow them and the
    // sizes must say so.
    s->src.cbSize = s->dst.cbSize = 0;
    if (src->wFormatTag == WAVE_FORMAT_PCM && dst->wFormatTag == WAVE_FORMAT_PCM) {
        if (!IsPcm(src) || !IsPcm(dst)) {
            delete s;
            return ACMERR_NOTPOSSIBLE;
        }
    } else {
        bool opened = false;
        for (const Driver& d : DriversCopy()) {
            // Reset for each driver, so nothing written by one that refused reaches the next.
            ACMDRVSTREAMINSTANCE& in = s->inst;
            in = ACMDRVSTREAMINSTANCE{};
            in.cbStruct = sizeof in;
            // Points at the stream's own copies, which live as long as the stream does, unlike the
            // caller's structures.
            in.pwfxSrc = &s->src;
            in.pwfxDst = &s->dst;
            in.pwfltr = filter;
            in.dwCallback = callback;
            in.dwInstance = instance;
            in.fdwOpen = flags;
            in.has = reinterpret_cast<HACMSTREAM>(s);
            if (Send(d, ACMDM_STREAM_OPEN, reinterpret_cast<LPARAM>(&in), 0) == MMSYSERR_NOERROR) {
                s->driver = d;
                opened = true;
                break;
            }
        }
        if (!opened) {
            delete s;
            return ACMERR_NOTPOSSIBLE;
        }
    }
    // A query goes through the same checks as a real open, then closes and frees the stream.
    if (query) {
        if (s->driver.proc) Send(s->driver, ACMDM_STREAM_CLOSE, reinterpret_cast<LPARAM>(&s->inst), 0);
        delete s;
        return MMSYSERR_NOERROR;
    }
    *phas = reinterpret_cast<HACMSTREAM>(s);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    // Sent before the delete because the driver is handed inst, which is part of the record.
    if (s->driver.proc) Send(s->driver, ACMDM_STREAM_CLOSE, reinterpret_cast<LPARAM>(&s->inst), 0);
    delete s;
    return MMSYSERR_NOERROR;
}

// Translates a byte count on one side into the count on the other. The built-in converter works
// from the formats alone, as for a fresh stream, and ignores frames already converted.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD input, LPDWORD output, DWORD flags) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!output) return MMSYSERR_INVALPARAM;
    const DWORD query = flags & ACM_STREAMSIZEF_QUERYMASK;
    if (query != ACM_STREAMSIZEF_SOURCE && query != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
    if (s->driver.proc) {
        ACMDRVSTREAMSIZE z{};
        z.cbStruct = sizeof z;
        z.fdwSize = query;
        if (query == ACM_STREAMSIZEF_SOURCE) z.cbSrcLength = input; else z.cbDstLength = input;
        LRESULT r = Send(s->driver, ACMDM_STREAM_SIZE, reinterpret_cast<LPARAM>(&s->inst),
                         reinterpret_cast<LPARAM>(&z));
        if (r != MMSYSERR_NOERROR) return MMRESULT(r);
        *output = query == ACM_STREAMSIZEF_SOURCE ? z.cbDstLength : z.cbSrcLength;
        return MMSYSERR_NOERROR;
    }
    const uint64_t sr = s->src.nSamplesPerSec, dr = s->dst.nSamplesPerSec;
    if (query == ACM_STREAMSIZEF_SOURCE) {
        uint64_t frames = input / s->src.nBlockAlign;
        // Worked out in 64 bits because raising the rate or sample size can pass a DWORD; the
        // result is then capped.
        uint64_t out = OutFrames(frames, sr, dr) * s->dst.nBlockAlign;
        *output = DWORD(std::min<uint64_t>(out, 0xFFFFFFFFu));
    } else {
        uint64_t frames = input / s->dst.nBlockAlign;
        // Rounds down so that the source's output fits: from 22050 to 44100 Hz, room for 5 frames
        // allows 5 * 22050 / 44100 = 2 source frames.
        uint64_t in = (frames * sr / dr) * s->src.nBlockAlign;
        *output = DWORD(std::min<uint64_t>(in, 0xFFFFFFFFu));
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamReset(HACMSTREAM has, DWORD) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (s->driver.proc) {
        LRESULT r = Send(s->driver, ACMDM_STREAM_RESET, reinterpret_cast<LPARAM>(&s->inst), 0);
        // A driver that does not know the reset message is not treated as an error.
        return r == MMSYSERR_NOTSUPPORTED ? MMSYSERR_NOERROR : MMRESULT(r);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!hdr || hdr->cbStruct < sizeof(ACMSTREAMHEADER) || !hdr->pbSrc || !hdr->pbDst)
        return MMSYSERR_INVALPARAM;
    // Preparing twice is harmless and leaves the used lengths as they are.
    if (hdr->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_NOERROR;
    hdr->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    hdr->cbSrcLengthUsed = hdr->cbDstLengthUsed = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!hdr) return MMSYSERR_INVALPARAM;
    if (!(hdr->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Clears just this bit, so a DONE mark from a conversion stays.
    hdr->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD flags) {
    Stream* s = S(has);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!hdr) return MMSYSERR_INVALPARAM;
    if (!(hdr->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    hdr->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    // Zeroed first so that the counts of an earlier block cannot be taken for this one's.
    hdr->cbSrcLengthUsed = hdr->cbDstLengthUsed = 0;
    MMRESULT r;
    if (s->driver.proc) {
        ACMDRVSTREAMHEADER d{};
        d.cbStruct = sizeof d;
        d.fdwStatus = hdr->fdwStatus;
        d.dwUser = hdr->dwUser;
        d.pbSrc = hdr->pbSrc;
        d.cbSrcLength = hdr->cbSrcLength;
        d.dwSrcUser = hdr->dwSrcUser;
        d.pbDst = hdr->pbDst;
        d.cbDstLength = hdr->cbDstLength;
        d.dwDstUser = hdr->dwDstUser;
        d.fdwConvert = flags;
        // Preparing a header makes no separate buffers, so the driver gets the caller's own ones
        // in these fields too.
        d.pbPreparedSrc = hdr->pbSrc;
        d.cbPreparedSrcLength = hdr->cbSrcLength;
        d.pbPreparedDst = hdr->pbDst;
        d.cbPreparedDstLength = hdr->cbDstLength;
        r = MMRESULT(Send(s->driver, ACMDM_STREAM_CONVERT, reinterpret_cast<LPARAM>(&s->inst),
                          reinterpret_cast<LPARAM>(&d)));
        // Caps the driver's counts at the buffer lengths, so a caller that advances by them stays
        // inside its buffers.
        hdr->cbSrcLengthUsed = std::min(d.cbSrcLengthUsed, hdr->cbSrcLength);
        hdr->cbDstLengthUsed = std::min(d.cbDstLengthUsed, hdr->cbDstLength);
    } else {
        r = PcmConvert(*s, hdr);
    }
    // Set whatever r is: DONE says the call has ended, and success has to be read from the return
    // value.
    hdr->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return r;
}
