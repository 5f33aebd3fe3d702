#include <gtest/gtest.h>

#include <vector>

#include "Base/Timing.h"
#include "Platform/TestClock.h"

TEST(TimerPeriod, RaisedForTheRun) {
    EXPECT_EQ(GetTimerPeriod().IsPeriodSet(), 1);
    EXPECT_EQ(GetTimerPeriod().GetPeriod(), 1u);
    EXPECT_EQ(&GetTimerPeriod(), &g_TimerPeriod);
}

TEST(Stopwatch, NestedPauseFreezesUntilTheOuterResume) {
    plat::TestClock clock;
    CStopwatch w;
    clock.Advance(100);
    w.Pause();
    clock.Advance(50);
    w.Pause();
    clock.Advance(50);
    w.Resume();
    EXPECT_EQ(w.IsPaused(), 1);
    EXPECT_EQ(w.GetElapsed(), 100u);  // still frozen
    clock.Advance(30);
    w.Resume();  // the whole paused span (130 ms) is left out
    EXPECT_EQ(w.IsPaused(), 0);
    EXPECT_EQ(w.GetElapsed(), 100u);
    clock.Advance(5);
    EXPECT_EQ(w.GetElapsed(), 105u);
}

TEST(Stopwatch, SetElapsedWhilePausedHoldsThenCountsOn) {
    plat::TestClock clock;
    CStopwatch w;
    w.Pause();
    clock.Advance(70);
    w.SetElapsed(500);
    EXPECT_EQ(w.GetElapsed(), 500u);
    clock.Advance(1000);
    EXPECT_EQ(w.GetElapsed(), 500u);
    w.Resume();
    clock.Advance(20);
    EXPECT_EQ(w.GetElapsed(), 520u);
    w.SetElapsed(0);
    EXPECT_EQ(w.GetElapsed(), 0u);
}

TEST(Stopwatch, ResumeWithoutPauseRunsAndIsNotPaused) {
    plat::TestClock clock;
    CStopwatch w;
    w.Resume();  // count -1: running
    EXPECT_EQ(w.IsPaused(), 0);
    clock.Advance(10);
    EXPECT_EQ(w.GetElapsed(), 10u);
    w.Pause();  // back to 0: still running
    clock.Advance(10);
    EXPECT_EQ(w.IsPaused(), 0);
    EXPECT_EQ(w.GetElapsed(), 20u);
    w.Pause();  // now frozen
    clock.Advance(10);
    EXPECT_EQ(w.IsPaused(), 1);
    EXPECT_EQ(w.GetElapsed(), 20u);
}

TEST(Stopwatch, ClockWrapsAround) {
    plat::TestClock clock(0xFFFFFFF0u);
    CStopwatch w;
    clock.Advance(0x20);
    EXPECT_EQ(w.GetElapsed(), 0x20u);
}

TEST(LapStopwatch, ReadsTheLastLap) {
    plat::TestClock clock;
    CLapStopwatch w;
    clock.Advance(40);
    EXPECT_EQ(w.GetElapsed(), 0u);
    EXPECT_EQ(w.Lap(), 40u);
    clock.Advance(10);
    EXPECT_EQ(w.GetElapsed(), 40u);
    w.Pause();
    EXPECT_EQ(w.IsPaused(), 1);
    clock.Advance(100);
    EXPECT_EQ(w.Lap(), 50u);
}

namespace {
// Runs frames that each take `work` ms and returns what each Wait slept.
std::vector<uint32_t> Frames(plat::TestClock& clock, CFrameLimiter& f, const std::vector<uint32_t>& work) {
    std::vector<uint32_t> slept;
    for (uint32_t w : work) {
        clock.Advance(w);
        uint64_t before = clock.slept();
        f.Wait();
        slept.push_back(uint32_t(clock.slept() - before));
    }
    return slept;
}
}  // namespace

TEST(FrameLimiter, FrameLengthsAtSixtyFramesPerSecond) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(60);
    std::vector<uint32_t> slept = Frames(clock, f, std::vector<uint32_t>(60, 0));
    // The period is 1092266 / 65536 ms (16.6666, truncated): after the first three frames
    // the lengths run 17, 17, 16 over and over, and 60 frames take 999 ms, not 1000.
    const std::vector<uint32_t> first = {16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16};
    EXPECT_EQ(std::vector<uint32_t>(slept.begin(), slept.begin() + 12), first);
    for (size_t i = 3; i + 3 <= slept.size(); i += 3) {
        EXPECT_EQ(slept[i] + slept[i + 1] + slept[i + 2], 50u) << i;
    }
    EXPECT_EQ(clock.slept(), 999u);
    EXPECT_EQ(f.GetFrameCount(), 60u);
    EXPECT_EQ(f.GetBusyTime(), 0u);
}

// The frame lengths at 60 fps, as FrameLengthsAtSixtyFramesPerSecond shows them.
const uint32_t kLengths60[] = {16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16};

TEST(FrameLimiter, LateFramesAndCatchingUp) {
    struct Case {
        uint32_t work;
        int late;
    };
    // At 60 fps a frame is late when its lag reaches three frame lengths (48 or 51 ms).
    for (const Case& c : {Case{70, 1}, Case{40, 0}}) {
        SCOPED_TRACE(c.work);
        plat::TestClock clock;
        CFrameLimiter f;
        f.SetFps(60);
        Frames(clock, f, {0, 0, 0});
        std::vector<uint32_t> slept = Frames(clock, f, {c.work});  // the fourth frame, 17 ms
        EXPECT_EQ(slept[0], 0u);
        EXPECT_EQ(f.IsLate(), c.late);
        // The schedule holds: the next frames do not sleep until it is met again.
        uint32_t owed = c.work - kLengths60[3];
        slept = Frames(clock, f, {0, 0, 0, 0});
        for (size_t i = 0; i < slept.size(); ++i) {
            const uint32_t length = kLengths60[4 + i];
            SCOPED_TRACE(i);
            if (owed >= length) {
                EXPECT_EQ(slept[i], 0u);
                owed -= length;
            } else {
                EXPECT_EQ(slept[i], length - owed);
                owed = 0;
            }
        }
        EXPECT_EQ(owed, 0u);
        EXPECT_EQ(f.IsLate(), 0);
    }
}

TEST(FrameLimiter, LateCountIsPublishedPerWindowOfFpsFrames) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(60);
    Frames(clock, f, {70});  // 54 ms behind a 16 ms frame: late, caught up by the next
    EXPECT_EQ(f.IsLate(), 1);
    Frames(clock, f, std::vector<uint32_t>(59, 0));
    EXPECT_EQ(f.GetLateCount(), 0);  // the window of 60 is not complete yet
    Frames(clock, f, {0});
    EXPECT_EQ(f.GetLateCount(), 1);
    Frames(clock, f, std::vector<uint32_t>(60, 0));
    EXPECT_EQ(f.GetLateCount(), 0);
}

TEST(FrameLimiter, LagOf250msRestartsTheScheduleAndIsNotLate) {
    struct Case {
        uint32_t lag;
        bool dropped;
    };
    for (const Case& c : {Case{300 - 17, true}, Case{250, true}, Case{249, false}}) {
        SCOPED_TRACE(c.lag);
        plat::TestClock clock;
        CFrameLimiter f;
        f.SetFps(60);
        Frames(clock, f, {0});
        std::vector<uint32_t> slept = Frames(clock, f, {17 + c.lag});  // the second frame, 17 ms
        EXPECT_EQ(slept[0], 0u);
        EXPECT_EQ(f.IsLate(), c.dropped ? 0 : 1);
        // Dropped: the next frame sleeps its whole length; kept: it catches up instead.
        slept = Frames(clock, f, {0});
        EXPECT_EQ(slept[0], c.dropped ? kLengths60[2] : 0u);
    }
}

TEST(FrameLimiter, RealFps) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(60);
    Frames(clock, f, std::vector<uint32_t>(15, 0));
    EXPECT_EQ(f.GetRealFps(), 0u);  // 0 for the first 15 frames
    Frames(clock, f, {0});
    // 16 frame ends, 15 intervals; the first end came before any sleep.
    EXPECT_EQ(f.GetRealFps(), 60u);
    Frames(clock, f, std::vector<uint32_t>(200, 0));
    EXPECT_EQ(f.GetRealFps(), 60u);  // ring full: newest minus oldest over 31 intervals
    f.SetFps(30);
    EXPECT_EQ(f.GetRealFps(), 0u);
    Frames(clock, f, std::vector<uint32_t>(40, 0));
    EXPECT_EQ(f.GetRealFps(), 30u);
}

TEST(FrameLimiter, BusyTimeCountsEarlyFrames) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(60);
    std::vector<uint32_t> slept = Frames(clock, f, {5, 10, 17});
    EXPECT_EQ(slept, (std::vector<uint32_t>{11, 7, 0}));
    EXPECT_EQ(f.GetBusyTime(), 15u);
    f.ClearBusyTime();
    EXPECT_EQ(f.GetBusyTime(), 0u);
}

TEST(FrameLimiter, FpsZeroKeepsThePreviousPeriod) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(50);  // 20 ms
    Frames(clock, f, {0});
    f.SetFps(0);
    EXPECT_EQ(f.GetFps(), 0u);
    std::vector<uint32_t> slept = Frames(clock, f, {0, 0, 0, 100, 0});
    EXPECT_EQ(slept[0], 20u);
    EXPECT_EQ(slept[1], 20u);
    EXPECT_EQ(f.GetLateCount(), 0);  // no windows without a rate
    EXPECT_EQ(f.IsLate(), 1);        // but the frame itself is still judged
}

TEST(FrameLimiter, StaticInstanceStartsAt60) { EXPECT_EQ(g_FrameLimiter.GetFps(), 60u); }

#include "Platform/Win32.h"

TEST(FrameLimiter, FpsTitle) {
    plat::TestClock clock;
    CFrameLimiter f;
    f.SetFps(60);
    for (int i = 0; i < 20; ++i) f.Wait();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FpsTitleTest";
    RegisterClassExA(&wc);
    HWND w = CreateWindowExA(0, "FpsTitleTest", "x", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SetFpsTitle(w, "Sunpetal3 タロウミア", &f);
    char text[128] = {};
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "Sunpetal3 タロウミア  (FPS 60/60)");
    DestroyWindow(w);
}
