// The game's sense of time: the timer period held for the whole run, millisecond
// stopwatches with nestable pauses, and the frame limiter that paces the main loop.
// All times are milliseconds in uint32 with wrap-around arithmetic.
#pragma once

#include "Platform/MMSystem.h"
#include "Platform/WinTypes.h"

// Raises the multimedia timer's resolution for the life of the process when the system
// offers a period below 10 ms, and picks the clock that every stopwatch reads.
class CTimerPeriod {
public:
    CTimerPeriod();
    virtual ~CTimerPeriod();
    CTimerPeriod(const CTimerPeriod&) = delete;
    CTimerPeriod& operator=(const CTimerPeriod&) = delete;

    // timeGetTime while the period is set, GetTickCount otherwise.
    DWORD Now() const;
    int IsPeriodSet() const { return periodSet; }
    UINT GetPeriod() const { return caps.wPeriodMin; }

private:
    int periodSet;
    TIMECAPS caps;
};

// The one instance, constructed before every other static object and destroyed after them.
extern CTimerPeriod g_TimerPeriod;
CTimerPeriod& GetTimerPeriod();

class CStopwatchBase {
public:
    virtual ~CStopwatchBase() = default;
    virtual void Start() = 0;
    virtual DWORD GetElapsed() = 0;
    virtual void SetElapsed(DWORD value) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual int IsPaused() = 0;
};

class CStopwatch : public CStopwatchBase {
public:
    CStopwatch() { Start(); }
    void Start() override;
    // Frozen while paused, else the time since the start less the paused spans.
    DWORD GetElapsed() override;
    // GetElapsed reads value at once (and stays there while paused).
    void SetElapsed(DWORD value) override;
    // Pauses nest: only the outermost Pause freezes and only the matching Resume goes on.
    void Pause() override;
    void Resume() override;
    // 1 while frozen. A Resume without a Pause drives the count below 0 and the stopwatch
    // runs on then, so only a count above 0 is a pause.
    int IsPaused() override { return pauseCount > 0 ? 1 : 0; }

private:
    DWORD start = 0;
    DWORD pauseTime = 0;
    LONG pauseCount = 0;
};

// A stopwatch whose GetElapsed reads the time taken at the last Lap.
class CLapStopwatch : public CStopwatchBase {
public:
    CLapStopwatch() : lap(0) { inner.Start(); }
    void Start() override { inner.Start(); }
    DWORD GetElapsed() override { return lap; }
    void SetElapsed(DWORD value) override { inner.SetElapsed(value); }
    void Pause() override { inner.Pause(); }
    void Resume() override { inner.Resume(); }
    int IsPaused() override { return inner.IsPaused(); }
    virtual DWORD Lap() {
        lap = inner.GetElapsed();
        return lap;
    }

private:
    CStopwatch inner;
    DWORD lap;
};

class CFrameLimiterBase {
public:
    virtual ~CFrameLimiterBase() = default;
    virtual void SetFps(DWORD fps) = 0;
    virtual DWORD GetFps() = 0;
    virtual DWORD GetRealFps() = 0;
    virtual LONG GetLateCount() = 0;
    virtual void Start() = 0;
    virtual void Wait() = 0;
    virtual LONG IsLate() = 0;
    virtual void ClearBusyTime() = 0;
    virtual DWORD GetBusyTime() = 0;
    virtual void ClearFrameCount() = 0;
    virtual DWORD GetFrameCount() = 0;
};

// Paces frames at fps with sleeps, keeping the schedule in 16.16 fixed-point milliseconds
// so that 60 frames take exactly one second (16, 17, 17 ms ...). A frame that ends late is
// caught up by the following frames, which then do not sleep; one that ends 250 ms or more
// behind restarts the schedule.
class CFrameLimiter : public CFrameLimiterBase {
public:
    static constexpr DWORD RING_SIZE = 32;
    static constexpr DWORD RESTART_LAG = 250;

    CFrameLimiter();
    // Restarts the limiter; fps 0 keeps pacing at the old period and stops counting late frames.
    void SetFps(DWORD fps) override;
    DWORD GetFps() override { return fps; }
    // The measured rate over the last frames; 0 until 16 frame ends are known.
    DWORD GetRealFps() override;
    LONG GetLateCount() override { return lateCount; }
    void Start() override;
    // The end-of-frame wait; called once at the end of every frame that runs to its end.
    void Wait() override;
    LONG IsLate() override { return late; }
    void ClearBusyTime() override { busyTime = 0; }
    DWORD GetBusyTime() override { return busyTime; }
    void ClearFrameCount() override { frameCount = 0; }
    DWORD GetFrameCount() override { return frameCount; }
    CStopwatch& GetStopwatch() { return clock; }

private:
    DWORD fps;
    DWORD period;    // milliseconds per frame, 16.16 fixed point
    DWORD fraction;  // low 16 bits: the fractional milliseconds carried on
    DWORD frameStart;
    DWORD busyTime;
    DWORD ring[RING_SIZE];
    DWORD ringCount;  // 0 to 63; 32 or more means the ring is full
    DWORD frameCount;
    LONG late;
    LONG lateCount;
    LONG lateCounting;
    CStopwatch clock;
};

extern CFrameLimiter g_FrameLimiter;

// Sets the window text to "<title>  (FPS <measured>/<target>)".
void SetFpsTitle(HWND window, const char* title, CFrameLimiterBase* limiter);
