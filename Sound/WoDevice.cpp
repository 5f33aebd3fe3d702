// The waveOut device: two 200 ms output buffers that the device plays in turn, and the
// mixing thread that refills each one the device hands back with stream 0 and the playing
// one-shot slots.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/AudioPace.h"
#include "Platform/MMSystem.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {

HWAVEOUT g_WaveOut = nullptr;
WAVEHDR g_Headers[2];
uint8_t* g_Silence = nullptr;
HANDLE g_BufferDone = nullptr;
HANDLE g_MixQuit = nullptr;
HANDLE g_MixThread = nullptr;
// Output byte position at which the next refilled buffer will begin; the two initial buffers are
// already counted in it after opening.
std::atomic<int32_t> g_QueuedBytes{0};
int g_WoSlotCount = 9;

// Only signals the mixing thread, since waveOut functions must not be called from inside this
// callback.
void CALLBACK WaveOutProc(HWAVEOUT, UINT msg, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (msg == WOM_DONE && g_BufferDone) SetEvent(g_BufferDone);
}

// On failure lpData is left null, which ReleaseBuffer takes as nothing to release.
int PrepareBuffer(DWORD bytes, WAVEHDR* h) {
    std::memset(h, 0, sizeof *h);
    h->lpData = static_cast<LPSTR>(std::calloc(bytes, 1));
    if (!h->lpData) return 0;
    h->dwBufferLength = bytes;
    h->dwUser = reinterpret_cast<DWORD_PTR>(h);
    if (waveOutPrepareHeader(g_WaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
        std::free(h->lpData);
        h->lpData = nullptr;
        return 0;
    }
    return 1;
}

void ReleaseBuffer(WAVEHDR* h) {
    if (!h->lpData) return;
    // Unpreparing fails while the device still has the buffer queued, so woClose resets the device
    // first.
    waveOutUnprepareHeader(g_WaveOut, h, sizeof *h);
    std::free(h->lpData);
    h->lpData = nullptr;
}

int OpenDevice(UINT id, HWND window) {
    if (g_WaveOut) return 0;
    WAVEFORMATEX f = SoundOutputFormat();
    if (waveOutOpen(&g_WaveOut, id, &f, reinterpret_cast<DWORD_PTR>(&WaveOutProc),
                    reinterpret_cast<DWORD_PTR>(window), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        g_WaveOut = nullptr;
        sndReport("● WAVEOUTのデバイスがオープンできません。\n");
        return 0;
    }
    // Held paused until woOpen has queued both buffers, so that playback does not start with only
    // one.
    waveOutPause(g_WaveOut);
    g_Silence = static_cast<uint8_t*>(std::calloc(kSoundSegment, 1));
    bool ok = g_Silence != nullptr;
    for (int i = 0; i < 2 && ok; ++i) {
        ok = PrepareBuffer(kSoundSegment, &g_Headers[i]) != 0;
        if (ok) g_QueuedBytes += int32_t(g_Headers[i].dwBufferLength);
    }
    if (!ok) {
        ReleaseBuffer(&g_Headers[0]);
        ReleaseBuffer(&g_Headers[1]);
        sndReport("● 再生バッファが作成できません。\n");
        std::free(g_Silence);
        g_Silence = nullptr;
        waveOutClose(g_WaveOut);
        g_WaveOut = nullptr;
        return 0;
    }
    return 1;
}

int CloseDevice() {
    if (!g_WaveOut) return 0;
    ReleaseBuffer(&g_Headers[0]);
    ReleaseBuffer(&g_Headers[1]);
    std::free(g_Silence);
    g_Silence = nullptr;
    waveOutClose(g_WaveOut);
    g_WaveOut = nullptr;
    return 1;
}

int16_t At(const uint8_t* p, size_t i) { return int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8))); }

// Fills one returned buffer: stream 0 and the playing slots, summed and halved, saturated at
// the 16-bit range.
void MixBuffer(WAVEHDR& h) {
    const int32_t pos = g_QueuedBytes.load();
    // Added as unsigned, so the position wraps instead of overflowing a signed integer.
    g_QueuedBytes = int32_t(uint32_t(pos) + h.dwBufferLength);
    const uint8_t* sources[9] = {};
    int count = 0;
    const uint8_t* stream = nullptr;
    const bool tableHeld = woMixTakeStream(pos, &stream);
    if (stream) sources[count++] = stream;
    int slots = 0;
    // Stream 0 takes one of the nine places when it plays, which leaves eight for the slots.
    const bool slotsHeld = woMixCollectSlots(h.dwBufferLength, sources + count, 9 - count, &slots);
    count += slots;
    auto* out = reinterpret_cast<uint8_t*>(h.lpData);
    const size_t samples = h.dwBufferLength / 2;
    for (size_t i = 0; i < samples; ++i) {
        int32_t sum = 0;
        for (int k = 0; k < count; ++k) sum += At(sources[k], i);
        // One source at 10000 comes out at 5000; three at 30000 sum to 90000, halve to 45000 and
        // are cut to 32767. With no source the buffer is filled with silence and still queued,
        // which keeps the device running.
        int32_t v = std::clamp(sum / 2, -32768, 32767);
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(uint16_t(int16_t(v)) >> 8);
    }
    // Released only after the loop, because it reads through the source pointers. The held flags
    // decide, not the pointers: the table can be held with no stream to play.
    if (tableHeld) woMixReleaseStream();
    if (slotsHeld) woMixReleaseSlots();
    waveOutWrite(g_WaveOut, &h, sizeof h);
}

DWORD WINAPI WaveOutMain(LPVOID) {
    HANDLE waits[2] = {g_MixQuit, g_BufferDone};
    for (;;) {
        if (plat::AudioThreadWait("_WaveOutMain", 2, waits, 100) == WAIT_OBJECT_0) return 0;
        // Both headers are checked on every pass, because the event does not count: two buffers
        // finished close together may leave a single signal.
        for (WAVEHDR& h : g_Headers)
            if (h.dwFlags & WHDR_DONE) MixBuffer(h);
        ResetEvent(g_BufferDone);
    }
}

}  // namespace

int woSetSlotCount(int n) {
    // Stores one more than asked, so 8 gives 9. The count reaches wobufInit at the next successful
    // woOpen.
    g_WoSlotCount = n + 1;
    return 1;
}

int woSlotCount() { return g_WoSlotCount; }

int woOpen(HWND window) {
    // A device that is open already is refused; it goes on playing as it was.
    if (!g_WaveOut) g_QueuedBytes = 0;
    if (!OpenDevice(WAVE_MAPPER, window)) {
        sndReport("WAVEOUTは使用できません。\n");
        return 0;
    }
    // Streams and slots are set up before the thread that mixes them starts.
    wostrInit(4);
    wobufInit(g_WoSlotCount);
    // The quit event is manual-reset and stays signalled once set; the buffer event is auto-reset.
    // Both must exist before the thread starts, as it copies the handles once.
    g_MixQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_BufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_MixThread = CreateThread(nullptr, 0, WaveOutMain, nullptr, 0, nullptr);
    if (g_MixThread) SetThreadPriority(g_MixThread, THREAD_PRIORITY_ABOVE_NORMAL);
    // Both buffers are still zero, so two segments of silence play first. The thread leaves them
    // alone until the device marks them done.
    for (WAVEHDR& h : g_Headers) waveOutWrite(g_WaveOut, &h, sizeof h);
    waveOutRestart(g_WaveOut);
    return 1;
}

// The mixing thread ends before the device is reset, so that it cannot write a buffer
// back into a device that is being closed.
void woClose() {
    if (!g_WaveOut) return;
    if (g_MixThread) {
        SetEvent(g_MixQuit);
        WaitForSingleObject(g_MixThread, INFINITE);
        CloseHandle(g_MixThread);
        g_MixThread = nullptr;
    }
    // Hands back all queued buffers marked done, so that CloseDevice can unprepare them. The
    // callback may still signal g_BufferDone during this call, so the events are closed
    // afterwards.
    waveOutReset(g_WaveOut);
    if (g_MixQuit) CloseHandle(g_MixQuit);
    if (g_BufferDone) CloseHandle(g_BufferDone);
    g_MixQuit = g_BufferDone = nullptr;
    CloseDevice();
    wobufTerm();
    wostrTerm();
}

void woShutdown() { woClose(); }

// Playback position in bytes; 0 also stands for a closed device or a failed query.
int woGetPosition() {
    if (!g_WaveOut) return 0;
    MMTIME t{};
    t.wType = TIME_BYTES;
    if (waveOutGetPosition(g_WaveOut, &t, sizeof t) != MMSYSERR_NOERROR) return 0;
    return int(t.u.cb);
}
