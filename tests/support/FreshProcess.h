// What a process sees only once (the program's start-up state; WinMain, which holds the
// single-instance mutex for the life of its process and makes the program folder the current
// directory) is checked in a fresh run of this test program, in which only the calling test
// runs, from its start. The body's failed assertions are written to the error stream there,
// and the failure here shows them.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace freshprocess {

// In the fresh process: the body's failures, written out; 0 when there was none.
inline int RunAndReport(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                     r.message());
    }
    std::fflush(stderr);
    return failed ? 1 : 0;
}

}  // namespace freshprocess

inline void ExpectInAFreshProcess(const std::function<void()>& body) {
    // A fork of this process would carry over all it has done; a new run starts clean.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(freshprocess::RunAndReport(body)), ::testing::ExitedWithCode(0), "");
}
