// The waitable objects of the system area (events, mutexes, threads) and the one lock and
// condition under which their states change. One process-wide condition keeps waits on
// several objects simple and exact; the objects are few and rarely contended.
#pragma once

#include <condition_variable>
#include <mutex>

#include "system/Handles.h"

namespace plat {

struct SyncState {
    std::mutex lock;
    std::condition_variable changed;  // notified whenever any object may have become signalled
};
SyncState& Sync();

// Every method is called with Sync().lock held.
class Waitable : public KernelObject {
public:
    virtual bool Signalled(DWORD thread) const = 0;
    virtual void Acquire(DWORD thread) = 0;  // what a satisfied wait does to the object
};

class MutexObject : public Waitable {
public:
    bool Signalled(DWORD thread) const override { return owner == 0 || owner == thread; }
    // Called on the thread that takes the mutex, which remembers it: a thread that ends
    // while it owns mutexes leaves them abandoned, and the next wait reports that.
    void Acquire(DWORD thread) override;
    void Release();  // one level; the owning thread forgets it at the last
    DWORD owner = 0;  // thread id of the owner, 0 when free
    uint32_t depth = 0;
    bool abandoned = false;  // freed by the end of its owning thread, not yet reported
};

DWORD CurrentThreadId();

}  // namespace plat
