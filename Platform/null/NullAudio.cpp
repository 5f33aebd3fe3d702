// The null audio backend and the paced waits of the sound library's threads.
#include "Platform/NullAudio.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "Platform/AudioPace.h"
#include "Platform/WinBase.h"
#include "dsound/Mixer.h"

namespace {

// Lets a caller step the sound threads by hand and collect the bytes the mixer captured. While
// pacing is on, AudioThreadWait parks the calling thread under its name, and Pass grants one named
// thread a single round, returning once that thread is back at its wait or has quit. Both sides
// meet in g_threads, guarded by g_paceLock and signalled through g_paceChanged. The mixer's
// switches and captured bytes are changed under the mixer's own lock.
struct Paced {
    bool waiting = false;  // inside its wait, not granted
    bool granted = false;
    uint64_t entries = 0;  // how often it came to its wait
    bool ended = false;    // its quit event ended the last wait
};

std::atomic<bool> g_paced{false};
std::mutex g_paceLock;
std::condition_variable g_paceChanged;
std::map<std::string, Paced> g_threads;

}  // namespace

namespace plat {

DWORD AudioThreadWait(const char* threadName, DWORD count, const HANDLE* handles, DWORD ms) {
    if (!g_paced.load()) return WaitForMultipleObjects(count, handles, FALSE, ms);
    const std::string name = threadName ? threadName : "";
    {
        std::lock_guard<std::mutex> l(g_paceLock);
        Paced& p = g_threads[name];
        p.waiting = true;
        p.granted = false;
        p.ended = false;
        ++p.entries;
    }
    g_paceChanged.notify_all();
    for (;;) {
        // handles[0] is taken as the quit event. It cannot wake the condition variable, so the
        // loop polls it between waits of about 1 ms.
        if (count > 0 && WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0) {
            {
                std::lock_guard<std::mutex> l(g_paceLock);
                Paced& p = g_threads[name];
                p.waiting = false;
                p.ended = true;
            }
            g_paceChanged.notify_all();
            return WAIT_OBJECT_0;
        }
        std::unique_lock<std::mutex> l(g_paceLock);
        Paced& p = g_threads[name];
        if (g_paceChanged.wait_for(l, std::chrono::milliseconds(1), [&] { return p.granted || !g_paced.load(); })) {
            p.granted = false;
            p.waiting = false;
            break;
        }
    }
    if (!g_paced.load()) return WaitForMultipleObjects(count, handles, FALSE, ms);
    // The grant stands in for the time ms would have taken, so the handles are looked at without
    // waiting.
    return WaitForMultipleObjects(count, handles, FALSE, 0);
}

NullAudio::NullAudio() {
    audio::Mixer& m = audio::Mixer::Get();
    {
        std::lock_guard<std::mutex> l(m.lock);
        m.nullMode = true;
        m.captured.clear();
    }
    g_paced = true;
}

NullAudio::~NullAudio() {
    // Cleared before the notify, so that woken threads see it and fall back to the ordinary wait.
    g_paced = false;
    g_paceChanged.notify_all();
    audio::Mixer& m = audio::Mixer::Get();
    std::lock_guard<std::mutex> l(m.lock);
    m.nullMode = false;
    m.failDirectSound = m.failWaveOut = false;
    m.captured.clear();
}

void NullAudio::AdvanceBytes(uint32_t n) {
    std::vector<uint8_t> out;
    const uint32_t chunk = 4096;
    out.resize(chunk);
    while (n > 0) {
        uint32_t k = n < chunk ? n : chunk;
        // The bytes in out are dropped; TakeOutput reads the mixer's captured buffer instead.
        // 10000 bytes go as 4096, 4096 and 1808.
        audio::Mixer::Get().Render(out.data(), k);
        n -= k;
    }
}

// Both waits share one deadline of ten seconds; false means the thread did not arrive, or did not
// finish its round, in time.
bool NullAudio::Pass(const char* threadName) {
    const std::string name = threadName ? threadName : "";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock<std::mutex> l(g_paceLock);
    if (!g_paceChanged.wait_until(l, deadline, [&] {
            auto it = g_threads.find(name);
            return it != g_threads.end() && it->second.waiting && !it->second.granted;
        }))
        return false;
    Paced& p = g_threads[name];
    // Read under the same lock as the grant, so the thread's next arrival is sure to raise entries
    // above it.
    const uint64_t before = p.entries;
    p.granted = true;
    g_paceChanged.notify_all();
    return g_paceChanged.wait_until(l, deadline, [&] { return p.entries > before || p.ended; });
}

std::vector<uint8_t> NullAudio::TakeOutput() {
    audio::Mixer& m = audio::Mixer::Get();
    std::lock_guard<std::mutex> l(m.lock);
    std::vector<uint8_t> out;
    out.swap(m.captured);
    return out;
}

void NullAudio::FailDirectSound(bool fail) {
    std::lock_guard<std::mutex> l(audio::Mixer::Get().lock);
    audio::Mixer::Get().failDirectSound = fail;
}

void NullAudio::FailWaveOut(bool fail) {
    std::lock_guard<std::mutex> l(audio::Mixer::Get().lock);
    audio::Mixer::Get().failWaveOut = fail;
}

}  // namespace plat
