// The RIFF WAVE decoder: PCM in the output format read as it is, anything else through one
// or two ACM stages (a codec to PCM, then PCM to the output format), with the "xhdr"
// descrambler in front.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sound/SoundDecoder.h"
#include "Sound/WaveScramble.h"

namespace {

// The cast holds because InitWaveDecoder installs these functions only in a WaveDecoder.
WaveDecoder* W(SoundDecoder* d) { return static_cast<WaveDecoder*>(d); }

// Bits per sample and cbSize are not compared. For PCM the channels and block size already settle
// the sample width.
bool Same14(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nAvgBytesPerSec == b.nAvgBytesPerSec &&
           a.nBlockAlign == b.nBlockAlign;
}

// Reads at most max bytes of a chunk body (zero-extended when shorter).
bool ReadBody(SoundIo* io, uint32_t bodySize, void* out, uint32_t max) {
    // Clearing first matters for files, whose reads leave the unread part alone. A short read
    // still counts as success.
    std::memset(out, 0, max);
    uint32_t n = std::min(bodySize, max);
    int got = 0;
    return io->Read(io, out, int(n), &got) != 0;
}

void CloseStages(WaveDecoder* w) {
    if (w->stage1) acmStreamClose(w->stage1, 0);
    if (w->stage2) acmStreamClose(w->stage2, 0);
    // Nulling the handles lets the failure path, a close and a rewind all call this without
    // closing a stage twice.
    w->stage1 = w->stage2 = nullptr;
}

// Bytes of "data" after the input position.
uint64_t DataLeft(WaveDecoder* w) {
    int pos = 0;
    w->io->Tell(w->io, &pos);
    uint64_t end = uint64_t(w->dataStart) + w->dataSize;
    return end > uint64_t(uint32_t(pos)) ? end - uint32_t(pos) : 0;
}

// Reads up to n raw bytes of "data"; only the bytes read are written.
int wavReadRaw(WaveDecoder* w, uint8_t* dst, int n, int* got) {
    *got = 0;
    uint64_t left = DataLeft(w);
    if (uint64_t(std::max(n, 0)) > left) n = int(left);
    if (n <= 0) return SD_END;
    if (!w->io->Read(w->io, dst, n, got)) return SD_READ_ERROR;
    if (*got <= 0) return SD_END;
    if (w->scrambled) w->key = wavscramble::Apply(dst, size_t(*got), w->key);
    return SD_OK;
}

int wavReadPcm(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    WaveDecoder* w = W(d);
    *consumed = *produced = 0;
    if (d->state != 2) return SD_WRONG_STATE;
    // Keeps the key as it was before this block, which is what wavSetLoop stores if the loop
    // starts in it.
    w->keyBlock = w->key;
    // Whole frames only, so that a damaged size cannot shift the channels.
    bytes -= bytes % int(d->outFormat.nBlockAlign);
    int got = 0;
    int r = wavReadRaw(w, static_cast<uint8_t*>(dst), bytes, &got);
    if (r != SD_OK) return r;
    // A partial frame at the end of the data is dropped.
    int whole = got - got % int(d->outFormat.nBlockAlign);
    // With 4-byte frames, 4098 bytes read give 4096 produced and 2 cleared, while consumed still
    // counts all 4098.
    std::memset(static_cast<uint8_t*>(dst) + whole, 0, size_t(got - whole));
    *consumed = got;
    *produced = whole;
    if (whole == 0) return SD_END;
    return SD_OK;
}

// Converts n raw bytes (0 at the end) through one stage into dst; returns the ACM result.
int Convert(HACMSTREAM s, uint8_t* src, uint32_t n, uint8_t* dst, uint32_t room, bool end,
            uint32_t* used) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = src;
    h.cbSrcLength = n;
    h.pbDst = dst;
    h.cbDstLength = room;
    *used = 0;
    MMRESULT r = acmStreamPrepareHeader(s, &h, 0);
    // ACM results are offset by SD_ACM_ERROR, so callers get them in the same return value as the
    // decoder's own codes.
    if (r) return SD_ACM_ERROR + int(r);
    r = acmStreamConvert(s, &h, end ? ACM_STREAMCONVERTF_END : 0);
    *used = h.cbDstLengthUsed;
    // The header is unprepared even when the conversion failed, before the caller frees the
    // buffers it points to.
    acmStreamUnprepareHeader(s, &h, 0);
    if (r) return SD_ACM_ERROR + int(r);
    return SD_OK;
}

// The most bytes one conversion step takes in: no source of 1 or 2 channels and 8 or 16 bits
// needs more for one 200 ms block unless it runs above 2.8 MHz. The sizes a stage asks for
// come from the rate and average-bytes fields of the file, which can claim anything; a step
// that takes less simply gives less output, and the next step goes on from there.
constexpr uint32_t kMaxStepBytes = 64 * kSoundSegment;

// Bounds a work area that a stage asks for: at most kMaxStepBytes, in whole blocks of the
// stage's source format where that leaves anything.
uint32_t BoundArea(DWORD asked, uint16_t align) {
    uint32_t n = std::min<uint32_t>(asked, kMaxStepBytes);
    if (n == 0) n = std::max<uint16_t>(align, 1);
    if (align > 1 && n >= align) n -= n % align;
    return n;
}

// The raw-byte area of one step: no more than the data left, but at least one source block
// for the end step of a codec, which is handed zero bytes.
uint32_t RawArea(WaveDecoder* w, DWORD asked, uint16_t align) {
    const uint32_t n = BoundArea(asked, align);
    const uint64_t left = DataLeft(w);
    if (left >= n) return n;
    return std::min<uint32_t>(n, std::max<uint32_t>(uint32_t(left), std::max<uint16_t>(align, 1)));
}

// Reads the raw bytes for one conversion; at the end of the data a codec (end mode 2) gets
// a zero-filled area with the end flag, to hand out what it still holds.
int ReadForConvert(WaveDecoder* w, uint8_t* work, uint32_t want, int* got, bool* end) {
    *end = false;
    int r = wavReadRaw(w, work, int(want), got);
    if (r == SD_END) {
        // Only end mode 2 turns the end into success with got 0. The callers then pass the full
        // size instead of got, and may come here again for as long as the codec still gives
        // output.
        if (w->endMode != 2) return SD_END;
        std::memset(work, 0, want);
        *got = 0;
        *end = true;
        return SD_OK;
    }
    return r;
}

int wavConvert(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    WaveDecoder* w = W(d);
    *consumed = *produced = 0;
    if (d->state != 2) return SD_WRONG_STATE;
    w->keyBlock = w->key;
    DWORD want = 0;
    MMRESULT m = acmStreamSize(w->stage2, DWORD(bytes), &want, ACM_STREAMSIZEF_DESTINATION);
    if (m) return SD_ACM_ERROR + int(m);
    want = RawArea(w, want, w->stage2Src.nBlockAlign);
    uint8_t* work = static_cast<uint8_t*>(std::malloc(want));
    if (!work) return SD_NO_MEMORY;
    int got = 0;
    bool end = false;
    int r = ReadForConvert(w, work, want, &got, &end);
    if (r != SD_OK) {
        std::free(work);
        return r;
    }
    uint32_t used = 0;
    r = Convert(w->stage2, work, end ? want : uint32_t(got), static_cast<uint8_t*>(dst),
                uint32_t(bytes), end, &used);
    std::free(work);
    if (r != SD_OK) return r;
    *consumed = got;
    *produced = int(used);
    if (got == 0 && used == 0) return SD_END;
    return SD_OK;
}

int wavConvert2(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    WaveDecoder* w = W(d);
    *consumed = *produced = 0;
    if (d->state != 2) return SD_WRONG_STATE;
    w->keyBlock = w->key;
    DWORD mid = 0, want = 0;
    MMRESULT m = acmStreamSize(w->stage2, DWORD(bytes), &mid, ACM_STREAMSIZEF_DESTINATION);
    if (m) return SD_ACM_ERROR + int(m);
    mid = BoundArea(mid, w->stage2Src.nBlockAlign);
    m = acmStreamSize(w->stage1, mid, &want, ACM_STREAMSIZEF_DESTINATION);
    if (m) return SD_ACM_ERROR + int(m);
    want = RawArea(w, want, w->stage1Src.nBlockAlign);
    uint8_t* work = static_cast<uint8_t*>(std::malloc(want));
    uint8_t* pcm = static_cast<uint8_t*>(std::malloc(mid));
    if (!work || !pcm) {
        std::free(work);
        std::free(pcm);
        return SD_NO_MEMORY;
    }
    int got = 0;
    bool end = false;
    int r = ReadForConvert(w, work, want, &got, &end);
    uint32_t used1 = 0, used2 = 0;
    if (r == SD_OK) r = Convert(w->stage1, work, end ? want : uint32_t(got), pcm, mid, end, &used1);
    if (r == SD_OK && used1 > 0)
        r = Convert(w->stage2, pcm, used1, static_cast<uint8_t*>(dst), uint32_t(bytes), false, &used2);
    std::free(work);
    std::free(pcm);
    if (r != SD_OK) return r;
    *consumed = got;
    *produced = int(used2);
    if (end && got == 0 && used2 == 0) return SD_END;
    if (!end && got == 0 && used2 == 0) return SD_END;
    return SD_OK;
}

int OpenStage(HACMSTREAM* s, WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    // The non-realtime flag lets ACM use converters that cannot promise realtime speed.
    MMRESULT m = acmStreamOpen(s, nullptr, src, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (m) {
        *s = nullptr;
        return SD_ACM_ERROR + int(m);
    }
    return SD_OK;
}

// Closes the input and the stages before handing over to the base version saved by
// InitWaveDecoder.
int wavCloseStream(SoundDecoder* d) {
    WaveDecoder* w = W(d);
    if (d->io && d->io->Close) d->io->Close(d->io);
    CloseStages(w);
    return w->baseCloseStream(d);
}

int wavClose(SoundDecoder* d) {
    WaveDecoder* w = W(d);
    if (d->state == 0) return 0;  // closed already: nothing to do
    wavCloseStream(d);
    return w->baseClose(d);
}

int wavOpen(SoundDecoder* d, const void* source, int size) {
    WaveDecoder* w = W(d);
    // Opening needs state 1 and decoding needs state 2, so an open decoder has to be closed and
    // initialised again first.
    if (d->state != 1) return SD_WRONG_STATE;
    // Cleared before anything can fail, because fail closes whatever stages are set. The formats
    // are cleared too, since RewindFromStart tells from them whether there was a first stage.
    w->stage1 = w->stage2 = nullptr;
    w->stage1Src = w->stage1Dst = w->stage2Src = w->stage2Dst = WAVEFORMATEX{};
    w->scrambled = 0;
    d->playLimit = 0;
    if (!d->io->Open(d->io, source, size)) return SD_CANNOT_OPEN;
    auto fail = [&](int code) {
        CloseStages(w);
        d->io->Close(d->io);
        return code;
    };
    RiffChunk c;
    if (!riffFindFmt(d->io, &c)) return fail(SD_BAD_HEADER);
    // The body is read up to the 18 bytes that are used; a longer one is not needed.
    if (!ReadBody(d->io, c.size, &d->srcFormat, sizeof(WAVEFORMATEX))) return fail(SD_READ_ERROR);
    const WAVEFORMATEX out = d->outFormat;
    w->endMode = 1;
    if (!Same14(d->srcFormat, out)) {
        WAVEFORMATEX from = d->srcFormat;
        // Only the 18-byte structure was read, so no extra format bytes follow it and the count
        // has to say so.
        from.cbSize = 0;
        if (d->srcFormat.wFormatTag != WAVE_FORMAT_PCM) {
            WAVEFORMATEX pcm{};
            pcm.wFormatTag = WAVE_FORMAT_PCM;
            // ACM chooses the PCM format that the codec can give, which need not be the output
            // format; a further stage may have to follow.
            MMRESULT m = acmFormatSuggest(nullptr, &from, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG);
            if (m) return fail(SD_ACM_ERROR + int(m));
            w->stage2Src = from;
            w->stage2Dst = pcm;
            int r = OpenStage(&w->stage2, &w->stage2Src, &w->stage2Dst);
            if (r) return fail(r);
            w->endMode = IsVorbisFormatTag(d->srcFormat.wFormatTag) ? 2 : 1;
            from = pcm;
        }
        // The format found here replaces srcFormat, whose rate and channels the loop and limit
        // helpers use later, and becomes the input format of the PCM stage.
        if (riffFindOrgh(d->io, &c)) {
            if (!ReadBody(d->io, c.size, &d->srcFormat, sizeof(WAVEFORMATEX))) return fail(SD_READ_ERROR);
            from = d->srcFormat;
            from.cbSize = 0;
        }
        if (!Same14(from, out)) {
            // The stage that writes the output is always stage2. A codec giving 22050 Hz PCM for
            // 44100 Hz output is opened as stage2, moved to stage1, and followed by the rate
            // conversion as the new stage2. PCM in another format needs stage2 alone.
            if (w->stage2) {
                w->stage1 = w->stage2;
                w->stage1Src = w->stage2Src;
                w->stage1Dst = w->stage2Dst;
                w->stage2 = nullptr;
            }
            w->stage2Src = from;
            w->stage2Dst = out;
            int r = OpenStage(&w->stage2, &w->stage2Src, &w->stage2Dst);
            if (r) return fail(r);
        }
    }
    if (riffFindXhdr(d->io, &c)) {
        uint32_t x[4];
        if (!ReadBody(d->io, c.size, x, sizeof x)) return fail(SD_READ_ERROR);
        if (x[2] == 1) {
            w->scrambled = 1;
            // All the keys start equal, so a loop set in the first block already has the right
            // one.
            w->seed = w->key = w->keyLoop = w->keyBlock = x[3];
        }
    }
    // The decode block holds 200 ms of output.
    int r = w->baseOpen(d, source, int(kSoundOutBytesPerSec * 200 / 1000));
    if (r) return fail(r);
    // The data chunk is searched last because this leaves the input at its body, where decoding
    // starts; any later search would move it away.
    if (!riffFindData(d->io, &c)) {
        // The base is open by now, so it has to be closed here; fail covers only the stages and
        // the input.
        w->baseCloseStream(d);
        return fail(SD_BAD_HEADER);
    }
    w->dataStart = d->io->position;
    // A size beyond the input is cut to what is there.
    w->dataSize = std::min<uint32_t>(c.size, d->io->size - w->dataStart);
    // The stages that were opened decide the decode function, which callers then reach through
    // DecodeBlock without knowing the format.
    if (w->stage1 && w->stage2) d->DecodeBlock = wavConvert2;
    else if (w->stage2) d->DecodeBlock = wavConvert;
    else d->DecodeBlock = wavReadPcm;
    return SD_OK;
}

int wavGetLength(SoundDecoder* d) {
    WaveDecoder* w = W(d);
    uint32_t align = d->outFormat.nBlockAlign ? d->outFormat.nBlockAlign : 1;
    DWORD n = w->dataSize;
    bool sized = !(w->stage1 && acmStreamSize(w->stage1, n, &n, ACM_STREAMSIZEF_SOURCE)) &&
                 !(w->stage2 && acmStreamSize(w->stage2, n, &n, ACM_STREAMSIZEF_SOURCE));
    if (!sized) n = d->playLimit;
    // A play limit shortens the sound; one beyond the data would only add silence.
    if (d->playLimit) n = std::min<DWORD>(n, d->playLimit);
    n = std::min<DWORD>(n, 0x7FFFFFFF);
    return int(n / align * align);
}

int wavSetLoop(SoundDecoder* d, int sourcePosition, int produced) {
    WaveDecoder* w = W(d);
    int r = w->baseSetLoop(d, sourcePosition, produced);
    // The key changes only when the base accepted the loop, so key and loop position stay a pair.
    // It is the key from before the current block, as the loop resumes at the block's start.
    if (r) w->keyLoop = w->keyBlock;
    return r;
}

// Closes the ACM stages and opens them again: a codec starts from nothing.
int ReopenStages(WaveDecoder* w) {
    CloseStages(w);
    if (w->stage1Src.wFormatTag && w->stage1Dst.wFormatTag) {
        int r = OpenStage(&w->stage1, &w->stage1Src, &w->stage1Dst);
        if (r) return r;
    }
    return OpenStage(&w->stage2, &w->stage2Src, &w->stage2Dst);
}

// Decodes from the input position, whose first output byte is output byte `at` of the
// source, up to the loop start, and leaves the rest of that block to be handed out.
int DecodeToLoopStart(WaveDecoder* w, uint64_t at) {
    SoundDecoder* d = w;
    const uint64_t target = uint32_t(d->loopStart);
    for (;;) {
        int c = 0, p = 0;
        int r = d->DecodeBlock(d, d->block, int(d->blockSize), &c, &p);
        if (r != SD_OK) return r;
        p = std::clamp(p, 0, int(d->blockSize));
        if (c == 0 && p == 0) return SD_END;
        if (at + uint64_t(p) > target) {
            d->blockFill = p;
            d->blockRemaining = int(at + uint64_t(p) - target);
            return SD_OK;
        }
        at += uint64_t(p);
    }
}

// A codec keeps state across blocks, so its output cannot be resumed from the middle of the
// data: the stages are opened again and the data decoded from its start up to the loop
// start, which lands on the exact sample.
int RewindFromStart(WaveDecoder* w) {
    SoundDecoder* d = w;
    if (d->loopStart < 0) return SD_NO_LOOP;
    int r = ReopenStages(w);
    if (r) return r;
    if (!d->io->Seek(d->io, int(w->dataStart), 0, nullptr)) return SD_READ_ERROR;
    w->key = w->seed;
    return DecodeToLoopStart(w, 0);
}

// Reads n bytes of "data" at offset off, descrambled; false when they are not all there.
bool ReadDataAt(WaveDecoder* w, uint64_t off, uint8_t* dst, uint32_t n) {
    if (n == 0) return true;
    if (off + n > w->dataSize) return false;
    if (!w->io->Seek(w->io, int(w->dataStart + off), 0, nullptr)) return false;
    if (w->scrambled) w->key = wavscramble::Skip(w->seed, off);
    int got = 0;
    return wavReadRaw(w, dst, int(n), &got) == SD_OK && uint32_t(got) == n;
}

// One Ogg page of the data: where it begins, its length, and its granule position (the
// source frames decoded once its last finished packet is; -1 when none finishes on it).
struct OggPage {
    uint64_t offset;
    uint32_t bytes;
    int64_t granule;
};

bool PageAt(WaveDecoder* w, uint64_t off, OggPage* page) {
    uint8_t h[27 + 255];
    if (!ReadDataAt(w, off, h, 27) || std::memcmp(h, "OggS", 4) != 0) return false;
    const uint32_t segments = h[26];
    if (!ReadDataAt(w, off + 27, h + 27, segments)) return false;
    uint32_t body = 0;
    for (uint32_t i = 0; i < segments; ++i) body += h[27 + i];
    uint64_t g = 0;
    for (int i = 7; i >= 0; --i) g = (g << 8) | h[6 + i];
    page->offset = off;
    page->bytes = 27 + segments + body;
    page->granule = int64_t(g);
    return true;
}

// Hands n bytes of "data" at off to the codec stage and adds all the PCM it gives to pcm.
bool FeedCodec(WaveDecoder* w, HACMSTREAM codec, uint64_t off, uint64_t n, std::vector<uint8_t>* pcm) {
    std::vector<uint8_t> raw(size_t(std::max<uint64_t>(n, 1)));
    if (n > kMaxStepBytes || !ReadDataAt(w, off, raw.data(), uint32_t(n))) return false;
    std::vector<uint8_t> out(kSoundSegment);
    for (uint32_t give = uint32_t(n);; give = 0) {
        uint32_t used = 0;
        if (Convert(codec, raw.data(), give, out.data(), uint32_t(out.size()), false, &used) != SD_OK) return false;
        if (pcm) pcm->insert(pcm->end(), out.begin(), out.begin() + used);
        if (used == 0 && give == 0) return true;
    }
}

// Where a Vorbis source can be taken up again shortly before its loop start: a page whose
// predecessor ends at least kPreRoll frames before it (the codec drops the packet that the
// page begins with and then gives one or two packets before the loop start), the end of the
// header pages (granule 0) at the start.
constexpr int64_t kPreRoll = 16384;
bool FindRestartPage(WaveDecoder* w, int64_t frame, uint64_t* headersEnd, OggPage* restart) {
    uint64_t off = 0, after = 0;
    bool headers = true, found = false;
    *headersEnd = 0;
    while (off < w->dataSize) {
        OggPage p;
        if (!PageAt(w, off, &p)) return false;
        if (headers && p.granule == 0) {
            *headersEnd = off + p.bytes;
        } else {
            headers = false;
            if (p.granule >= 0) {
                if (p.granule + kPreRoll > frame) break;
                after = off + p.bytes;
                found = true;
            }
        }
        off += p.bytes;
    }
    return found && *headersEnd > 0 && after >= *headersEnd && PageAt(w, after, restart);
}

// Continues a Vorbis source at its loop start without decoding all that lies before it:
// the codec starts again with the header pages and then a page shortly before the loop
// start. Its output from there is the same as from the start, and the page's granule
// position less the frames that the page alone gives tells which source frame comes first.
// Frames before the loop start are dropped. A second stage must keep the rate, so that
// output frames are source frames. False when that cannot be done: the caller decodes from
// the start instead.
bool RewindBySeek(WaveDecoder* w, int* result) {
    SoundDecoder* d = w;
    if (w->stage1 && w->stage2Src.nSamplesPerSec != w->stage2Dst.nSamplesPerSec) return false;
    const uint32_t align = d->outFormat.nBlockAlign ? d->outFormat.nBlockAlign : 1;
    const int64_t frame = int64_t(uint32_t(d->loopStart) / align);
    if (frame < 2 * kPreRoll) return false;
    uint64_t headersEnd = 0;
    OggPage restart{};
    if (!FindRestartPage(w, frame, &headersEnd, &restart) || restart.granule < 0) return false;
    const WAVEFORMATEX& pcmFormat = w->stage1 ? w->stage1Dst : w->stage2Dst;
    const uint32_t pcmFrame = std::max<uint32_t>(pcmFormat.nBlockAlign, 1);
    // Once alone, to count what the page gives.
    if (ReopenStages(w)) return false;
    HACMSTREAM codec = w->stage1 ? w->stage1 : w->stage2;
    std::vector<uint8_t> pcm;
    if (!FeedCodec(w, codec, 0, headersEnd, &pcm) || !pcm.empty()) return false;
    if (!FeedCodec(w, codec, restart.offset, restart.bytes, &pcm) || pcm.empty()) return false;
    const int64_t first = restart.granule - int64_t(pcm.size() / pcmFrame);
    if (first < 0 || first > frame) return false;
    // Then for good, from the headers and the page on.
    if (ReopenStages(w)) return false;
    codec = w->stage1 ? w->stage1 : w->stage2;
    if (!FeedCodec(w, codec, 0, headersEnd, nullptr)) return false;
    if (!d->io->Seek(d->io, int(w->dataStart + restart.offset), 0, nullptr)) return false;
    w->key = w->scrambled ? wavscramble::Skip(w->seed, restart.offset) : w->key;
    *result = DecodeToLoopStart(w, uint64_t(first) * align);
    return true;
}

int wavRewind(SoundDecoder* d) {
    WaveDecoder* w = W(d);
    if (d->state != 2) return SD_WRONG_STATE;
    if (d->loopSeek == -1) return SD_NO_LOOP;
    if (w->endMode == 2) {
        if (d->loopStart < 0) return SD_NO_LOOP;
        int r = SD_OK;
        return RewindBySeek(w, &r) ? r : RewindFromStart(w);
    }
    w->key = w->keyLoop;
    return w->baseRewind(d);
}

}  // namespace

int InitWaveDecoder(WaveDecoder* w) {
    if (!w) return 0;
    // Everything is wiped, including stage handles, so an open decoder has to be closed before
    // this.
    std::memset(static_cast<void*>(w), 0, sizeof(WaveDecoder));
    if (!InitSoundDecoder(w)) return 0;
    w->stage1 = w->stage2 = nullptr;
    w->scrambled = 0;
    w->endMode = 1;
    // The base operations are saved before they are replaced; in the other order wavClose and the
    // others would call themselves without end.
    w->baseClose = w->Close;
    w->baseOpen = w->Open;
    w->baseCloseStream = w->CloseStream;
    w->baseSetLoop = w->SetLoop;
    w->baseRewind = w->Rewind;
    w->Close = wavClose;
    w->Open = wavOpen;
    w->CloseStream = wavCloseStream;
    w->DecodeBlock = wavReadPcm;
    w->GetLength = wavGetLength;
    w->SetLoop = wavSetLoop;
    w->Rewind = wavRewind;
    return 1;
}
