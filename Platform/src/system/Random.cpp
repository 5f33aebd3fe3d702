// The one process-wide pseudo-random generator: values 0 to 32767, the classic linear
// congruential sequence of the Windows C runtime. The state is atomic because the sound
// library's threads draw from it too.
#include <atomic>

#include "Platform/Crt.h"
#include "Platform/Random.h"

namespace {

std::atomic<uint32_t> g_state{1};
std::atomic<bool> g_overridden{false};
std::atomic<uint32_t> g_override{0};

}  // namespace

int WinRand() {
    uint32_t s = g_state.load(std::memory_order_relaxed), next;
    do {
        next = s * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return int((next >> 16) & 0x7FFF);
}

void WinSrand(unsigned int seed) {
    g_state = g_overridden ? g_override.load() : uint32_t(seed);
}

namespace plat {

void SetRandomSeedOverride(uint32_t seed) {
    g_override = seed;
    g_overridden = true;
    g_state = seed;
}

void ClearRandomSeedOverride() { g_overridden = false; }

}  // namespace plat
