/*
 * Sets and clears two independent flags in the shared game state.
 */
#include "Src/skipmode.h"

#include "Src/GameState.h"

void SkipModeOn() { g_GameState.skipMode = 1; }
void SkipModeOff() { g_GameState.skipMode = 0; }
void AutoModeOn() { g_GameState.autoMode = 1; }
void AutoModeOff() { g_GameState.autoMode = 0; }
