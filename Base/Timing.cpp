/*
 * Supplies the program's clock, pausable stopwatches and the pacing of frames. Stopwatches take
 * their time from the single g_TimerPeriod, whose constructor decides which system clock is read.
 * The limiter runs on a stopwatch of its own: Wait records the frame's end in a ring, advances a
 * fixed-point schedule, then sleeps or carries the lag on. GetRealFps later derives the measured
 * rate from that ring.
 */
#include "Base/Timing.h"

#include "Platform/Win32.h"

// Constructed before every other static object of the program and destroyed after them,
// since the stopwatches inside those objects read its clock.
[[gnu::init_priority(101)]] CTimerPeriod g_TimerPeriod;

CTimerPeriod& GetTimerPeriod() { return g_TimerPeriod; }

CTimerPeriod::CTimerPeriod() {
    // The period is kept in caps because timeEndPeriod must be given the same value as the
    // timeBeginPeriod call it undoes.
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && caps.wPeriodMin < 10) {
        timeBeginPeriod(caps.wPeriodMin);
        periodSet = 1;
    } else {
        caps.wPeriodMin = 1;
        periodSet = 0;
    }
}

CTimerPeriod::~CTimerPeriod() {
    if (periodSet) timeEndPeriod(caps.wPeriodMin);
}

DWORD CTimerPeriod::Now() const { return periodSet ? timeGetTime() : GetTickCount(); }

namespace {
DWORD Now() { return GetTimerPeriod().Now(); }
}  // namespace

void CStopwatch::Start() {
    start = Now();
    pauseCount = 0;
}

// Unsigned subtraction survives the clock's wrap: start 0xFFFFFFF0 and now 0x10 give 32.
DWORD CStopwatch::GetElapsed() { return pauseCount > 0 ? pauseTime - start : Now() - start; }

void CStopwatch::SetElapsed(DWORD value) { start = (pauseCount > 0 ? pauseTime : Now()) - value; }

void CStopwatch::Pause() {
    if (++pauseCount == 1) pauseTime = Now();
}

void CStopwatch::Resume() {
    // Moving start forward by the paused span hides it from GetElapsed without a separate total.
    if (--pauseCount == 0) start += Now() - pauseTime;
}

CFrameLimiter g_FrameLimiter;

CFrameLimiter::CFrameLimiter() : ring{} {
    clock.Start();
    Start();
    ClearBusyTime();
    frameCount = 0;
    ringCount = 0;
    fraction = 0;
    fps = 60;
    period = 65536000u / 60u;
}

void CFrameLimiter::SetFps(DWORD newFps) {
    Start();
    ClearBusyTime();
    frameCount = 0;
    ringCount = 0;
    fps = newFps;
    if (newFps != 0) {
        fraction = 0;
        period = 65536000u / newFps;
    }
}

void CFrameLimiter::Start() {
    frameStart = clock.GetElapsed();
    late = 0;
    lateCount = 0;
    lateCounting = 0;
}

void CFrameLimiter::Wait() {
    const DWORD now = clock.GetElapsed();
    if (fps != 0 && frameCount % fps == 0) {
        lateCount = lateCounting;  // publish the window just finished
        lateCounting = 0;
    }
    ring[ringCount % RING_SIZE] = now;
    // Folding 64 back to 32 keeps the same slot (both are 0 modulo 32) and still marks the ring
    // full.
    if (++ringCount == 2 * RING_SIZE) ringCount = RING_SIZE;
    ++frameCount;

    // At 60 fps period is 1092266: the first frame gets 16 ms and carries 43690, so the second
    // gets 17.
    fraction = (fraction & 0xFFFFu) + period;
    const DWORD length = fraction >> 16;  // this frame in whole milliseconds
    const DWORD spent = now - frameStart;
    if (spent < length) {
        busyTime += spent;
        late = 0;
        Sleep(length - spent);
        // Advancing by length, not to the time after Sleep, charges any oversleep to the next
        // frame.
        frameStart += length;
        return;
    }
    DWORD lag = spent - length;
    if (lag >= RESTART_LAG) lag = 0;  // too far behind: drop the lost time
    // With 17 ms frames a lag of 51 to 249 ms is late; from 250 it was zeroed above and is not.
    late = lag >= 3 * length ? 1 : 0;
    if (late) ++lateCounting;
    frameStart = now - lag;
}

DWORD CFrameLimiter::GetRealFps() {
    if (ringCount < 16) return 0;
    DWORD span, intervals;
    if (ringCount < RING_SIZE) {
        span = ring[ringCount - 1] - ring[ringCount - 16];
        intervals = 15;
    } else {
        // In a full ring the next slot to be written holds the oldest time, 31 intervals before
        // the newest.
        span = ring[(ringCount - 1) % RING_SIZE] - ring[ringCount % RING_SIZE];
        intervals = 31;
    }
    if (span == 0) return 0;
    return (span / 2 + intervals * 1000u) / span;
}

void SetFpsTitle(HWND window, const char* title, CFrameLimiterBase* limiter) {
    if (!limiter) return;
    char text[512];
    snprintf(text, sizeof text, "%s  (FPS %d/%d)", title ? title : "", int(limiter->GetRealFps()),
             int(limiter->GetFps()));
    SetWindowTextA(window, text);
}
