/*
 * Checks threads, events, mutexes and handles of the Win32 layer with real threads. Small thread
 * functions get their input through the parameter or a global event and answer by their exit code,
 * which the test reads after joining them. Waits with a time-out of 0 ask for a state without
 * blocking. A mutex belongs to a thread, so questions about a second owner go through
 * TryLockOnAnotherThread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Platform/TestClock.h"
#include "Platform/Win32.h"

namespace {

// Shared by the four threads of the first test, on whose stack it lives, so they must be joined
// before it returns. The value is a plain int that only the mutex protects.
struct Counter {
    HANDLE mutex;
    HANDLE go;
    int value = 0;
};

// Exit code 7 means that all rounds were done, 1 that a wait for the mutex failed.
DWORD WINAPI AddUnderMutex(LPVOID p) {
    auto* c = static_cast<Counter*>(p);
    WaitForSingleObject(c->go, INFINITE);
    for (int i = 0; i < 2000; ++i) {
        if (WaitForSingleObject(c->mutex, INFINITE) != WAIT_OBJECT_0) return 1;
        WaitForSingleObject(c->mutex, INFINITE);  // recursive: the owner enters again
        ++c->value;
        // One release for each of the two waits; with a single one this thread would keep the
        // mutex and the others would wait forever.
        ReleaseMutex(c->mutex);
        ReleaseMutex(c->mutex);
    }
    return 7;
}

DWORD WINAPI ReturnParameter(LPVOID p) { return DWORD(reinterpret_cast<uintptr_t>(p)); }

DWORD WINAPI TryLockFromOtherThread(LPVOID p) {
    HANDLE m = static_cast<HANDLE>(p);
    // The mutex is deliberately not released: the thread ends as its owner if the wait succeeded.
    return WaitForSingleObject(m, 0);
}

// What a try-lock of the mutex answers on a thread of its own, which ends right after it
// (holding the mutex when it got it).
DWORD TryLockOnAnotherThread(HANDLE m) {
    HANDLE t = CreateThread(nullptr, 0, &TryLockFromOtherThread, m, 0, nullptr);
    // Before the thread has ended, its exit code would read as STILL_ACTIVE.
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code;
}

}  // namespace

TEST(Threads, RunJoinAndExitCode) {
    // The event is manual-reset, so one SetEvent lets all four threads through.
    Counter c{CreateMutexA(nullptr, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_NE(c.mutex, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        DWORD id = 0;
        HANDLE t = CreateThread(nullptr, 0, &AddUnderMutex, &c, 0, &id);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
        EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
        threads.push_back(t);
    }
    DWORD code = 0;
    // Certain at this point, since the threads cannot pass the event before it is set.
    EXPECT_TRUE(GetExitCodeThread(threads[0], &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    SetEvent(c.go);
    EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
    // 4 threads times 2000 rounds; an update lost between threads would make it less.
    EXPECT_EQ(c.value, 8000);
    for (HANDLE t : threads) {
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 7u);
        EXPECT_TRUE(CloseHandle(t));
    }
    EXPECT_TRUE(CloseHandle(c.mutex));
    EXPECT_TRUE(CloseHandle(c.go));
}

TEST(Threads, SuspendedThreadStartsOnResume) {
    HANDLE t = CreateThread(nullptr, 0, &ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t(42)), CREATE_SUSPENDED,
                            nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    // The result is the suspend count before the call: 1 means that the thread now runs.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    CloseHandle(t);
}

TEST(Events, ManualAndAutoReset) {
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoReset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);  // created set
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);   // one wait took it
    SetEvent(autoReset);
    HANDLE both[2] = {manual, autoReset};
    // Only the second handle is set, so the answer is its index, 1. The wait also takes the
    // auto-reset event, which is why the same call then times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);  // not all set
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);          // and none taken
    SetEvent(autoReset);
    // Taking both resets only the auto-reset event; the manual one stays set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(autoReset);
}

TEST(Waits, TimeOutsRunOnTheRealClockNotTheTestClock) {
    plat::TestClock clock;  // a wait must not end by the game's time, nor stop it
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const uint32_t before = clock.now();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    EXPECT_EQ(clock.now(), before);
    CloseHandle(e);
}

TEST(Mutexes, RecursiveOwnerAndTryLockFromOtherThread) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);  // owned by this thread
    // Creation gave this thread one hold and this wait adds a second, so two releases succeed
    // below and the third fails.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // This has to be asked from another thread, as the owner itself would simply enter again.
    EXPECT_EQ(TryLockOnAnotherThread(m), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));  // no longer owned
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    EXPECT_EQ(TryLockOnAnotherThread(m), DWORD(WAIT_OBJECT_0));  // free now (the thread ended still holding it)
    CloseHandle(m);
}

TEST(Handles, CloseHandleOfEveryKindAndOfStaleHandles) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, &ReturnParameter, nullptr, 0, nullptr);
    for (HANDLE h : {e, m, t}) {
        ASSERT_NE(h, nullptr);
        // Closing the handle does not wait for the thread, which may still be running.
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

namespace {
// Must be created before the thread that sets it is started.
HANDLE g_wakeEvent;
DWORD WINAPI SetAfterStart(LPVOID) {
    SetEvent(g_wakeEvent);
    return 0;
}
}  // namespace

TEST(Waits, AnotherThreadWakesAnInfiniteWait) {
    g_wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, &SetAfterStart, nullptr, 0, nullptr);
    // The thread may set the event before this wait begins; it then stays set until the wait takes
    // it, so either order works. The limit turns a missed wake-up into a failure after 10 seconds.
    EXPECT_EQ(WaitForSingleObject(g_wakeEvent, 10000), WAIT_OBJECT_0);
    // The thread has to be done with the event before it is closed.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    CloseHandle(g_wakeEvent);
}

TEST(Mutexes, ThreadThatEndsOwningAMutexAbandonsIt) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(TryLockOnAnotherThread(m), DWORD(WAIT_OBJECT_0));  // the thread ends owning it
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED_0);  // reported once, and owned
    // The wait before this one already made this thread the owner, so this is a second hold, and
    // two releases are needed at the end.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(TryLockOnAnotherThread(m), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}
