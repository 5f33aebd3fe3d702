// The MPEG audio decoder object over the MPEG core.
#include "Sound/MpegDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Finds the MPEG frames in a sound file, decodes them to PCM and, when the wanted output format
// differs, converts that PCM through an ACM stream. The inner decoder opens the input and feeds
// the core; the outer one is what callers use, and it pulls its data from the inner.
// InitMpegDecoder must run first: it saves the base functions and puts the ones here in their
// place. Opening goes from the inner decoder to the ACM stream to the outer base, and the last two
// are left out when the formats match. The outer functions therefore test the inner state to learn
// whether a stream is open.
MpegDecoder* FromOuter(SoundDecoder* d) { return reinterpret_cast<MpegDecoder*>(d); }
// The inner decoder is not the first member, so its offset is taken off to reach the owning
// object. Valid only for a SoundDecoder that is the inner part of an MpegDecoder.
MpegDecoder* FromInner(SoundDecoder* d) {
    return reinterpret_cast<MpegDecoder*>(reinterpret_cast<char*>(d) - offsetof(MpegDecoder, inner));
}

// mpegInit resets the core's options, so it runs at the first open only, and options set after
// that survive later opens.
bool g_CoreReady = false;

bool Seek(SoundIo* io, int offset, int whence) { return io->Seek(io, offset, whence, nullptr) != 0; }
int Tell(SoundIo* io) {
    int p = 0;
    io->Tell(io, &p);
    return p;
}
int ReadBytes(SoundIo* io, void* dst, int n) {
    int got = 0;
    if (!io->Read(io, dst, n, &got)) return -1;
    return got;
}

// wBitsPerSample is not compared; for PCM it follows from the other fields, as block align 4 with
// 2 channels means 16 bits.
bool Same14(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nAvgBytesPerSec == b.nAvgBytesPerSec &&
           a.nBlockAlign == b.nBlockAlign;
}

// Reads the ID3v2 header at 0 and gives the tag's whole length; the input position is kept.
bool mpaSkipId3v2(SoundIo* io, uint32_t* length) {
    // The size is held in four bytes of seven bits each, and the ten header bytes come on top: 00
    // 00 02 01 is 2 * 128 + 1 = 257, so the length is 267.
    const int at = Tell(io);
    uint8_t h[10];
    bool ok = Seek(io, 0, 0) && ReadBytes(io, h, 10) == 10;
    Seek(io, at, 0);
    if (!ok) return false;
    *length = ((uint32_t(h[6] & 0x7F) << 21) | (uint32_t(h[7] & 0x7F) << 14) |
               (uint32_t(h[8] & 0x7F) << 7) | uint32_t(h[9] & 0x7F)) + 10;
    return true;
}

bool mpaFindHeader(MpegDecoder* m, uint32_t* firstFrame, uint32_t* dataLength) {
    SoundIo* io = m->inner.io;
    if (!Seek(io, 0, 2)) return false;
    const uint32_t fileLength = uint32_t(Tell(io));
    uint32_t length = fileLength;
    uint8_t b[4];
    // A file shorter than the ID3v1 block reads its first three bytes here.
    if (!Seek(io, fileLength >= 128 ? -128 : -int(fileLength), 2) || ReadBytes(io, b, 3) < 3) return false;
    if (fileLength >= 128 && std::memcmp(b, "TAG", 3) == 0) length -= 128;
    if (!Seek(io, 0, 0) || ReadBytes(io, b, 4) < 4) return false;
    uint32_t first = 0;
    if (std::memcmp(b, "RIFF", 4) == 0) {
        RiffChunk c;
        // Without a "data" chunk there are no frames to find.
        if (!riffFindData(io, &c)) return false;
        first = io->position;
        // The chunk's stated size is cut to what the file holds, so a truncated file does not put
        // the data end past its last byte.
        length = std::min<uint32_t>(c.size, fileLength - first);
    } else if (std::memcmp(b, "ID3", 3) == 0) {
        uint32_t tag = 0;
        if (!mpaSkipId3v2(io, &tag)) return false;
        // Keeps the unsigned subtraction below from wrapping, and refuses a file that is nothing
        // but tag.
        if (tag >= length) return false;
        first = tag;
        length -= tag;
    }
    uint8_t buf[1024];
    if (!Seek(io, int(first), 0)) return false;
    const int n = ReadBytes(io, buf, sizeof buf);
    if (n < 2) return false;
    int found = -1;
    // Only the first 1024 bytes of the data are searched; a sync further in counts as no MPEG
    // data.
    for (int i = 0; i + 1 < n; ++i) {
        if (buf[i] == 0xFF && (buf[i + 1] & 0xF0) == 0xF0) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    // The frames start later than the data: the skipped bytes are not frames.
    first += uint32_t(found);
    length = length > uint32_t(found) ? length - uint32_t(found) : 0;
    if (!Seek(io, int(first), 0) || ReadBytes(io, b, 4) < 4) return false;
    MpegHeader& h = m->header;
    mpegParseHeader(b, &h);
    // Has to come before the table look-up: layer 0 with id 0 would give row -1.
    if (h.layer == 0) return false;
    const int32_t* bitrates = nullptr;
    const int32_t* rates = nullptr;
    mpegTables(&bitrates, &rates);
    h.bitrate = bitrates[(h.id * 3 + h.layer - 1) * 16 + h.bitrateIndex];
    h.sampleRate = rates[h.id * 4 + h.samplingIndex];
    // Free format and index 15 have no bitrate in the table, so neither frame size nor playing
    // time could be worked out.
    if (h.bitrate == 0) return false;
    *firstFrame = first;
    *dataLength = length;
    return true;
}

// The end of the MPEG data: reads never go into a trailing tag or chunk.
uint32_t DataEnd(MpegDecoder* m) { return m->firstFrame + m->dataLength; }
bool AtEnd(MpegDecoder* m) { return uint32_t(Tell(m->inner.io)) >= DataEnd(m); }

// Reads the input through a window, so that the frame walk does not read every header alone.
// Bytes past the end of the data read as zero, as they do for the decoder.
class DataWindow {
public:
    DataWindow(SoundIo* io, uint32_t end) : io_(io), end_(end) {}
    // The n (at most 8) bytes at pos, or null when the input cannot be read there.
    const uint8_t* At(uint32_t pos, int n) {
        if (pos < start_ || uint64_t(pos) + uint64_t(n) > uint64_t(start_) + kSize) {
            std::memset(buf_, 0, sizeof buf_);
            start_ = pos;
            const int64_t left = int64_t(end_) - pos;
            const int ask = int(std::clamp<int64_t>(left, 0, kSize));
            if (ask > 0 && (!Seek(io_, int(pos), 0) || ReadBytes(io_, buf_, ask) < 0)) return nullptr;
        }
        return buf_ + (pos - start_);
    }

private:
    static constexpr int kSize = 32768;
    SoundIo* io_;
    uint32_t end_;
    uint32_t start_ = 0xFFFFFFFFu;
    uint8_t buf_[kSize + 8];
};

// Counts the frames by their own headers from the first frame: each frame lies wholly in the
// data and goes on with the stream; after a Layer II frame without its padding bit whose
// successor is not there, one byte is skipped, as the core does.
bool mpaWalkFrames(MpegDecoder* m) {
    const uint32_t end = DataEnd(m);
    DataWindow w(m->inner.io, end);
    uint32_t pos = m->firstFrame, frames = 0;
    int32_t largest = m->format.maxFrameBytes;
    bool constant = true, whole = true;
    const int unpaddedLayer2 = m->header.layer == 2;
    for (;;) {
        if (uint64_t(pos) + 4 > end) break;
        const uint8_t* h = w.At(pos, 4);
        if (!h) return false;
        int maxBytes = 0;
        const int n = mpegFrameLength(h, &m->header, &maxBytes);
        if (n == 0) {
            whole = false;
            break;
        }
        if (uint64_t(pos) + uint64_t(n) > end) break;
        if (((h[2] >> 4) & 15) != m->header.bitrateIndex) constant = false;
        const bool padded = (h[2] >> 1) & 1;
        largest = std::max(largest, maxBytes);
        ++frames;
        pos += uint32_t(n);
        if (unpaddedLayer2 && !padded) {
            const uint8_t* next = w.At(pos, 2);
            if (!next) return false;
            if (!(next[0] == 0xFF && (next[1] & 0xF0) == 0xF0)) ++pos;
        }
    }
    m->frameCount = frames;
    m->largestFrame = largest;
    m->wholeConstant = constant && whole ? 1 : 0;
    return true;
}

int mpaOpen(SoundDecoder* d, const void* source, int size) {
    MpegDecoder* m = FromInner(d);
    if (d->state != 1) return SD_WRONG_STATE;
    SoundIo* io = d->io;
    if (!io->Open(io, source, size)) return SD_CANNOT_OPEN;
    uint32_t first = 0, length = 0;
    if (!mpaFindHeader(m, &first, &length)) {
        io->Close(io);
        return SD_BAD_HEADER;
    }
    m->dataLength = length;
    m->firstFrame = first;
    Seek(io, int(first), 0);
    if (!g_CoreReady) {
        mpegInit();
        g_CoreReady = true;
    }
    if (mpegCalcFormat(&m->header, &m->format) != 1 || mpegDecodeInit(&m->header) != 1 ||
        m->format.outputBytes <= 0 || m->format.maxFrameBytes <= 4 || !mpaWalkFrames(m)) {
        io->Close(io);
        return SD_BAD_HEADER;
    }
    Seek(io, int(first), 0);
    WAVEFORMATEX& f = d->outFormat;
    f = WAVEFORMATEX{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(m->format.channels);
    f.wBitsPerSample = WORD(m->format.bits);
    f.nSamplesPerSec = DWORD(m->format.outputRate);
    f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    d->srcFormat = f;
    const int r = m->innerBaseOpen(d, source, 4 * m->format.outputBytes);
    if (r) io->Close(io);
    return r;
}

int mpaDecode(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    MpegDecoder* m = FromInner(d);
    *consumed = *produced = 0;
    if (d->state != 2) return SD_WRONG_STATE;
    if (AtEnd(m)) return SD_END;
    SoundIo* io = d->io;
    const int64_t outBytes = m->format.outputBytes;
    // Frames of a changing bitrate can be larger than the first: room for the largest.
    const int64_t maxFrame = std::max(m->largestFrame, m->format.maxFrameBytes);
    const int64_t frames = (int64_t(std::max(bytes, 0)) + outBytes - 1) / outBytes;
    const int64_t want = frames * maxFrame;
    if (want <= 0 || want > (1 << 28)) return SD_NO_MEMORY;
    // Room behind the bytes read: a frame's decoder may look a few bytes past its end.
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(want + maxFrame + 8)));
    if (!buf) return SD_NO_MEMORY;
    std::memset(buf + want, 0, size_t(maxFrame + 8));
    const int start = Tell(io);
    const int64_t left = int64_t(DataEnd(m)) - start;
    const int ask = int(std::min(want, std::max<int64_t>(left, 0)));
    const int got = ReadBytes(io, buf, ask);
    if (got < 0) {
        std::free(buf);
        return SD_READ_ERROR;
    }
    // A short read holds the end of the data.
    const bool last = got < want;
    if (last) std::memset(buf + got, 0, size_t(want - got));
    int64_t used = 0, out = 0;
    bool full = false;
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (;;) {
        if (out + outBytes >= bytes) {
            full = true;
            break;
        }
        // Each frame by its own header. Before the end of the data a frame is decoded only
        // when one of the largest size at its bitrate lies in the bytes read with a byte to
        // spare; the frames at the end need only lie in the data.
        int maxOwn = 0;
        const int n = mpegFrameLength(buf + used, &m->header, &maxOwn);
        if (n == 0 || (last ? used + n > got : used + maxOwn >= got)) break;
        const MpegFrameResult r = mpegDecodeFrame(buf + used, o + out);
        if (r.outputBytes == 0 || r.inputBytes == 0) break;
        used += r.inputBytes;
        out += r.outputBytes;
    }
    used = std::min<int64_t>(used, got);
    // The next call starts at the first frame not decoded; after the last one, at the end.
    Seek(io, last && !full ? int(DataEnd(m)) : start + int(used), 0);
    std::free(buf);
    *consumed = int(used);
    *produced = int(out);
    return SD_OK;
}

int mpaCloseStream(SoundDecoder* d) {
    MpegDecoder* m = FromInner(d);
    if (d->state != 2) return SD_WRONG_STATE;
    m->innerBaseCloseStream(d);
    d->io->Close(d->io);
    return 0;
}

int mpaGetLength(SoundDecoder* d) {
    MpegDecoder* m = FromInner(d);
    if (d->state != 2) return 0;
    // A constant bitrate that runs to the end gives the length from the data's size; frames
    // of changing bitrates, or a stream that loses its sync, give what their frames decode to.
    int64_t n = int64_t(m->frameCount) * m->format.outputBytes;
    if (m->wholeConstant) {
        const int64_t perSec = int64_t(m->header.bitrate) * 1000 / 8;
        if (perSec <= 0) return 0;
        n = int64_t(m->dataLength) * d->outFormat.nAvgBytesPerSec / perSec;
    }
    return int(std::min<int64_t>(n, 0x7FFFFFFF));
}

int mpaOuterCloseStream(SoundDecoder* d) {
    MpegDecoder* m = FromOuter(d);
    if (m->inner.state != 2) return SD_WRONG_STATE;
    if (m->acm) acmStreamClose(m->acm, 0);
    m->acm = nullptr;
    // The outer base was opened only if a conversion was needed.
    if (d->state == 2) m->outerBaseCloseStream(d);
    mpaCloseStream(&m->inner);
    return 0;
}

int mpaOuterOpen(SoundDecoder* d, const void* source, int size) {
    MpegDecoder* m = FromOuter(d);
    if (m->inner.state != 1) return SD_WRONG_STATE;
    m->acm = nullptr;
    int r = m->inner.Open(&m->inner, source, size);
    if (r) return r;
    // With equal formats acm stays null and the outer base is not opened; mpaOuterRead then goes
    // straight to the inner decoder.
    if (Same14(m->inner.outFormat, d->outFormat)) return 0;
    WAVEFORMATEX src = m->inner.outFormat, dst = d->outFormat;
    // The non-realtime flag lets ACM accept a conversion that could not keep up with playback.
    MMRESULT a = acmStreamOpen(&m->acm, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (a) {
        m->acm = nullptr;
        m->inner.CloseStream(&m->inner);
        return SD_ACM_ERROR + int(a);
    }
    r = m->outerBaseOpen(d, source, int(d->outFormat.nAvgBytesPerSec * 200 / 1000));
    if (r) {
        acmStreamClose(m->acm, 0);
        m->acm = nullptr;
        m->inner.CloseStream(&m->inner);
        return r;
    }
    return 0;
}

int mpaOuterRead(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    MpegDecoder* m = FromOuter(d);
    if (m->inner.state != 2) {
        if (consumed) *consumed = 0;
        if (produced) *produced = 0;
        return SD_WRONG_STATE;
    }
    if (d->state == 2) return m->outerBaseRead(d, dst, bytes, consumed, produced);
    return m->inner.Read(&m->inner, dst, bytes, consumed, produced);
}

int mpaOuterConvert(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    MpegDecoder* m = FromOuter(d);
    *consumed = *produced = 0;
    if (m->inner.state != 2) return SD_WRONG_STATE;
    DWORD want = 0;
    MMRESULT a = acmStreamSize(m->acm, DWORD(bytes), &want, ACM_STREAMSIZEF_DESTINATION);
    if (a) return SD_ACM_ERROR + int(a);
    if (want == 0 || want > (1u << 28)) return SD_NO_MEMORY;
    uint8_t* work = static_cast<uint8_t*>(std::malloc(want));
    if (!work) return SD_NO_MEMORY;
    int c = 0, p = 0;
    const uint32_t before = m->inner.position;
    int r = m->inner.Read(&m->inner, work, int(want), &c, &p);
    *consumed = c;
    // Only decoded bytes are converted (the inner read pads the end with silence); the last
    // ones come with the end of the data, which the next call reports.
    const int decoded = int(std::clamp<int64_t>(int64_t(m->inner.position) - before, 0, std::clamp(p, 0, int(want))));
    if (r && decoded == 0) {
        std::free(work);
        return r;
    }
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = work;
    h.cbSrcLength = DWORD(decoded);
    h.pbDst = static_cast<uint8_t*>(dst);
    h.cbDstLength = DWORD(bytes);
    a = acmStreamPrepareHeader(m->acm, &h, 0);
    if (!a) {
        a = acmStreamConvert(m->acm, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
        MMRESULT u = acmStreamUnprepareHeader(m->acm, &h, 0);
        if (!a) a = u;
    }
    std::free(work);
    if (a) return SD_ACM_ERROR + int(a);
    *produced = int(std::min<DWORD>(h.cbDstLengthUsed, DWORD(bytes)));
    return 0;
}

int mpaOuterGetLength(SoundDecoder* d) {
    MpegDecoder* m = FromOuter(d);
    if (m->inner.state != 2) return 0;
    DWORD n = DWORD(mpaGetLength(&m->inner));
    if (m->acm && acmStreamSize(m->acm, n, &n, ACM_STREAMSIZEF_SOURCE)) return 0;
    return int(std::min<DWORD>(n, 0x7FFFFFFF));
}

int mpaOuterClose(SoundDecoder* d) {
    MpegDecoder* m = FromOuter(d);
    if (d->state == 0) return 0;
    mpaOuterCloseStream(d);
    // The inner decoder reads through the outer one's ownIo, so it is closed before the outer
    // base.
    if (m->inner.state != 0) m->inner.Close(&m->inner);
    return m->outerBaseClose(d);
}

}  // namespace

int InitMpegDecoder(MpegDecoder* m) {
    if (!m) return 0;
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    if (!InitSoundDecoder(&m->outer) || !InitSoundDecoder(&m->inner)) return 0;
    m->inner.io = &m->outer.ownIo;
    // The base pointers must be saved before they are replaced: mpaOpen and the other functions
    // here call them, and would call themselves if the order were turned round.
    m->innerBaseOpen = m->inner.Open;
    m->innerBaseCloseStream = m->inner.CloseStream;
    m->inner.Open = mpaOpen;
    m->inner.CloseStream = mpaCloseStream;
    m->inner.DecodeBlock = mpaDecode;
    m->inner.GetLength = mpaGetLength;
    m->outerBaseClose = m->outer.Close;
    m->outerBaseOpen = m->outer.Open;
    m->outerBaseCloseStream = m->outer.CloseStream;
    m->outerBaseRead = m->outer.Read;
    m->outer.Close = mpaOuterClose;
    m->outer.Open = mpaOuterOpen;
    m->outer.CloseStream = mpaOuterCloseStream;
    m->outer.Read = mpaOuterRead;
    m->outer.DecodeBlock = mpaOuterConvert;
    m->outer.GetLength = mpaOuterGetLength;
    return 1;
}
