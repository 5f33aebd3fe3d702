// The per-frame task list: every activity that lasts longer than one frame is a callback
// registered here and called once per frame, in the order of registration, by the frame
// step. Single-threaded and cooperative; only the user-interface thread touches it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/WinTypes.h"

// Task states.
#define TASK_RUN 0
#define TASK_PAUSE 1
#define TASK_END 2
// Task flags: a TASK_NOPAUSE task keeps running while a system screen is open.
#define TASK_NOPAUSE 0x00000001u

// A task's function: given its id, its state (store TASK_END to end the task) and its data;
// returns nonzero for success, 0 for an error (which stops the pass).
typedef int32_t (*TaskCallback)(int32_t id, int32_t* state, void* data);

// Ids 1 to 256: byte i is 1 while id i + 1 is handed out.
class CIdTable {
public:
    static constexpr int SLOTS = 256;
    CIdTable() { Clear(); }
    ~CIdTable() { Clear(); }
    // The lowest free id, or -1 when all are in use.
    int Alloc();
    // Frees an id of 1 to 256; other values are ignored.
    void Free(int id);
    void Clear();

private:
    BYTE used[SLOTS];
};

struct TaskRecord {
    int32_t id;
    int32_t state;
    uint32_t flags;
    void* data;  // owned by the list from registration on; released with free()
    TaskCallback callback;
};

// One task taken by CollectTasks: a system screen keeps ids, never records.
struct CollectedTask {
    int32_t id;
    uint32_t flags;
};
typedef std::vector<CollectedTask> TaskCollection;

class CTaskList {
public:
    CTaskList() = default;
    ~CTaskList() { Clear(); }
    CTaskList(const CTaskList&) = delete;
    CTaskList& operator=(const CTaskList&) = delete;

    // Appends a task and returns its id, or -1 (null callback, no free id, no memory); on
    // -1 the list is unchanged and the data still belongs to the caller. The data block must
    // come from malloc or calloc (or be null): the list frees it when the task is removed.
    int Regist(TaskCallback callback, void* data, int32_t state, uint32_t flags);
    // One pass over the tasks: 1, or 0 when a callback reported an error (the pass stops
    // there). Ended tasks are removed as the pass reaches them; tasks registered during the
    // pass are visited in the same pass.
    int Run();
    // Ends the task (state TASK_END); 1 when the id is in the list, else 0.
    int Kill(int id);
    // Change the state of a task that has not ended; 1 when the id is in the list, else 0.
    int SetState(int id, int32_t state);
    int Pause(int id) { return SetState(id, TASK_PAUSE); }
    int Resume(int id) { return SetState(id, TASK_RUN); }
    // Runs nested frames (PumpMessages) until the task is neither running nor paused, or a
    // frame sets g_FrameInterrupt, or g_EndNestedWaits is set; an id not in the list runs one
    // frame. 1, or 0 when the program is ending.
    int Wait(int id);
    // Removes every task without calling it and frees all ids. Never called inside a pass.
    void Clear();
    // Appends {id, flags} of every task without TASK_NOPAUSE that has not ended.
    void CollectTasks(TaskCollection* collection);

    // The task with this id, or null; for checks by the list's users and tests.
    const TaskRecord* Find(int id) const;
    size_t Count() const { return tasks_.size(); }

private:
    TaskRecord* FindRecord(int id);
    std::vector<std::unique_ptr<TaskRecord>> tasks_;
    CIdTable ids_;
};

extern CTaskList g_TaskList;

// Pause or resume (state TASK_PAUSE or TASK_RUN) every collected task that is still in the
// list and has not ended; a null argument does nothing.
void PauseTasks(CTaskList* list, const TaskCollection* collection);
void ResumeTasks(CTaskList* list, const TaskCollection* collection);

// The error-log line of a failed registration: "ＴＣＢレジスト：<operation>()".
void LogTaskRegistFailure(const char* operation);

// One pass of the main loop, for nested waits: false once the program is ending. The main
// loop defines it, with the frame-interrupt flag that a save-game load sets.
bool PumpMessages();
extern BYTE g_FrameInterrupt;

// Set while a return to the title waits for the running script step to unwind: every nested
// wait ends at once, and no frame step clears it (code behind a wait checks it as it checks
// g_FrameInterrupt). The return clears it once it is carried out.
extern BYTE g_EndNestedWaits;

// Tests run the task list's waits without the main loop: the pump and the flag to use in
// place of PumpMessages and g_FrameInterrupt (null restores them).
struct TaskWaitHooks {
    bool (*pump)();
    const BYTE* frameInterrupt;
};
void SetTaskWaitHooks(const TaskWaitHooks* hooks);
