/*
 * Scales effect durations by the configured speed and interpolates a value over elapsed time,
 * keeping no state.
 */
#include "Src/effecttime.h"

#include "Src/GameState.h"
#include "Src/config.h"

DWORD ScaleEffectTime(DWORD ms) {
    if (g_GameState.skipMode) return 0;
    const int32_t speed = g_GameState.autoMode ? g_Config.AutoEffectSpeed : g_Config.NormalEffectSpeed;
    switch (speed) {
    case 1: return ms / 2;
    case 2: return ms;
    case 3: return DWORD(uint64_t(double(ms) * 1.5));  // wraps as 32 bits do, never overflows
    case 4: return 2 * ms;
    default: return 0;
    }
}

int32_t ScaleByProgress(int32_t full, DWORD t, DWORD total) {
    if (total == 0) return full;
    // 800 at t 250 of 1000 gives 200; a t past total stops at full.
    const int32_t scaled = int32_t((uint32_t(full) * t) / total);
    return scaled > full ? full : scaled;
}
