// The four waveOut streams: a decoding thread keeps six 200 ms segments of each stream
// filled; the mixing thread plays stream 0's segments in turn (streams 1 to 3 are decoded
// but not heard). Segment flags change only under the table lock, which the mixer holds
// while it plays a segment.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/AudioPace.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {

// Runs each stream as a ring of segments between a decoder and the mixer. wostrReadWave opens a
// source and fills the whole ring in the caller's thread; from then on DecodeMain refills the
// segments that woMixReleaseStream marks free, looping the source or moving on to a queued file as
// needed. The stream lock covers the decoder and the queue, the table lock the segment flags and
// the current index; where both are needed, the stream lock is taken first. wostrInit must come
// before the other calls, and wostrTerm ends the thread before it frees the streams.
constexpr int kSegments = 6;

// free means the segment may be refilled and gives the mixer nothing; last means playback stops
// after it. Both set together mark an idle segment, which neither the mixer plays nor the decoding
// thread refills. sequence is the stream's counter at the time of the fill.
struct WoSegment {
    uint8_t* data;
    int32_t free;
    int32_t last;
    int32_t size;
    int32_t sequence;
    int32_t total;  // total position when it began to fill
    int32_t loop;   // loop position when it began to fill
};

// state is 1 after a load, 4 after the first play, 5 after a further play and 3 when stopped.
// start is the mixer position at which the first segment was taken, or -1 before that. stopped is
// a manual-reset event, so it stays set until wostrPlay clears it.
struct WoStream {
    std::atomic<int32_t> state;
    WaveQueueNode* queue;
    WaveDecoder decoder;
    int32_t loopStart, loopEnd;
    int32_t loopPosition;
    int32_t totalPosition;
    WoSegment segments[kSegments];
    int32_t current;
    int32_t counter;
    std::atomic<int32_t> start;
    HANDLE lock;
    HANDLE stopped;
    std::atomic<int32_t> volume;
};

WoStream* g_Streams = nullptr;
int g_StreamCount = 0;
HANDLE g_TableLock = nullptr;
HANDLE g_DecodeThread = nullptr;
HANDLE g_DecodeQuit = nullptr;

WoStream* Get(int n) {
    if (!g_Streams || n < 0 || n >= g_StreamCount) return nullptr;
    return &g_Streams[n];
}

void LockStream(WoStream& s) { WaitForSingleObject(s.lock, INFINITE); }
void UnlockStream(WoStream& s) { ReleaseMutex(s.lock); }
void LockTable() { WaitForSingleObject(g_TableLock, INFINITE); }
void UnlockTable() { ReleaseMutex(g_TableLock); }

// DecodeSegment calls this with the stream lock already held, which works because a Windows mutex
// can be taken again by the thread that owns it. The caller owns the returned node.
WaveQueueNode* PopQueued(WoStream& s) {
    LockStream(s);
    WaveQueueNode* node = s.queue;
    if (node) s.queue = node->next;
    UnlockStream(s);
    return node;
}

// A loop end of -1 means no loop, and it stays so when the open fails or no cue loop is found.
int OpenSource(WoStream& s, const void* source, int size) {
    s.loopStart = s.loopEnd = -1;
    if (!SoundOpenDecoder(&s.decoder, source, size)) return 0;
    SoundReadCueLoop(&s.decoder, &s.loopStart, &s.loopEnd);
    SoundApplyPlayLimit(&s.decoder, LimitRule::WaveOut);
    return 1;
}

// Decodes into data[from, size); returns the bytes produced and sets *ended at the end.
int32_t FillSegment(WoStream& s, WoSegment& seg, int32_t from, int* ended, int32_t* data) {
    from = std::clamp(from, 0, seg.size);
    const int32_t n = seg.size - from;
    if (data) *data = 0;
    if (n <= 0) return 0;
    int c = 0, p = 0;
    const uint32_t before = s.decoder.position;
    int r = SD_END;
    try {
        // A decoder that is not in state 2 is not read: r keeps SD_END, p stays 0 and the whole
        // range becomes silence.
        if (s.decoder.state == 2) r = s.decoder.Read(&s.decoder, seg.data + from, n, &c, &p);
        p = std::clamp(p, 0, n);
        s.decoder.FillSilence(seg.data + from + p, n - p, s.decoder.outFormat.wBitsPerSample);
    } catch (...) {
        // A throwing decoder is treated like a failed read, so the exception does not leave the
        // decoding thread.
        r = SD_READ_ERROR;
    }
    if (r != 0) *ended = 1;
    // Counts how far the decoder's own position moved, which may differ from p; DecodeSegment uses
    // it to place the next source.
    if (data) *data = int32_t(std::min<uint32_t>(s.decoder.position - before, uint32_t(n)));
    s.totalPosition += p;
    s.loopPosition += p;
    return p;
}

// Decodes one segment: the source, its loop, then a queued file when the source ended.
void DecodeSegment(WoStream& s, int k, int* ended) {
    WoSegment& seg = s.segments[k];
    *ended = 0;
    seg.total = s.totalPosition;
    seg.loop = s.loopPosition;
    int32_t data = 0;
    FillSegment(s, seg, 0, ended, &data);
    // The first fill may run past the loop end, and the surplus is overwritten from the loop
    // start. With a segment of 1000 bytes begun at loop position 4600 and a loop end of 5000, off
    // is 400 and the last 600 bytes are decoded again. Clearing ended afterwards keeps a looping
    // stream from stopping or taking a queued file.
    if (s.loopEnd != -1 && s.loopPosition >= s.loopEnd) {
        s.decoder.Rewind(&s.decoder);
        // Within this segment however short the loop is.
        const int32_t off = std::clamp(s.loopEnd - seg.loop, 0, seg.size);
        s.loopPosition = s.loopStart;
        FillSegment(s, seg, off, ended, nullptr);
        *ended = 0;
    }
    if (*ended == 1) {
        if (WaveQueueNode* node = PopQueued(s)) {
            char name[sizeof node->name];
            int arg = 0;
            SoundTakeQueueNode(node, name, &arg);
            SoundCloseDecoder(&s.decoder);
            if (OpenSource(s, name, arg)) {
                // The new source continues right after the data of the old one.
                const int32_t off = std::clamp(data, 0, seg.size);
                // Makes the segment's loop position relative to the new source: begun at 4000 with
                // 300 bytes produced, it becomes 4000 - 4300 = -300, as the new source's position
                // 0 lies 300 bytes into the segment.
                seg.loop = seg.loop - s.loopPosition;
                s.loopPosition = 0;
                *ended = 0;
                FillSegment(s, seg, off, ended, nullptr);
            }
        }
    }
    const int32_t volume = s.volume.load();
    // Scales little-endian 16-bit samples in place: 1000 at volume 64 becomes 64000 / 127 = 503.
    // The volume is applied while decoding, so a change is not heard in segments already filled,
    // up to 1.2 seconds of sound.
    if (volume != 127) {
        for (int32_t i = 0; i + 1 < seg.size; i += 2) {
            int32_t v = int16_t(uint16_t(seg.data[i] | (seg.data[i + 1] << 8))) * volume / 127;
            seg.data[i] = uint8_t(v);
            seg.data[i + 1] = uint8_t(uint16_t(int16_t(v)) >> 8);
        }
    }
}

// The next segment to refill, in play order from the current one: free, not the end, and
// filled before the latest decode (32-bit counters compared by their difference).
int FindRefill(WoStream& s) {
    // Played segments lie behind current, so the walk meets the oldest first: with current 4 and
    // segments 2 and 3 free, the order 4, 5, 0, 1, 2, 3 finds 2 before 3.
    for (int i = 0; i < kSegments; ++i) {
        const int k = (s.current + i) % kSegments;
        const WoSegment& seg = s.segments[k];
        if (seg.free && !seg.last && int32_t(uint32_t(seg.sequence) - uint32_t(s.counter)) < 0) return k;
    }
    return -1;
}

DWORD WINAPI DecodeMain(LPVOID) {
    for (;;) {
        if (plat::AudioThreadWait("_DecodeMain", 1, &g_DecodeQuit, 10) == WAIT_OBJECT_0) return 0;
        for (int i = 0; i < g_StreamCount; ++i) {
            WoStream& s = g_Streams[i];
            // A stream that is being loaded or stopped is passed over until the next round, so it
            // does not hold up the others.
            if (!SoundTryLock(s.lock)) continue;
            LockTable();
            const int k = FindRefill(s);
            UnlockTable();
            if (k >= 0) {
                int ended = 0;
                // Decodes without the table lock, so the mixer can go on playing. The segment is
                // still marked free meanwhile, which keeps the mixer from reading it half filled;
                // the flags change only once the data is complete.
                DecodeSegment(s, k, &ended);
                LockTable();
                WoSegment& seg = s.segments[k];
                seg.sequence = s.counter;
                seg.free = 0;
                seg.last = ended;
                ++s.counter;
                UnlockTable();
            }
            UnlockStream(s);
        }
    }
}

void SetAllFreeAndLast(WoStream& s) {
    for (WoSegment& seg : s.segments) {
        seg.free = 1;
        seg.last = 1;
    }
}

void FreeStream(WoStream& s) {
    for (WoSegment& seg : s.segments) {
        std::free(seg.data);
        seg.data = nullptr;
    }
    if (s.lock) CloseHandle(s.lock);
    if (s.stopped) CloseHandle(s.stopped);
    s.lock = s.stopped = nullptr;
}

}  // namespace

int wostrInit(int count) {
    if (g_Streams || count <= 0) return 0;
    g_Streams = static_cast<WoStream*>(std::calloc(size_t(count), sizeof(WoStream)));
    if (!g_Streams) return 0;
    g_TableLock = CreateMutexA(nullptr, FALSE, nullptr);
    bool ok = g_TableLock != nullptr;
    int made = 0;
    // A stream that fails partway still counts in made, since the increment runs before ok is
    // tested again. wostrTerm therefore also cleans up its partial handles and buffers.
    for (; ok && made < count; ++made) {
        WoStream* s = new (&g_Streams[made]) WoStream();
        s->start = -1;
        s->loopStart = s->loopEnd = -1;
        for (WoSegment& seg : s->segments) {
            seg.data = static_cast<uint8_t*>(std::calloc(kSoundSegment, 1));
            seg.size = int32_t(kSoundSegment);
            seg.free = seg.last = 1;
            if (!seg.data) ok = false;
        }
        s->lock = CreateMutexA(nullptr, FALSE, nullptr);
        s->stopped = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        s->volume = 127;
        if (!s->lock || !s->stopped) ok = false;
    }
    g_StreamCount = made;
    if (ok) {
        g_DecodeQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_DecodeThread = g_DecodeQuit ? CreateThread(nullptr, 0, DecodeMain, nullptr, 0, nullptr) : nullptr;
        ok = g_DecodeThread != nullptr;
    }
    if (!ok) {
        wostrTerm();
        return 0;
    }
    return 1;
}

void wostrTerm() {
    if (!g_Streams) return;
    LockTable();
    UnlockTable();
    // The thread must have ended before the streams go, as it uses their locks, decoders and
    // segments.
    if (g_DecodeThread) {
        SetEvent(g_DecodeQuit);
        WaitForSingleObject(g_DecodeThread, INFINITE);
        CloseHandle(g_DecodeThread);
        g_DecodeThread = nullptr;
    }
    if (g_DecodeQuit) CloseHandle(g_DecodeQuit);
    g_DecodeQuit = nullptr;
    for (int i = 0; i < g_StreamCount; ++i) {
        WoStream& s = g_Streams[i];
        if (s.lock) {
            LockStream(s);
            UnlockStream(s);
            wostrStop(i, 1);
        }
        FreeStream(s);
        s.~WoStream();
    }
    if (g_TableLock) CloseHandle(g_TableLock);
    g_TableLock = nullptr;
    std::free(g_Streams);
    g_Streams = nullptr;
    g_StreamCount = 0;
}

int wostrGetStatus(int n) {
    WoStream* s = Get(n);
    if (!s) return 0;
    return SoundStreamStatus(s->state.load());
}

int wostrReadWave(int n, const void* source, int size) {
    WoStream* s = Get(n);
    if (!s || !source) return 0;
    wostrStop(n, 0);
    LockStream(*s);
    char queued[sizeof WaveQueueNode::name];
    // A file already queued takes the place of the source argument; wostrStop above was told to
    // keep the queue. The name buffer is declared outside this block because source still points
    // to it in OpenSource.
    if (WaveQueueNode* node = PopQueued(*s)) {
        SoundTakeQueueNode(node, queued, &size);
        source = queued;
    }
    if (!OpenSource(*s, source, size)) {
        UnlockStream(*s);
        return 0;
    }
    s->decoder.loopStart = s->loopStart;
    s->loopPosition = s->totalPosition = 0;
    LockTable();
    s->current = 0;
    s->counter = 0;
    s->state = 1;
    s->start = -1;
    UnlockTable();
    for (int k = 0; k < kSegments; ++k) {
        int ended = 0;
        DecodeSegment(*s, k, &ended);
        LockTable();
        WoSegment& seg = s->segments[k];
        seg.sequence = s->counter;
        seg.last = ended;
        seg.free = 0;
        ++s->counter;
        UnlockTable();
    }
    UnlockStream(*s);
    return 1;
}

int wostrPlay(int n) {
    WoStream* s = Get(n);
    if (!s) return 0;
    s->state = s->state.load() == 1 ? 4 : 5;
    LockTable();
    // Marks segment 0 for playing only while nothing of the stream has been played yet.
    if (s->current == 0 && s->start.load() == -1) s->segments[0].free = 0;
    UnlockTable();
    ResetEvent(s->stopped);
    return 1;
}

int wostrStop(int n, int emptyQueue) {
    WoStream* s = Get(n);
    if (!s) return 0;
    LockStream(*s);
    LockTable();
    // Idle flags make FindRefill skip the stream, so the decoding thread leaves the decoder alone
    // before it is closed below.
    SetAllFreeAndLast(*s);
    s->state = 3;
    UnlockTable();
    UnlockStream(*s);
    // Both locks are released by now, because the mixer needs the table lock to reach
    // woMixReleaseStream, where it sets this event. The timeout bounds the wait when no mixer pass
    // comes, as for streams 1 to 3.
    WaitForSingleObject(s->stopped, 1200);
    SetEvent(s->stopped);
    LockStream(*s);
    SoundCloseDecoder(&s->decoder);
    UnlockStream(*s);
    if (emptyQueue == 1) {
        while (WaveQueueNode* node = PopQueued(*s)) std::free(node);
    }
    return 1;
}

// Lets a playing stream reach its end for at most 5 seconds, then stops it and empties its queue.
int wostrStopWait(int n) {
    WoStream* s = Get(n);
    if (!s) return 0;
    const int32_t st = s->state.load();
    if (st == 4 || st == 5) WaitForSingleObject(s->stopped, 5000);
    return wostrStop(n, 1);
}

int wostrQueueWave(int n, const char* file, int arg) {
    WoStream* s = Get(n);
    if (!s) return 0;
    WaveQueueNode* node = SoundNewQueueNode(file, arg);
    if (!node) return 0;
    LockStream(*s);
    SoundAppendQueueNode(&s->queue, node);
    UnlockStream(*s);
    return 1;
}

int wostrSetVolume(int n, int volume) {
    WoStream* s = Get(n);
    if (s) s->volume = SoundClampVolume(volume);
    return 0;
}

int wostrGetCurrentPos(int n) {
    WoStream* s = Get(n);
    if (!s) return 0;
    const int32_t start = s->start.load();
    if (start == -1) return 0;
    // The unsigned difference survives a wrap of the position: from 2147483000 to -2147483296
    // gives 1000. A start still ahead of the present position reads as 0.
    const int32_t d = int32_t(uint32_t(woGetPosition()) - uint32_t(start));
    return d < 0 ? 0 : d;
}

int wostrGetLevel(int) { return 0; }

// True means the table lock is held, even when data is null, and woMixReleaseStream must follow;
// false means it is not held.
bool woMixTakeStream(int32_t pos, const uint8_t** data) {
    *data = nullptr;
    WoStream* s = Get(0);
    if (!s || !SoundTryLock(g_TableLock)) return false;
    WoSegment& seg = s->segments[s->current];
    if (!seg.free) {
        if (s->start.load() == -1) s->start = pos;
        *data = seg.data;
    }
    return true;
}

void woMixReleaseStream() {
    WoStream* s = Get(0);
    if (s) {
        WoSegment& seg = s->segments[s->current];
        // Tested before free so that an idle stream sets stopped again on each pass, which is what
        // wostrStop waits for.
        if (seg.last) {
            s->state = 3;
            SetEvent(s->stopped);
            // Also drops segments decoded beyond the end, so they are not played.
            SetAllFreeAndLast(*s);
        } else if (!seg.free) {
            // Only a segment that was played moves the ring on. If the decoder has fallen behind,
            // current stays and the same segment is tried at the next pass, so no sound is
            // skipped.
            seg.free = 1;
            s->current = (s->current + 1) % kSegments;
        }
    }
    ReleaseMutex(g_TableLock);
}
