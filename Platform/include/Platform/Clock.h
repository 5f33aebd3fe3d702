// The one clock behind timeGetTime, GetTickCount and Sleep. Tests replace it (see
// TestClock.h) so that nothing depends on the machine's speed or the wall clock.
#pragma once

#include <cstdint>

namespace plat {

struct ClockHooks {
    uint32_t (*now)(void* ctx);              // milliseconds, wrapping at 2^32
    void (*sleep)(void* ctx, uint32_t ms);   // called instead of a real sleep
    void* ctx;
};

// Installs hooks for the whole process (null restores the real clock). Sleep goes through
// the hook only on the thread that installed it; other threads sleep for real, so that the
// sound library's threads keep their own pace while a test drives the game's time.
void SetClockHooks(const ClockHooks* hooks);

uint32_t ClockNow();
void ClockSleep(uint32_t ms);

}  // namespace plat
