// A clock that the test drives: time moves only by Advance or by the game's own Sleep calls,
// which return at once after moving the time forward by what was asked.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Clock.h"

namespace plat {

class TestClock {
public:
    explicit TestClock(uint32_t start = 100000) : now_(start) {
        ClockHooks h{&Now, &Sleep, this};
        SetClockHooks(&h);
    }
    ~TestClock() { SetClockHooks(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }
    uint32_t now() const { return now_; }
    // Total milliseconds the code under test asked to sleep, and the number of calls.
    uint64_t slept() const { return slept_; }
    uint32_t sleeps() const { return sleeps_; }
    void ResetSlept() { slept_ = 0; sleeps_ = 0; }

private:
    static uint32_t Now(void* c) { return static_cast<TestClock*>(c)->now_; }
    static void Sleep(void* c, uint32_t ms) {
        auto* t = static_cast<TestClock*>(c);
        t->slept_ += ms;
        ++t->sleeps_;
        t->now_ += ms;
    }
    std::atomic<uint32_t> now_;
    std::atomic<uint64_t> slept_{0};
    std::atomic<uint32_t> sleeps_{0};
};

}  // namespace plat
