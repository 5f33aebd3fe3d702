// The process clock behind timeGetTime, GetTickCount and Sleep, with the test hooks.
#include <time.h>

#include <atomic>
#include <thread>

#include "Platform/Clock.h"
#include "Platform/MMSystem.h"
#include "Platform/WinBase.h"

namespace plat {
namespace {

// Answers the Windows time calls from CLOCK_MONOTONIC and nanosleep unless SetClockHooks has
// installed replacements. While hooks are set, ClockNow asks them on whatever thread it runs, but
// ClockSleep uses them only on the thread that installed them; other threads sleep for real.
// timeGetTime, GetTickCount and Sleep forward to these two.
std::atomic<const ClockHooks*> g_hooks{nullptr};
ClockHooks g_hookStore;
std::atomic<std::thread::id> g_hookThread{};

uint32_t RealNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void RealSleep(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // When a signal interrupts it, nanosleep leaves the remaining time in ts, so the loop sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace

void SetClockHooks(const ClockHooks* hooks) {
    if (hooks) {
        g_hookStore = *hooks;
        g_hookThread = std::this_thread::get_id();
        g_hooks = &g_hookStore;
    } else {
        g_hooks = nullptr;
    }
}

uint32_t ClockNow() {
    const ClockHooks* h = g_hooks.load();
    return h ? h->now(h->ctx) : RealNow();
}

void ClockSleep(uint32_t ms) {
    const ClockHooks* h = g_hooks.load();
    if (h && std::this_thread::get_id() == g_hookThread.load()) {
        h->sleep(h->ctx, ms);
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    RealSleep(ms);
}

}  // namespace plat

DWORD timeGetTime() { return plat::ClockNow(); }
DWORD GetTickCount() { return plat::ClockNow(); }
void Sleep(DWORD ms) { plat::ClockSleep(ms); }

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;  // the monotonic clock and nanosleep have millisecond resolution
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT timeEndPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
