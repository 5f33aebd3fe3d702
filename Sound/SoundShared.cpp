/*
 * Gives the sound code its common helpers: bounded waits on mutexes and events, opening and
 * closing a wave decoder, reading loop points and a play limit from its file, fading out finished
 * PCM, and a linked list of queued file names. The two chunk readers need an opened decoder; they
 * move its input and put it back at the start of the data before they return. Queue nodes are
 * allocated and freed here, but the list functions take no lock themselves.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

// An abandoned mutex counts as taken: its owner thread ended without releasing it, and Windows
// passes ownership to the waiter. After false the caller does not own the mutex and must not
// release it.
bool SoundLockTimed(HANDLE mutex, const char* line) {
    DWORD r = WaitForSingleObject(mutex, 5000);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
    if (line) sndReport("%s", line);
    return false;
}

bool SoundTryLock(HANDLE mutex) {
    DWORD r = WaitForSingleObject(mutex, 0);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

bool SoundWaitEvent(HANDLE event, DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }
// With an auto-reset event, a true result also uses up the signal.
bool SoundEventSet(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

int SoundClampVolume(int v) { return std::clamp(v, 0, 127); }

namespace {
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void BackToData(WaveDecoder* d) { d->io->Seek(d->io, int(d->dataStart), 0, nullptr); }
}  // namespace

int SoundReadCueLoop(WaveDecoder* d, int32_t* loopStart, int32_t* loopEnd) {
    int found = 0;
    RiffChunk c;
    const uint32_t rate = d->srcFormat.nSamplesPerSec;
    // 52 bytes are the point count and two 24-byte points. The rate is a divisor below, so zero is
    // turned away here.
    if (riffFindCue(d->io, &c) && c.size >= 52 && rate != 0) {
        uint8_t body[52];
        int got = 0;
        if (d->io->Read(d->io, body, 52, &got) && got == 52 && U32(body) >= 2) {
            uint64_t p0 = U32(body + 4 + 4), p1 = U32(body + 4 + 24 + 4);
            // Sample frames of the source to whole output frames, in 64 bits.
            const uint64_t outRate = d->outFormat.nSamplesPerSec, align = d->outFormat.nBlockAlign;
            // The points may come in either order. Dividing before multiplying by the block size
            // keeps the offset on a whole frame: point 11025 at 22050 Hz becomes frame 22050 at
            // 44100 Hz, byte 88200 with 4-byte frames.
            uint64_t s = std::min(p0, p1) * outRate / rate * align;
            uint64_t e = std::max(p0, p1) * outRate / rate * align;
            if (e <= 0x7FFFFFFFu) {
                *loopStart = int32_t(s);
                *loopEnd = int32_t(e);
                found = 1;
            }
        }
    }
    BackToData(d);
    return found;
}

void SoundApplyPlayLimit(WaveDecoder* d, LimitRule rule) {
    RiffChunk c;
    if (riffFindXhdr(d->io, &c)) {
        uint8_t body[16] = {};
        int got = 0;
        if (d->io->Read(d->io, body, int(std::min<uint32_t>(c.size, 16)), &got)) {
            uint32_t field = U32(body + 4);
            uint32_t ch = d->srcFormat.nChannels;
            switch (rule) {
            case LimitRule::Stream: SoundDecoderSetPlayLimit(d, field); break;
            case LimitRule::DsSlot:
                // Mono doubles the field, so 50000 becomes 100000; stereo keeps it.
                SoundDecoderSetPlayLimit(d, ch ? uint32_t(uint64_t(field) * (2 / ch)) : 0);
                break;
            case LimitRule::WaveOut:
                if (U32(body) == 16) SoundDecoderSetPlayLimit(d, ch ? uint32_t(uint64_t(field) * (2 / ch)) : 0);
                break;
            }
        }
    }
    BackToData(d);
}

void SoundCloseDecoder(WaveDecoder* d) {
    if (d->state != 0 && d->Close) d->Close(d);
}

int SoundOpenDecoder(WaveDecoder* d, const void* source, int size) {
    SoundCloseDecoder(d);  // a decoder is never opened over an open one
    // This zeroes the whole record, handles included, which is why the close must come first.
    InitWaveDecoder(d);
    if (size == 0) SoundDecoderUseFile(d);
    if (d->Open(d, source, size) != 0) {
        d->Close(d);
        return 0;
    }
    return 1;
}

void SoundFadeTail(uint8_t* pcm, size_t bytes) {
    const size_t frames = bytes / 4;
    const size_t first = frames > kSlotFadeFrames ? frames - kSlotFadeFrames : 0;
    for (size_t f = first; f < frames; ++f) {
        // k counts from where the 1200-frame tail would start; a short sound gets its end.
        const int64_t k = int64_t(f) - (int64_t(frames) - int64_t(kSlotFadeFrames));
        // The factor falls from 4800 to 4 over a full tail. A 300-frame sound starts at k = 900,
        // so its first frame is already at 1200/4800, a quarter.
        const int64_t factor = 4800 - 4 * k;
        for (int c = 0; c < 2; ++c) {
            uint8_t* p = pcm + f * 4 + size_t(c) * 2;
            int64_t s = int16_t(uint16_t(p[0] | (p[1] << 8)));
            int64_t v = std::clamp<int64_t>(s * factor / 4800, -32768, 32767);
            p[0] = uint8_t(v);
            p[1] = uint8_t(uint16_t(int16_t(v)) >> 8);
        }
    }
}

WaveQueueNode* SoundNewQueueNode(const char* file, int arg) {
    if (!file) return nullptr;
    size_t n = std::strlen(file);
    if (n > kQueueNameMax) return nullptr;  // would not fit the node's name
    // Zeroed memory matters because SoundTakeQueueNode copies the whole name array, not just the
    // string.
    auto* node = static_cast<WaveQueueNode*>(std::calloc(1, sizeof(WaveQueueNode)));
    if (!node) return nullptr;
    std::memcpy(node->name, file, n + 1);
    node->arg = arg;
    node->next = nullptr;
    return node;
}

void SoundAppendQueueNode(WaveQueueNode** queue, WaveQueueNode* node) {
    // Walking the links rather than the nodes lets an empty queue take the same path.
    WaveQueueNode** at = queue;
    while (*at) at = &(*at)->next;
    *at = node;
}

// Frees the node, so the caller must have unlinked it first.
void SoundTakeQueueNode(WaveQueueNode* node, char (&name)[sizeof WaveQueueNode::name], int* arg) {
    std::memcpy(name, node->name, sizeof name);
    name[kQueueNameMax] = 0;
    *arg = node->arg;
    std::free(node);
}

int SoundStreamStatus(int32_t state) {
    switch (state) {
    case 0: return 2;
    case 1: case 2: return 1;
    case 3: return 3;
    case 4: case 5: return 4;
    default: return 0;
    }
}
