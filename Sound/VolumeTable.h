// The sound library's attenuations of the game's volumes 0-127, in hundredths of a decibel
// ([0] silence). Movies play on the same scale as the music, so the movie player reads the
// table here too.
#pragma once

#include <cstdint>

extern const int32_t DSOUND_VOLUME_TABLE[128];
