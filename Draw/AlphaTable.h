// The alpha table: entry a * 256 + b is floor(a * b / 255). It is built by the compiler and
// is valid before any code runs; InitAlphaTable fills it again at start-up.
#pragma once

#include <cstdint>

extern uint8_t (&g_AlphaTable)[65536];

void InitAlphaTable();
