#include "Src/tasklist.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/Log.h"

// The main loop may not be linked in (tests of the task list alone): these references
// are weak, and SetTaskWaitHooks supplies what is missing.
extern bool PumpMessages() __attribute__((weak));
extern BYTE g_FrameInterrupt __attribute__((weak));

CTaskList g_TaskList;
BYTE g_EndNestedWaits = 0;

namespace {
TaskWaitHooks g_hooks{};
}  // namespace

void SetTaskWaitHooks(const TaskWaitHooks* hooks) { g_hooks = hooks ? *hooks : TaskWaitHooks{}; }

int CIdTable::Alloc() {
    for (int i = 0; i < SLOTS; ++i) {
        if (!used[i]) {
            used[i] = 1;
            return i + 1;
        }
    }
    return -1;
}

void CIdTable::Free(int id) {
    if (id >= 1 && id <= SLOTS) used[id - 1] = 0;
}

void CIdTable::Clear() { std::memset(used, 0, sizeof used); }

int CTaskList::Regist(TaskCallback callback, void* data, int32_t state, uint32_t flags) {
    if (!callback) return -1;
    const int id = ids_.Alloc();
    if (id < 0) return -1;
    TaskRecord* record = new (std::nothrow) TaskRecord{id, state, flags, data, callback};
    if (!record) {
        ids_.Free(id);
        return -1;
    }
    try {
        tasks_.emplace_back(record);
    } catch (const std::bad_alloc&) {
        delete record;
        ids_.Free(id);
        return -1;
    }
    return id;
}

int CTaskList::Run() {
    // By index: a callback may append tasks (the vector may move, the records do not).
    size_t i = 0;
    while (i < tasks_.size()) {
        TaskRecord* r = tasks_[i].get();
        switch (r->state) {
        case TASK_RUN:
            if (!r->callback(r->id, &r->state, r->data)) return 0;
            ++i;
            break;
        case TASK_END:
            ids_.Free(r->id);
            std::free(r->data);
            tasks_.erase(tasks_.begin() + std::ptrdiff_t(i));
            break;
        default:  // paused, or a value no task should hold: skipped
            ++i;
            break;
        }
    }
    return 1;
}

TaskRecord* CTaskList::FindRecord(int id) {
    for (const auto& r : tasks_) {
        if (r->id == id) return r.get();
    }
    return nullptr;
}

const TaskRecord* CTaskList::Find(int id) const { return const_cast<CTaskList*>(this)->FindRecord(id); }

int CTaskList::Kill(int id) {
    TaskRecord* r = FindRecord(id);
    if (!r) return 0;
    r->state = TASK_END;
    return 1;
}

int CTaskList::SetState(int id, int32_t state) {
    TaskRecord* r = FindRecord(id);
    if (!r) return 0;
    if (r->state != TASK_END) r->state = state;
    return 1;
}

int CTaskList::Wait(int id) {
    bool (*pump)() = g_hooks.pump ? g_hooks.pump : &PumpMessages;
    const BYTE* interrupt = g_hooks.frameInterrupt ? g_hooks.frameInterrupt : &g_FrameInterrupt;
    if (!pump) return 0;  // no main loop to run frames with
    if (!Find(id)) return pump() ? 1 : 0;
    for (;;) {
        if (g_EndNestedWaits) break;  // a return to the title waits for the step to unwind
        const TaskRecord* r = Find(id);
        if (!r || (r->state != TASK_RUN && r->state != TASK_PAUSE)) break;
        if (!pump()) return 0;
        if (interrupt && *interrupt == 1) break;  // a load: what waited is gone
    }
    return 1;
}

void CTaskList::Clear() {
    for (auto& r : tasks_) std::free(r->data);
    tasks_.clear();
    ids_.Clear();
}

void CTaskList::CollectTasks(TaskCollection* collection) {
    if (!collection) return;
    for (const auto& r : tasks_) {
        if (!(r->flags & TASK_NOPAUSE) && r->state != TASK_END) collection->push_back({r->id, r->flags});
    }
}

namespace {
void SetCollected(CTaskList* list, const TaskCollection* collection, int32_t state) {
    if (!list || !collection) return;
    for (const CollectedTask& t : *collection) {
        if (!(t.flags & TASK_NOPAUSE)) list->SetState(t.id, state);  // ids gone are skipped
    }
}
}  // namespace

void PauseTasks(CTaskList* list, const TaskCollection* collection) { SetCollected(list, collection, TASK_PAUSE); }
void ResumeTasks(CTaskList* list, const TaskCollection* collection) { SetCollected(list, collection, TASK_RUN); }

void LogTaskRegistFailure(const char* operation) { ErrorLogPrintf("ＴＣＢレジスト：%s()\n", operation); }
