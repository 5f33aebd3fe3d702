// The damaged copies of a good input that the tests of a reader feed it: every cut of it
// (shorter than the whole), then for each byte one flipped bit (bit i mod 8 of byte i) and
// that byte set to 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Exercise>
void ForEachCutAndFlip(const std::vector<uint8_t>& good, Exercise&& exercise) {
    for (size_t n = 0; n < good.size(); ++n)
        exercise(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)));
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= uint8_t(1u << (i % 8));
        exercise(bad);
        bad[i] = 0xFF;
        exercise(bad);
    }
}
