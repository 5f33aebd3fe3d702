// Effect timing shared by the screen transitions and the particles: the player's effect
// speed applied to a time, and a value scaled by the progress through a time.
#pragma once

#include <cstdint>

#include "Platform/WinTypes.h"

// The time an effect takes at the effect speed in force: 0 in skip mode; else by
// AutoEffectSpeed in auto mode and NormalEffectSpeed otherwise: speed 0 none, 1 half,
// 2 as given, 3 one and a half times, 4 twice; any other speed none.
DWORD ScaleEffectTime(DWORD ms);

// min(full, full * t / total) with the product in 32 bits and an unsigned division (the
// minimum compared with sign); full when total is 0.
int32_t ScaleByProgress(int32_t full, DWORD t, DWORD total);
