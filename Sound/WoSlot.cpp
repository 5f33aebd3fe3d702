// The waveOut one-shot slots: each sound decoded whole into memory; the waveOut mixing
// thread hands it out 200 ms at a time.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/Crt.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {

// Keeps a table of slots, each a decoded sound with a read position and a manual-reset event that
// is set while the slot is silent. wobufLoad fills a slot and leaves it stopped; wobufPlay rewinds
// it and clears the event; the mixer then moves the position on through woMixCollectSlots until
// the end sets the event again. The slot lock guards the data pointers, and the mixer keeps it
// from woMixCollectSlots to woMixReleaseSlots. Until wobufInit has succeeded, calls on a slot
// return 0.
struct WoSlot {
    uint8_t* data;
    int32_t size;
    int32_t position;
    HANDLE stopped;
};

// The game thread restarts a slot (wobufPlay) without the slot lock while the mixer advances
// its position under the lock: the position is only read and written through this view.
std::atomic_ref<int32_t> Position(WoSlot& s) { return std::atomic_ref<int32_t>(s.position); }

WoSlot* g_Slots = nullptr;
int g_SlotCount = 0;
HANDLE g_SlotLock = nullptr;

WoSlot* Get(int n) {
    if (!g_Slots || n < 0 || n >= g_SlotCount) return nullptr;
    return &g_Slots[n];
}

// made is the number of events created, so a failed wobufInit closes just those. Sound data is not
// freed here; wobufTerm releases each slot first.
void FreeAll(int made) {
    for (int i = 0; i < made; ++i)
        if (g_Slots[i].stopped) CloseHandle(g_Slots[i].stopped);
    std::free(g_Slots);
    g_Slots = nullptr;
    g_SlotCount = 0;
    if (g_SlotLock) CloseHandle(g_SlotLock);
    g_SlotLock = nullptr;
}

}  // namespace

int wobufInit(int count) {
    if (g_Slots || count <= 0) return 0;
    g_Slots = static_cast<WoSlot*>(std::calloc(size_t(count), sizeof(WoSlot)));
    if (!g_Slots) return 0;
    g_SlotLock = CreateMutexA(nullptr, FALSE, nullptr);
    if (!g_SlotLock) {
        FreeAll(0);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        g_Slots[i].stopped = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        if (!g_Slots[i].stopped) {
            FreeAll(i);
            return 0;
        }
    }
    g_SlotCount = count;
    return 0;
}

void wobufTerm() {
    if (!g_Slots) return;
    for (int i = 0; i < g_SlotCount; ++i) {
        SetEvent(g_Slots[i].stopped);
        wobufRelease(i);
    }
    FreeAll(g_SlotCount);
}

int wobufLoad(int slot, const void* block, int size) {
    WoSlot* s = Get(slot);
    if (!s || !block) return 0;
    wobufStop(slot);
    wobufRelease(slot);
    WaveDecoder d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    if (!SoundOpenDecoder(&d, block, size)) return 0;
    SoundApplyPlayLimit(&d, LimitRule::WaveOut);
    const int length = d.GetLength(&d);
    if (length < 4 || size_t(length) > kSlotMaxBytes) {
        SoundCloseDecoder(&d);
        return 0;
    }
    // Cuts to whole 4-byte units: a length of 1003 gives 1000.
    const size_t n = size_t(length) / 4 * 4;
    // 200 ms of silence behind the sound cover the mixer's last, partial step.
    auto* data = static_cast<uint8_t*>(std::calloc(n + kSoundSegment, 1));
    if (!data) {
        SoundCloseDecoder(&d);
        SetEvent(s->stopped);
        return 0;
    }
    int c = 0, p = 0;
    d.Read(&d, data, int(n), &c, &p);
    SoundFadeTail(data, n);
    SoundCloseDecoder(&d);
    // Decoding ran outside the lock, so the mixer is kept out only for these three stores.
    WaitForSingleObject(g_SlotLock, INFINITE);
    s->data = data;
    s->size = int32_t(n);
    Position(*s).store(0);
    ReleaseMutex(g_SlotLock);
    return 1;
}

int wobufRelease(int slot) {
    WoSlot* s = Get(slot);
    if (!s) return 0;
    WaitForSingleObject(g_SlotLock, INFINITE);
    SetEvent(s->stopped);
    uint8_t* data = s->data;
    s->data = nullptr;
    s->size = 0;
    Position(*s).store(0);
    ReleaseMutex(g_SlotLock);
    // The mixer reads sound data only under the lock, so after the slot was emptied there no pass
    // still uses this pointer.
    std::free(data);
    return 1;
}

int wobufPlay(int slot) {
    WoSlot* s = Get(slot);
    if (!s) return 0;
    // Position first: if the event were cleared before it, the mixer could meet the old end
    // position and stop the slot again.
    Position(*s).store(0);
    ResetEvent(s->stopped);
    return 1;
}

int wobufStop(int slot) {
    WoSlot* s = Get(slot);
    if (!s) return 0;
    SetEvent(s->stopped);
    return 1;
}

int wobufWait(int slot) {
    WoSlot* s = Get(slot);
    if (!s) return 0;
    WaitForSingleObject(s->stopped, INFINITE);
    return 1;
}

int wobufIsPlaying(int slot) {
    WoSlot* s = Get(slot);
    if (!s) return 0;
    return SoundEventSet(s->stopped) ? 0 : 1;
}

int wobufGetLevel(int slot) { return Get(slot) ? rand() : 0; }

int wobufSetVolume(int, int) { return 0; }

// True means the slot lock is still held and the sources stay valid until woMixReleaseSlots; false
// means it is not held.
bool woMixCollectSlots(uint32_t bytes, const uint8_t** sources, int maxSources, int* count) {
    *count = 0;
    if (!g_Slots || !SoundTryLock(g_SlotLock)) return false;
    for (int i = 0; i < g_SlotCount; ++i) {
        WoSlot& s = g_Slots[i];
        if (SoundEventSet(s.stopped)) continue;
        const int32_t at = Position(s).load();
        // With size 1000 and bytes 400, passes start at 0, 400 and 800, the third running 200
        // bytes into the silence; the fourth finds 1200 and sets the event. A slot beyond
        // maxSources neither advances nor stops, so a later pass resumes it.
        if (s.data && at < s.size && *count < maxSources) {
            sources[(*count)++] = s.data + at;
            // bytes <= the silence behind the data. A restart meanwhile keeps its 0: the
            // sound begins again with the next buffer.
            int32_t seen = at;
            Position(s).compare_exchange_strong(seen, at + int32_t(bytes));
        } else if (!s.data || at >= s.size) {
            SetEvent(s.stopped);
        }
    }
    return true;
}

void woMixReleaseSlots() { ReleaseMutex(g_SlotLock); }
