// The test hook of the process-wide random generator behind rand() and srand() (Crt.h).
#pragma once

#include <cstdint>

namespace plat {

// From now on every srand() seeds with this value instead of the one it is given, so that
// a test gets the same sequence although the game seeds from the time. Seeds at once too.
void SetRandomSeedOverride(uint32_t seed);
// Back to seeding with what srand() is given.
void ClearRandomSeedOverride();

}  // namespace plat
