// The keystream of scrambled "data" chunks ("xhdr" scramble flag 1): a 32-bit linear
// congruential generator started at the chunk's seed; every data byte advances it once and
// is XORed with bits 23 to 30 of the new state. The writer and the decoder share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wavscramble {

constexpr uint32_t kMultiplier = 1103515245u;
constexpr uint32_t kIncrement = 12345u;

inline uint32_t Next(uint32_t state) { return state * kMultiplier + kIncrement; }

// Scrambling and descrambling are the same XOR; returns the state after the bytes.
inline uint32_t Apply(uint8_t* p, size_t n, uint32_t state) {
    for (size_t i = 0; i < n; ++i) {
        state = Next(state);
        p[i] ^= uint8_t(state >> 23);
    }
    return state;
}

// The state after n steps from `state`, in log2(n) steps: for a seek into the data.
inline uint32_t Skip(uint32_t state, uint64_t n) {
    uint32_t mul = 1, add = 0, stepMul = kMultiplier, stepAdd = kIncrement;
    for (; n; n >>= 1) {
        if (n & 1) {
            mul *= stepMul;
            add = add * stepMul + stepAdd;
        }
        stepAdd = (stepMul + 1) * stepAdd;
        stepMul *= stepMul;
    }
    return mul * state + add;
}

// One generator step that hands out 15 bits of the new state.
inline int Rand15(uint32_t* state) {
    *state = Next(*state);
    return int((*state >> 16) & 0x7FFF);
}

}  // namespace wavscramble
