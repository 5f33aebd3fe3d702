// The four DirectSound streams: each plays a source from disk through a looping buffer of
// six 200 ms segments that the streaming thread refills behind the play cursor.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/AudioPace.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {

// One segment is always the one being heard, so the other five are the most that can be refilled;
// dsstrReadWave prefills exactly those five.
constexpr int kSegments = 6;
constexpr DWORD kStreamBytes = kSoundSegment * kSegments;  // 211680 bytes, 1.2 s

// start is the stream position at the segment's first byte and level the loudness of its four
// quarters. Both are recorded at fill time, so the getters can answer from the play cursor without
// touching the decoder.
struct DsSegment {
    int32_t start;
    int32_t level[4];
};

// Except for the atomics, the fields belong to whoever holds lock. volume is atomic because
// dsstrSetVolume writes it without that lock, and state because dsstrGetStatus reads it without
// any.
struct DsStream {
    IDirectSoundBuffer* buffer;
    HANDLE stopped;
    // 0 after init, 1 loaded with source left to decode, 2 loaded with the whole source already in
    // the buffer, 3 stopped, 4 playing and refilling, 5 playing out the tail while played segments
    // are cleared.
    std::atomic<int32_t> state;
    int32_t loopStart, loopEnd;
    int32_t position;
    // Offset within a segment at which the loop start lies in the buffer; CheckLoopPoint derives
    // from it where the loop end falls.
    int32_t loopPhase;
    DsSegment segments[kSegments];
    WaveQueueNode* queue;
    WaveDecoder decoder;
    int32_t nextSegment;
    // The segment after the last one holding source data. In state 5 the stream stops once the
    // play cursor is found here.
    int32_t endSegment;
    HANDLE lock;
    std::atomic<int32_t> volume;
    int32_t dataEnd;  // bytes of source data in the segment filled last (the rest is silence)
};

DsStream* g_Streams = nullptr;
int g_StreamCount = 0;
// Guards the DirectSound calls of all streams. Where both are needed, a stream's own lock is taken
// first and this one second; the reverse order could deadlock with the streaming thread.
HANDLE g_DsMutex = nullptr;
HANDLE g_PlayThread = nullptr;
HANDLE g_PlayQuit = nullptr;
std::atomic<bool> g_FillExceptionLogged{false};
std::atomic<bool> g_ClearExceptionLogged{false};

DsStream* Get(int n) {
    if (!g_Streams || n < 0 || n >= g_StreamCount) return nullptr;
    return &g_Streams[n];
}

// 20 percent of a second of decoder output: 176400 bytes per second give 35280. It is 0 while the
// decoder is still zeroed from dsstrInit, hence the zero checks before divisions.
uint32_t SegmentSize(const DsStream& s) { return s.decoder.outFormat.nAvgBytesPerSec * 20 / 100; }

// Win32 mutexes are recursive, so a thread that already holds the stream may enter again, as
// PopQueued does inside dsstrReadWave; each successful entry needs its own release. After a
// time-out the callers go on without the lock, and SyncLeave must then be given false so that it
// does not release a mutex the thread does not own.
bool SyncEnter(DsStream& s) { return SoundLockTimed(s.lock, "_PlayMainSyncEnter:SYNC=TIMEOUT.\n"); }
void SyncLeave(DsStream& s, bool held) {
    if (held) ReleaseMutex(s.lock);
}

// Unlinks the head under the lock; the node then belongs to the caller, who must free it or hand
// it to SoundTakeQueueNode.
WaveQueueNode* PopQueued(DsStream& s) {
    bool held = SyncEnter(s);
    WaveQueueNode* node = s.queue;
    if (node) s.queue = node->next;
    SyncLeave(s, held);
    return node;
}

void FreeQueue(DsStream& s) {
    while (WaveQueueNode* node = PopQueued(s)) std::free(node);
}

// Levels of the quarters of a filled segment: the average absolute sample of each quarter.
void CalcLevels(const SoundLock& lk, DsSegment& seg) {
    const uint32_t quarter = (lk.size1 + lk.size2) >> 2;
    int64_t sum[4] = {0, 0, 0, 0};
    int64_t count[4] = {0, 0, 0, 0};
    int q = 0;
    // Takes 16-bit little-endian samples, all channels mixed into one average. q and the sums
    // carry over from the first locked part to the second, so a quarter may span both.
    auto run = [&](const void* p, DWORD n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (DWORD i = 0; i + 1 < n && q < 4; i += 2) {
            // Widened to int before the sign is dropped, so that -32768 becomes 32768 instead of
            // overflowing.
            int v = int16_t(uint16_t(b[i] | (b[i + 1] << 8)));
            sum[q] += v < 0 ? -v : v;
            ++count[q];
            // count is in samples and quarter in bytes: a full segment of 35280 bytes has quarters
            // of 8820 bytes, each complete after 4410 samples.
            if (count[q] * 2 >= int64_t(quarter)) ++q;  // never past the fourth quarter
        }
    };
    if (lk.part1) run(lk.part1, lk.size1);
    if (lk.part2) run(lk.part2, lk.size2);
    // Stores completed quarters only; the others keep their previous level.
    for (int j = 0; j < q; ++j) seg.level[j] = count[j] ? int32_t(sum[j] / count[j]) : 0;
}

// Fills segment k from offset with the decoder's output.
int ReadWaveData(DsStream& s, int k, uint32_t offset, int* ended) {
    if (ended) *ended = 0;
    if (!SoundLockTimed(g_DsMutex, "_ReadWaveData:SYNC=TIMEOUT\n")) return 0;
    const uint32_t seg = SegmentSize(s);
    SoundLock lk;
    // Rejects an empty rest and also a segment size of 0. On this path *ended stays 0, so a failed
    // lock is not taken for the end of the source.
    if (offset >= seg || !dsLockBuffer(s.buffer, DWORD(k) * seg + offset, seg - offset, &lk)) {
        ReleaseMutex(g_DsMutex);
        return 0;
    }
    int sum = 0;
    const uint32_t before = s.decoder.position;
    try {
        void* parts[2] = {lk.part1, lk.part2};
        DWORD sizes[2] = {lk.size1, lk.size2};
        for (int i = 0; i < 2; ++i) {
            if (!parts[i] || sizes[i] == 0) continue;
            int c = 0, p = 0;
            // A decoder that is not in state 2 counts as ended, which turns the whole part into
            // silence.
            int r = s.decoder.state == 2 ? s.decoder.Read(&s.decoder, parts[i], int(sizes[i]), &c, &p) : SD_END;
            if (r != 0 && ended) *ended = 1;
            // Keeps the pointer and length given to FillSilence inside the locked part whatever
            // count the decoder reports.
            p = std::clamp(p, 0, int(sizes[i]));
            s.decoder.FillSilence(static_cast<uint8_t*>(parts[i]) + p, int(sizes[i]) - p, s.decoder.outFormat.wBitsPerSample);
            sum += p;
        }
        // Runs after the silence is written, so a segment that is only partly data gets
        // correspondingly lower levels.
        CalcLevels(lk, s.segments[k]);
    } catch (...) {
        // Logged only the first time, since a failing decoder could throw again at each refill.
        // Execution continues below, so the buffer and the mutex are still released.
        if (!g_FillExceptionLogged.exchange(true)) sndReport("例外発生._PlayMain\n");
    }
    // Measured by how far the decoder itself advanced, capped at the segment end. With offset 0
    // and 20000 bytes decoded before the end it is 20000, and NextQueuedWave starts the next file
    // there.
    s.dataEnd = int32_t(offset + std::min<uint32_t>(s.decoder.position - before, seg - offset));
    dsUnlockBuffer(s.buffer, &lk);
    s.position += sum;
    ReleaseMutex(g_DsMutex);
    return 1;
}

int ClearWaveData(DsStream& s, int k, uint32_t offset) {
    if (!SoundLockTimed(g_DsMutex, "_ClearWaveData:SYNC=TIMEOUT\n")) return 0;
    const uint32_t seg = SegmentSize(s);
    SoundLock lk;
    if (offset >= seg || !dsLockBuffer(s.buffer, DWORD(k) * seg + offset, seg - offset, &lk)) {
        ReleaseMutex(g_DsMutex);
        return 0;
    }
    try {
        if (lk.part1) s.decoder.FillSilence(lk.part1, int(lk.size1), s.decoder.outFormat.wBitsPerSample);
        if (lk.part2) s.decoder.FillSilence(lk.part2, int(lk.size2), s.decoder.outFormat.wBitsPerSample);
        std::fill(std::begin(s.segments[k].level), std::end(s.segments[k].level), 0);
    } catch (...) {
        if (!g_ClearExceptionLogged.exchange(true)) sndReport("例外発生._PlayMain\n");
    }
    dsUnlockBuffer(s.buffer, &lk);
    // Silence advances the position too, so the start values keep rising through the tail.
    s.position += int32_t(seg - offset);
    ReleaseMutex(g_DsMutex);
    return 1;
}

// At the loop end the decoder continues from the loop start and the rest of segment k is
// written again from there. When the loop end falls exactly on the end of the segment the
// whole segment is data before the loop end: the next segment starts at the loop start.
void CheckLoopPoint(DsStream& s, int k, int* ended) {
    // -1 means no loop. With a loop, *ended is cleared below in every case, so a looping stream
    // neither ends by itself nor moves on to its queue.
    if (s.loopEnd == -1) return;
    if (s.position >= s.loopEnd) {
        const uint32_t seg = SegmentSize(s);
        // Example with 35280-byte segments, loop 10000 to 100000: the first pass gives (10000 +
        // 90000) % 35280 = 29440, so the last 5840 bytes of the segment are rewritten from the
        // loop start. The next pass gives (29440 + 90000) % 35280 = 13600.
        uint32_t phase = seg ? uint32_t(s.loopPhase + s.loopEnd - s.loopStart) % seg : 0;
        s.decoder.Rewind(&s.decoder);
        // Set before the refill, because ReadWaveData adds the rewritten bytes to it.
        s.position = s.loopStart;
        s.loopPhase = int32_t(phase);
        if (phase != 0) ReadWaveData(s, k, phase, nullptr);
    }
    *ended = 0;
}

int OpenStreamSource(DsStream& s, const void* source, int size) {
    // Reset first, so that a source without loop points does not inherit those of the previous
    // one.
    s.loopStart = s.loopEnd = -1;
    s.loopPhase = 0;
    if (!SoundOpenDecoder(&s.decoder, source, size)) return 0;
    if (SoundReadCueLoop(&s.decoder, &s.loopStart, &s.loopEnd)) s.loopPhase = s.loopStart;
    SoundApplyPlayLimit(&s.decoder, LimitRule::Stream);
    return 1;
}

// The source has ended in segment k: the next queued file continues right after its data.
void NextQueuedWave(DsStream& s, int k, int* ended) {
    if (*ended != 1) return;
    WaveQueueNode* node = PopQueued(s);
    if (!node) return;
    char name[sizeof node->name];
    int arg = 0;
    SoundTakeQueueNode(node, name, &arg);
    // The new source is opened into the same decoder object, so the old one has to be closed
    // first.
    SoundCloseDecoder(&s.decoder);
    // On failure *ended stays 1 and the stream runs out as if the queue had been empty; the popped
    // file is lost.
    if (!OpenStreamSource(s, name, arg)) return;
    const uint32_t seg = SegmentSize(s);
    const uint32_t offset = uint32_t(std::clamp<int32_t>(s.dataEnd, 0, int32_t(seg)));
    // The silence already counted for this segment is replaced by the new source.
    s.position -= int32_t(seg - offset);
    if (offset < seg) ReadWaveData(s, k, offset, nullptr);
    *ended = 0;
}

// s.volume keeps the unducked value, and ducking is applied only to what goes to the buffer, so it
// can be lifted later without loss.
void ApplyVolume(DsStream& s, bool ducked) {
    LONG v = s.volume.load();
    if (ducked) v = dsstrDuckVolume(v);
    HRESULT hr = s.buffer->SetVolume(v);
    if (FAILED(hr)) dsReportVolumeError(hr);
}

void DuckStep(DsStream& s) {
    // The factor is shared by all streams and drops to 900 at once while sound buffer 0 plays.
    // Afterwards each call raises it by 10, so ten calls bring it back to 1000; as every serviced
    // stream makes a call, more streams make it recover in fewer passes.
    if (g_DuckEnable.load() == 1) {
        if (dsbufIsPlaying(0) == 1) {
            g_DuckFactor = 900;
        } else if (g_DuckFactor.load() < 1000) {
            g_DuckFactor = std::min(1000, g_DuckFactor.load() + 10);
        }
        if (SoundLockTimed(g_DsMutex, "_PlayMain:SYNC=TIMEOUT\n")) {
            ApplyVolume(s, true);
            ReleaseMutex(g_DsMutex);
        }
    } else if (g_DuckFactor.load() != 1000) {
        g_DuckFactor = 1000;
        if (SoundLockTimed(g_DsMutex, "_PlayMain:SYNC=TIMEOUT\n")) {
            ApplyVolume(s, false);
            ReleaseMutex(g_DsMutex);
        }
    }
}

void PlayPass(DsStream& s) {
    // A stream in use by another thread is left for the next pass, so it does not hold up the
    // others.
    if (!SoundTryLock(s.lock)) return;
    DWORD status = 0;
    if (!SoundLockTimed(g_DsMutex, "_PlayMain:SYNC=TIMEOUT\n")) {
        ReleaseMutex(s.lock);
        return;
    }
    s.buffer->GetStatus(&status);
    ReleaseMutex(g_DsMutex);
    // A lost buffer cannot be locked or played until it is restored, so nothing is refilled before
    // that succeeds.
    if ((status & DSBSTATUS_BUFFERLOST) && FAILED(s.buffer->Restore())) {
        ReleaseMutex(s.lock);
        return;
    }
    const int32_t state = s.state.load();
    if (state == 4 || state == 5) {
        const uint32_t seg = SegmentSize(s);
        DWORD cursor = 0;
        bool held = SoundLockTimed(g_DsMutex, "_PlayMain:SYNC=TIMEOUT\n");
        s.buffer->GetCurrentPosition(&cursor, nullptr);
        if (held) ReleaseMutex(g_DsMutex);
        const int playSegment = seg ? int(cursor / seg) : 0;
        // Refilling goes from nextSegment up to, but not into, the segment being played. With
        // nextSegment 4 and the cursor in segment 1 the limit is 7, which fills 4, 5 and 0; with
        // both equal nothing is filled.
        const int limit = playSegment < s.nextSegment ? playSegment + kSegments : playSegment;
        if (state == 4) {
            int k = s.nextSegment;
            while (k < limit) {
                const int i = k % kSegments;
                int ended = 0;
                // Taken before the read, which moves the position on.
                s.segments[i].start = s.position;
                ReadWaveData(s, i, 0, &ended);
                // The loop check must come before the queue: it clears ended for a looping source,
                // which would otherwise be replaced by the next queued file.
                CheckLoopPoint(s, i, &ended);
                NextQueuedWave(s, i, &ended);
                ++k;
                // Still 1 only when there was neither a loop nor a queued file that opened.
                // Segments left up to the limit are cleared by later passes in state 5.
                if (ended == 1) {
                    s.state = 5;
                    s.endSegment = k % kSegments;
                    break;
                }
            }
            s.nextSegment = k % kSegments;
        } else {
            // The buffer itself keeps looping, so segments already played must be overwritten with
            // silence or their old sound would be heard again.
            int j = s.nextSegment;
            for (; j < limit; ++j) {
                s.segments[j % kSegments].start = s.position;
                ClearWaveData(s, j % kSegments, 0);
            }
            s.nextSegment = j % kSegments;
            if (seg && s.endSegment == int(cursor / seg)) {
                bool h = SoundLockTimed(g_DsMutex, "_PlayMain:SYNC=TIMEOUT\n");
                s.buffer->Stop();
                if (h) ReleaseMutex(g_DsMutex);
                SetEvent(s.stopped);
                s.state = 3;
            }
        }
    } else {
        // Anything not playing is signalled as stopped on every pass. dsstrPlay therefore has to
        // reset the event and change the state while it holds the stream's lock.
        SetEvent(s.stopped);
    }
    DuckStep(s);
    ReleaseMutex(s.lock);
}

DWORD WINAPI PlayMain(LPVOID) {
    for (;;) {
        if (plat::AudioThreadWait("_PlayMain", 1, &g_PlayQuit, 200) == WAIT_OBJECT_0) return 0;
        for (int i = 0; i < g_StreamCount; ++i) PlayPass(g_Streams[i]);
    }
}

IDirectSoundBuffer* CreateStreamBuffer(IDirectSound* device) {
    WAVEFORMATEX f = SoundOutputFormat();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Without this flag SetVolume on the buffer fails.
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = kStreamBytes;
    desc.lpwfxFormat = &f;
    if (dsUseSoftwareBuffers(device, true)) {
        desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
        sndReport("セカンダリバッファはソフトウェアエミュレーションで作動します。\n");
    }
    IDirectSoundBuffer* b = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &b, nullptr)) || !b) {
        sndReport("● DirectSoundバッファが作成できません。\n   DirectX5と互換のあるシステム、又はDirectXをサポートしているシステムで動作させてください。\n");
        return nullptr;
    }
    return b;
}

// A value of stream n at its play cursor, under the stream's lock: at(stream, cursor, segment
// size) while it plays with a segment of at least minSegment bytes, else 0. The cursor is
// read under g_DsMutex, whose time-out writes line (when given).
template <class At>
int AtPlayCursor(int n, uint32_t minSegment, const char* line, At at) {
    DsStream* s = Get(n);
    if (!s) return 0;
    bool held = SyncEnter(*s);
    int result = 0;
    const int32_t st = s->state.load();
    const uint32_t seg = SegmentSize(*s);
    if ((st == 4 || st == 5) && seg >= minSegment) {
        DWORD cursor = 0;
        bool m = SoundLockTimed(g_DsMutex, line);
        s->buffer->GetCurrentPosition(&cursor, nullptr);
        if (m) ReleaseMutex(g_DsMutex);
        result = at(*s, cursor, seg);
    }
    SyncLeave(*s, held);
    return result;
}

// made counts the constructed entries, including one whose setup failed halfway, hence the null
// checks. The streaming thread must not be running, since the table it walks is freed here.
void FreeTable(int made) {
    for (int i = 0; i < made; ++i) {
        DsStream& s = g_Streams[i];
        if (s.buffer) s.buffer->Release();
        if (s.stopped) CloseHandle(s.stopped);
        if (s.lock) CloseHandle(s.lock);
        s.~DsStream();
    }
    std::free(g_Streams);
    g_Streams = nullptr;
    if (g_DsMutex) CloseHandle(g_DsMutex);
    g_DsMutex = nullptr;
}

}  // namespace

int dsstrInit(IDirectSound* device, int count) {
    if (g_Streams || count <= 0 || !device) return 0;
    g_Streams = static_cast<DsStream*>(std::calloc(size_t(count), sizeof(DsStream)));
    if (!g_Streams) return 0;
    g_DuckFactor = 1000;
    g_DsMutex = CreateMutexA(nullptr, FALSE, nullptr);
    for (int i = 0; i < count; ++i) {
        DsStream* s = new (&g_Streams[i]) DsStream();
        // Leaves the output format at zero, so SegmentSize is 0 and position or level queries give
        // 0 until a source is opened.
        std::memset(static_cast<void*>(&s->decoder), 0, sizeof s->decoder);
        s->state = 0;
        s->volume = 0;
        s->loopStart = s->loopEnd = -1;
        s->buffer = CreateStreamBuffer(device);
        // Manual reset: once set, it stays set for every waiter until dsstrPlay resets it.
        s->stopped = s->buffer ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
        s->lock = CreateMutexA(nullptr, FALSE, nullptr);
        if (!s->buffer || !s->stopped || !s->lock || !g_DsMutex) {
            FreeTable(i + 1);
            return 0;
        }
    }
    // Published only when all streams are complete, since Get and the streaming thread go by this
    // count, and before the thread starts.
    g_StreamCount = count;
    g_PlayQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_PlayThread = CreateThread(nullptr, 0, PlayMain, nullptr, 0, nullptr);
    if (g_PlayThread) SetThreadPriority(g_PlayThread, THREAD_PRIORITY_ABOVE_NORMAL);
    return 1;
}

void dsstrTerm() {
    if (!g_Streams) return;
    if (g_PlayThread) {
        // The thread has to be gone before the streams are stopped and freed, as it uses their
        // buffers, locks and decoders.
        SetEvent(g_PlayQuit);
        // The thread is never ended by force: it may hold a lock or be inside the decoder.
        while (WaitForSingleObject(g_PlayThread, 5000) == WAIT_TIMEOUT) sndReport("dsstrTerm:SYNC=TIMEOUT\nKill Thread");
        CloseHandle(g_PlayThread);
        g_PlayThread = nullptr;
    }
    if (g_PlayQuit) CloseHandle(g_PlayQuit);
    g_PlayQuit = nullptr;
    for (int i = 0; i < g_StreamCount; ++i) {
        DsStream& s = g_Streams[i];
        bool held = SyncEnter(s);
        SyncLeave(s, held);
        dsstrStop(i, 1);
    }
    int count = g_StreamCount;
    // Zeroed before the table goes, so that Get refuses every index from here on.
    g_StreamCount = 0;
    FreeTable(count);
}

int dsstrGetStatus(int n) {
    DsStream* s = Get(n);
    if (!s) return 0;
    return SoundStreamStatus(s->state.load());
}

int dsstrReadWave(int n, const void* source, int size) {
    DsStream* s = Get(n);
    if (!s || !source) return 0;
    // This compares the value mapped by SoundStreamStatus, not the raw state. The queue is kept
    // (0), because its first file is about to be taken below.
    if (dsstrGetStatus(n) == 4) dsstrStop(n, 0);
    bool held = SyncEnter(*s);
    bool m = SoundLockTimed(g_DsMutex, "dsstrReadWave:SYNC=TIMEOUT\n");
    s->buffer->SetCurrentPosition(0);
    if (m) ReleaseMutex(g_DsMutex);
    // A queued file goes first; its name is copied before its node is freed.
    char queued[sizeof WaveQueueNode::name];
    if (WaveQueueNode* node = PopQueued(*s)) {
        SoundTakeQueueNode(node, queued, &size);
        source = queued;
    }
    if (!OpenStreamSource(*s, source, size)) {
        SyncLeave(*s, held);
        return 0;
    }
    s->decoder.loopStart = s->loopStart;
    s->position = 0;
    s->state = 1;
    // Segments 0 to 4 are filled here. Once the cursor plays in segment 0, the streaming thread's
    // limit is 6 and it fills segment 5.
    s->nextSegment = 5;
    for (int k = 0; k < 5; ++k) {
        int ended = 0;
        s->segments[k].start = s->position;
        ReadWaveData(*s, k, 0, &ended);
        CheckLoopPoint(*s, k, &ended);
        NextQueuedWave(*s, k, &ended);
        if (ended == 1) {
            // The source fits into the prefill. If it ends in segment 1, endSegment and
            // nextSegment are 2 and segments 2 to 5 are silenced, so nothing of an earlier source
            // remains behind it.
            s->state = 2;
            s->endSegment = k + 1;
            for (int j = k + 1; j < kSegments; ++j) {
                s->segments[j].start = s->position;
                ClearWaveData(*s, j, 0);
            }
            s->nextSegment = k + 1;
            break;
        }
    }
    SyncLeave(*s, held);
    return 1;
}

// The stream's lock is held throughout, so that the streaming thread cannot see the
// stream between the start of the buffer and its new state and set its stopped event.
int dsstrPlay(int n) {
    DsStream* s = Get(n);
    if (!s) return 0;
    bool held = SyncEnter(*s);
    ResetEvent(s->stopped);
    bool m = SoundLockTimed(g_DsMutex, "dsstrPlay:SYNC=TIMEOUT\n");
    s->buffer->Play(0, 0, DSBPLAY_LOOPING);
    // Both locks are held during this wait, so other calls that need g_DsMutex, for any stream,
    // are delayed by it.
    Sleep(200);
    // State 1 still has source to decode and goes on to refilling; otherwise the buffer only plays
    // out.
    s->state = s->state.load() == 1 ? 4 : 5;
    if (m) ReleaseMutex(g_DsMutex);
    ResetEvent(s->stopped);
    SyncLeave(*s, held);
    return 1;
}

int dsstrStop(int n, int emptyQueue) {
    DsStream* s = Get(n);
    if (!s) return 0;
    bool held = SyncEnter(*s);
    bool m = SoundLockTimed(g_DsMutex, "dsstrStop:SYNC=TIMEOUT\n");
    s->buffer->Stop();
    if (m) ReleaseMutex(g_DsMutex);
    SetEvent(s->stopped);
    // Set under the stream's lock and before the decoder is closed, so the next pass does not read
    // from it.
    s->state = 3;
    if (!SoundWaitEvent(s->stopped, 5000)) sndReport("dsstrStop:SYNC=TIMEOUT\n");
    SoundCloseDecoder(&s->decoder);
    if (emptyQueue == 1) FreeQueue(*s);
    SyncLeave(*s, held);
    return 1;
}

int dsstrStopWait(int n) {
    DsStream* s = Get(n);
    if (!s) return 0;
    int32_t st = s->state.load();
    // Waits without the stream's lock, which the streaming thread needs to play the tail out and
    // set the event. After 5 seconds the stream is stopped regardless, which also cuts off a
    // looping one.
    if ((st == 4 || st == 5) && !SoundWaitEvent(s->stopped, 5000)) sndReport("dsstrStopWait:SYNC=TIMEOUT\n");
    return dsstrStop(n, 1);
}

int dsstrQueueWave(int n, const char* file, int arg) {
    DsStream* s = Get(n);
    if (!s) return 0;
    WaveQueueNode* node = SoundNewQueueNode(file, arg);
    if (!node) return 0;
    bool held = SyncEnter(*s);
    // The queue owns the node from here on; it is released when its turn comes or by FreeQueue.
    SoundAppendQueueNode(&s->queue, node);
    SyncLeave(*s, held);
    return 1;
}

int dsstrSetVolume(int n, int volume) {
    DsStream* s = Get(n);
    if (!s || volume < 0 || volume > 127) return 0;
    if (!SoundLockTimed(g_DsMutex, "dsstrSetVolume:SYNC=TIMEOUT\n")) return 0;
    // The table value is remembered before it is applied, so later duck steps and
    // dsstrUpdateVolumes start from it even if SetVolume fails now.
    s->volume = DSOUND_VOLUME_TABLE[volume];
    LONG v = s->volume.load();
    if (g_DuckEnable.load() == 1) v = dsstrDuckVolume(v);
    HRESULT hr = s->buffer->SetVolume(v);
    ReleaseMutex(g_DsMutex);
    if (FAILED(hr)) {
        dsReportVolumeError(hr);
        return 0;
    }
    return 1;
}

void dsstrUpdateVolumes() {
    if (!g_Streams) return;
    if (!SoundLockTimed(g_DsMutex, "dsstrSetVolume:SYNC=TIMEOUT\n")) return;
    for (int i = 0; i < g_StreamCount; ++i) {
        DsStream& s = g_Streams[i];
        if (g_DuckEnable.load() == 1) {
            ApplyVolume(s, true);
        } else {
            g_DuckFactor = 1000;
            ApplyVolume(s, false);
        }
    }
    ReleaseMutex(g_DsMutex);
}

int dsstrGetCurrentPos(int n) {
    // A minimum of 1 keeps the divisions by seg valid. With 35280-byte segments a cursor of 50000
    // lies in segment 1, giving its start plus 14720.
    return AtPlayCursor(n, 1, "dsstrGetCurrentPos:SYNC=TIMEOUT\n", [](const DsStream& s, DWORD cursor, uint32_t seg) {
        return s.segments[(cursor / seg) % kSegments].start + int(cursor % seg);
    });
}

int dsstrGetLevel(int n) {
    // A minimum of 4 keeps seg / 4 from being 0. With quarters of 8820 bytes a cursor of 50000
    // gives 5, and 5 % 4 selects quarter 1 of segment 1.
    return AtPlayCursor(n, 4, nullptr, [](const DsStream& s, DWORD cursor, uint32_t seg) {
        return int(s.segments[(cursor / seg) % kSegments].level[(cursor / (seg / 4)) % 4]);
    });
}
