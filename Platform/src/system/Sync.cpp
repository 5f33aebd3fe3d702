// Events, recursive mutexes, threads and the waits on them.
#include "system/Sync.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "Platform/WinBase.h"

namespace plat {

// Handles resolve to shared objects whose state changes under one lock, and waiting threads sleep
// on one condition. A wait tests its objects, takes those that satisfy it, or sleeps until a
// change is announced and tests again. Code that makes an object signalled must therefore change
// it under the lock and then notify all. Each thread also lists the mutexes it owns, so that its
// end can free them and wake their waiters.
SyncState& Sync() {
    static SyncState* s = new SyncState;  // never destroyed: threads may outlive static teardown
    return *s;
}

DWORD CurrentThreadId() {
    thread_local DWORD id = DWORD(::syscall(SYS_gettid));
    return id;
}

namespace {
// Weak references, so that this list does not keep a mutex alive once its handles and waits are
// gone.
thread_local std::vector<std::weak_ptr<KernelObject>> t_ownedMutexes;
}  // namespace

void MutexObject::Acquire(DWORD thread) {
    owner = thread;
    // Only the first level enters the list; recursive takes just raise the depth, so a mutex is
    // listed once.
    if (depth++ == 0) t_ownedMutexes.push_back(weak_from_this());
}

// Must run on the owning thread, since it edits that thread's list; ReleaseMutex checks this
// first.
void MutexObject::Release() {
    if (--depth > 0) return;
    owner = 0;
    auto& owned = t_ownedMutexes;
    for (size_t i = 0; i < owned.size(); ++i) {
        auto o = owned[i].lock();
        // Entries of mutexes that no longer exist are swept out too. Stepping back after an erase
        // at index 0 wraps around, and the loop's increment brings it back to 0.
        if (!o || o.get() == this) {
            owned.erase(owned.begin() + long(i));
            --i;
        }
    }
}

// At the end of a thread: every mutex it still owns is freed and marked abandoned.
void AbandonOwnedMutexes() {
    const DWORD self = CurrentThreadId();
    bool any = false;
    for (auto& w : t_ownedMutexes) {
        auto m = std::dynamic_pointer_cast<MutexObject>(w.lock());
        if (m && m->owner == self) {
            m->owner = 0;
            m->depth = 0;
            m->abandoned = true;
            any = true;
        }
    }
    t_ownedMutexes.clear();
    // The caller holds the lock, so the woken threads see the mutexes only after the thread's own
    // end has been recorded as well.
    if (any) Sync().changed.notify_all();
}

}  // namespace plat

namespace {

using plat::Sync;

class EventObject : public plat::Waitable {
public:
    EventObject(bool manual, bool state) : manual(manual), state(state) {}
    bool Signalled(DWORD) const override { return state; }
    void Acquire(DWORD) override {
        // An auto-reset event is used up by the wait that takes it, so one SetEvent lets one wait
        // through. A manual one stays set until ResetEvent.
        if (!manual) state = false;
    }
    const bool manual;
    bool state;
};

class ThreadObject : public plat::Waitable {
public:
    bool Signalled(DWORD) const override { return finished; }
    // Nothing is consumed: a finished thread stays signalled for every later wait.
    void Acquire(DWORD) override {}
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    uint32_t suspended = 0;
    bool finished = false;
};

// The pseudo handle of GetCurrentThread; it names the calling thread wherever it is given.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
// Empty on threads that CreateThread did not start, such as the main thread.
thread_local std::shared_ptr<ThreadObject> t_self;

void* ThreadMain(void* arg) {
    std::shared_ptr<ThreadObject>* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
    // The holder passes a counted reference across pthread_create, keeping the object alive even
    // if its handle is closed at once.
    std::shared_ptr<ThreadObject> self = std::move(*holder);
    delete holder;
    {
        std::unique_lock<std::mutex> lk(Sync().lock);
        // The id is published before the suspension wait; otherwise CreateThread with
        // CREATE_SUSPENDED would never return.
        self->id = plat::CurrentThreadId();
        Sync().changed.notify_all();  // CreateThread waits for the id
        Sync().changed.wait(lk, [&] { return self->suspended == 0; });
    }
    t_self = self;
    DWORD code = self->start(self->parameter);
    t_self.reset();
    // One hold of the lock covers the mutexes, the exit code and the finished flag, so whoever
    // sees the thread finished also finds its mutexes free and its code set.
    std::lock_guard<std::mutex> g(Sync().lock);
    plat::AbandonOwnedMutexes();
    self->exitCode = code;
    self->finished = true;
    Sync().changed.notify_all();
    return nullptr;
}

// True once for a mutex that its owning thread left behind at its end.
bool TakeAbandoned(plat::Waitable& w) {
    auto* m = dynamic_cast<plat::MutexObject*>(&w);
    if (!m || !m->abandoned) return false;
    m->abandoned = false;
    return true;
}

template <class T>
std::shared_ptr<T> Find(HANDLE h) {
    auto object = plat::FindHandleAs<T>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

DWORD GetCurrentThreadId() { return plat::CurrentThreadId(); }
DWORD GetCurrentProcessId() { return DWORD(::getpid()); }
HANDLE GetCurrentThread() { return kCurrentThread; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->start = start;
    thread->parameter = parameter;
    thread->suspended = (flags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Smaller sizes, zero included, keep the default stack, as pthread_attr_setstacksize rejects
    // them.
    if (stackSize >= size_t(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attr, stackSize);
    pthread_t t;
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    int rc = pthread_create(&t, &attr, &ThreadMain, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // ThreadMain never ran, so the holder is still owned here.
        delete holder;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> lk(Sync().lock);
        Sync().changed.wait(lk, [&] { return thread->id != 0; });
    }
    if (threadId) *threadId = thread->id;
    return plat::AddHandle(thread);
}

DWORD ResumeThread(HANDLE h) {
    auto thread = Find<ThreadObject>(h);
    if (!thread) return DWORD(-1);
    std::lock_guard<std::mutex> g(Sync().lock);
    DWORD previous = thread->suspended;
    // The thread starts when the count falls from 1 to 0. Resuming a running thread changes
    // nothing and returns 0.
    if (thread->suspended > 0 && --thread->suspended == 0) Sync().changed.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE h, int priority) {
    const bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                       priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A hint only: ordinary users cannot raise a thread's priority on Linux, and the game's
    // threads keep their pace by their waits rather than by priority.
    if (h == kCurrentThread) {
        t_priority = priority;
        if (t_self) {
            std::lock_guard<std::mutex> g(Sync().lock);
            t_self->priority = priority;
        }
        return TRUE;
    }
    auto thread = Find<ThreadObject>(h);
    if (!thread) return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    thread->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE h) {
    if (h == kCurrentThread) return t_priority;
    auto thread = Find<ThreadObject>(h);
    if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> g(Sync().lock);
    return thread->priority;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto thread = Find<ThreadObject>(h);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    *exitCode = thread->finished ? thread->exitCode : DWORD(STILL_ACTIVE);
    return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (name) {  // nothing in the system shares events between processes
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return plat::AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE h) {
    auto event = Find<EventObject>(h);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    event->state = true;
    // All are woken because the condition is shared: a single wake could reach a thread waiting
    // for something else. For an auto-reset event the first to get the lock takes it and the
    // others sleep again.
    Sync().changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    auto event = Find<EventObject>(h);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    event->state = false;
    return TRUE;
}

BOOL ReleaseMutex(HANDLE h) {
    auto mutex = Find<plat::MutexObject>(h);
    if (!mutex) return FALSE;
    std::lock_guard<std::mutex> g(Sync().lock);
    if (mutex->owner != plat::CurrentThreadId() || mutex->depth == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    mutex->Release();
    // Inner releases leave the owner set, so there is nothing to announce until the last one.
    if (mutex->owner == 0) Sync().changed.notify_all();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The references keep the objects alive even if another thread closes a handle during the
    // wait.
    std::vector<std::shared_ptr<plat::Waitable>> objects(count);
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = plat::FindHandleAs<plat::Waitable>(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const DWORD self = plat::CurrentThreadId();
    // A fixed end time, so wake-ups for unrelated objects do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lk(Sync().lock);
    for (;;) {
        if (waitAll) {
            bool all = true;
            // Nothing is taken until everything is signalled, all under one hold of the lock, so a
            // waiting thread never keeps part of the set.
            for (auto& o : objects) all = all && o->Signalled(self);
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < count; ++i) {
                    // Every abandoned mark is cleared, but only the first index is reported: with
                    // mutexes 1 and 2 abandoned the result is WAIT_ABANDONED_0 + 1.
                    if (TakeAbandoned(*objects[i]) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                    objects[i]->Acquire(self);
                }
                return result;
            }
        } else {
            // The lowest signalled index wins and the rest stay untouched: if 1 and 2 are ready, 1
            // is taken and 2 remains for a later wait.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->Signalled(self)) {
                    const bool abandoned = TakeAbandoned(*objects[i]);
                    objects[i]->Acquire(self);
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
        }
        // Tested after the states, so a zero timeout polls once and can still succeed.
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            Sync().changed.wait(lk);
        } else if (Sync().changed.wait_until(lk, deadline) == std::cv_status::timeout) {
            milliseconds = 0;  // one last look at the states, then time out
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
