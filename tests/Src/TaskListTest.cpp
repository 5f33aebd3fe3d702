/*
 * Checks the task list and its id table: how ids are given out, what one pass over the tasks does,
 * how paused and ended tasks are treated, and how a wait runs nested frames. In the fixture tests
 * the list calls the free function Record, which notes the task's id in the current Probe and then
 * runs the behaviour the test put there, so the pass order can be read from probe.calls. The
 * globals g_probe and g_loop lead from free functions to objects of the running test and must be
 * set before a pass. An empty list numbers its tasks from 1, which lets the case tables name tasks
 * by id.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Src/tasklist.h"
#include "support/TempDir.h"

namespace {

// Each test task records its calls into a shared trace and does what its script says.
struct Probe {
    std::vector<int> calls;                           // ids in call order
    std::function<int(int id, int32_t* state)> act;   // what a call does; null: return 1
};
Probe* g_probe;

// A result of 0 makes the pass stop as failed, and 1 lets it go on. Writing TASK_END through state
// ends the task itself.
int32_t Record(int32_t id, int32_t* state, void*) {
    g_probe->calls.push_back(id);
    return g_probe->act ? g_probe->act(id, state) : 1;
}

class TaskListTest : public ::testing::Test {
protected:
    void SetUp() override { g_probe = &probe; }
    void TearDown() override {
        // The wait hooks point into local variables of a test. Clearing them here also covers a
        // test that an assertion ended early.
        SetTaskWaitHooks(nullptr);
        g_probe = nullptr;
    }
    int Add(uint32_t flags = 0) { return list.Regist(&Record, nullptr, TASK_RUN, flags); }
    Probe probe;
    CTaskList list;
};

}  // namespace

TEST(IdTable, LowestFreeIdAndBounds) {
    CIdTable t;
    for (int i = 1; i <= 256; ++i) ASSERT_EQ(t.Alloc(), i);
    EXPECT_EQ(t.Alloc(), -1);
    // Ids run from 1 to 256, so 0, 257 and -1 are ignored and the table stays full.
    t.Free(0);
    t.Free(257);
    t.Free(-1);
    EXPECT_EQ(t.Alloc(), -1);  // nothing was freed
    t.Free(100);
    t.Free(7);
    // The lowest free id comes first, whatever the order of freeing: 100 was freed before 7, yet 7
    // is given out first.
    EXPECT_EQ(t.Alloc(), 7);
    EXPECT_EQ(t.Alloc(), 100);
    t.Clear();
    EXPECT_EQ(t.Alloc(), 1);
}

TEST_F(TaskListTest, The257thTaskFailsAndIdsAreReused) {
    for (int i = 1; i <= 256; ++i) ASSERT_EQ(Add(), i);
    void* data = std::malloc(8);
    // A failed Regist does not take over the data block, so the caller must still free it.
    EXPECT_EQ(list.Regist(&Record, data, TASK_RUN, 0), -1);
    EXPECT_EQ(list.Count(), 256u);  // unchanged, and the data is still ours
    std::free(data);
    EXPECT_EQ(list.Regist(nullptr, nullptr, TASK_RUN, 0), -1);
    list.Kill(200);
    list.Kill(3);
    EXPECT_EQ(Add(), -1);  // ended tasks keep their ids until a pass removes them
    EXPECT_EQ(list.Run(), 1);
    EXPECT_EQ(Add(), 3);
    EXPECT_EQ(Add(), 200);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Add(), 1);
}

TEST_F(TaskListTest, PassOrderFailuresAndRegistrationInsideAPass) {
    struct Case {
        const char* what;
        std::function<int(CTaskList&, int id, int32_t* state)> act;
        // The ids called in the first and in the second Run, in call order.
        std::vector<int> firstPass, secondPass;
        int firstResult;
    };
    const Case cases[] = {
        {"plain order", nullptr, {1, 2, 3}, {1, 2, 3}, 1},
        {"2 fails: the pass stops, 3 is not called, 2 runs again next frame",
         [](CTaskList&, int id, int32_t*) { return id == 2 ? 0 : 1; }, {1, 2}, {1, 2}, 0},
        {"2 ends itself: not called again",
         [](CTaskList&, int id, int32_t* s) {
             if (id == 2) *s = TASK_END;
             return 1;
         },
         {1, 2, 3}, {1, 3}, 1},
        {"1 registers a task once: it runs in the same pass",
         [](CTaskList& l, int id, int32_t*) {
             // Task 1 runs again in the second pass. Without the check it would register a fifth
             // task there.
             if (id == 1 && !l.Find(4)) l.Regist(&Record, nullptr, TASK_RUN, 0);
             return 1;
         },
         {1, 2, 3, 4}, {1, 2, 3, 4}, 1},
        {"1 kills 3 (later: removed in this pass), 2 kills 1 (earlier: removed in the next)",
         [](CTaskList& l, int id, int32_t*) {
             // In the first pass 1 ends 3 before its turn, then 2 ends 1, which has already run:
             // calls 1, 2. In the second only 2 is left to call.
             if (id == 2) l.Kill(1);
             if (id == 1) l.Kill(3);
             return 1;
         },
         {1, 2}, {2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing also resets the ids, so the three tasks are 1, 2 and 3 in every case.
        list.Clear();
        probe.calls.clear();
        // An empty c.act must become an empty probe.act, for which Record returns 1. Wrapped in
        // the lambda it would pass Record's test and throw when called.
        probe.act = c.act ? [&](int id, int32_t* s) { return c.act(list, id, s); }
                          : std::function<int(int, int32_t*)>();
        Add();
        Add();
        Add();
        EXPECT_EQ(list.Run(), c.firstResult);
        EXPECT_EQ(probe.calls, c.firstPass);
        probe.calls.clear();
        list.Run();
        EXPECT_EQ(probe.calls, c.secondPass);
    }
}

TEST_F(TaskListTest, KillPauseAndResumeOfEndedAndMissingTasks) {
    int a = Add(), b = Add();
    EXPECT_EQ(list.Kill(99), 0);
    EXPECT_EQ(list.Pause(99), 0);
    EXPECT_EQ(list.Pause(a), 1);
    list.Run();
    EXPECT_EQ(probe.calls, std::vector<int>{b});  // paused: skipped, kept with its id
    EXPECT_EQ(list.Find(a)->state, TASK_PAUSE);
    EXPECT_EQ(list.Kill(b), 1);
    EXPECT_EQ(list.Pause(b), 1);  // ended stays ended
    // The 1 only says that the id is still in the list; the state stays TASK_END. Once a pass has
    // removed the task, Kill returns 0.
    EXPECT_EQ(list.Resume(b), 1);
    EXPECT_EQ(list.SetState(b, TASK_RUN), 1);
    EXPECT_EQ(list.Find(b)->state, TASK_END);
    EXPECT_EQ(list.Kill(b), 1);
    list.Run();
    EXPECT_EQ(list.Find(b), nullptr);
    EXPECT_EQ(list.Kill(b), 0);
    EXPECT_EQ(list.Resume(a), 1);
    probe.calls.clear();
    list.Run();
    EXPECT_EQ(probe.calls, std::vector<int>{a});
}

TEST_F(TaskListTest, DataBlocksAreFreedOnRemovalAndClear) {
    // Under the sanitizers a block that is not freed, or freed twice, fails the test.
    list.Regist(&Record, std::calloc(1, 64), TASK_RUN, 0);
    int b = list.Regist(&Record, std::calloc(1, 64), TASK_RUN, 0);
    list.Regist(&Record, nullptr, TASK_RUN, 0);
    // The two data blocks leave by different ways: this one with the pass that removes b, the
    // first one with Clear. The task without data has nothing to free.
    list.Kill(b);
    list.Run();
    EXPECT_EQ(list.Count(), 2u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(TaskListTest, CollectPauseAndResumeForSystemScreens) {
    // One task of each kind: only the ended one and the one flagged TASK_NOPAUSE are left out of
    // the collection.
    int plain = Add(), fade = Add(TASK_NOPAUSE), paused = Add(), ended = Add();
    list.Pause(paused);
    list.Kill(ended);
    TaskCollection collected;
    list.CollectTasks(&collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0].id, plain);
    EXPECT_EQ(collected[1].id, paused);
    PauseTasks(&list, &collected);
    // Registered after the collection was made, this task is not in it and runs while the
    // collected ones are paused.
    int screen = Add();
    list.Run();
    EXPECT_EQ(probe.calls, (std::vector<int>{fade, screen}));  // the fade goes on
    list.Kill(plain);                                           // gone meanwhile
    list.Run();
    // The collection still names plain, which the last pass removed, so resuming must get past an
    // id that is no longer found.
    ResumeTasks(&list, &collected);
    EXPECT_EQ(list.Find(paused)->state, TASK_RUN);  // resumed, though paused before
    // Null lists and collections are accepted; these calls only have to return.
    PauseTasks(nullptr, &collected);
    ResumeTasks(&list, nullptr);
    list.CollectTasks(nullptr);
}

namespace {
struct Loop {
    int frames = 0;
    int endAfter = -1;       // the pump reports the program's end at this frame
    int interruptAt = -1;    // a load sets the frame-interrupt flag at this frame
    BYTE interrupt = 0;
    CTaskList* list = nullptr;
};
Loop* g_loop;
// Stands for one nested frame of the wait. Frames count from 1, so the default -1 never matches.
// The interrupt flag is rewritten each time and is 1 only in its own frame; false reports the end
// of the program.
bool FakePump() {
    Loop& l = *g_loop;
    ++l.frames;
    l.interrupt = l.frames == l.interruptAt ? 1 : 0;
    l.list->Run();
    return l.frames != l.endAfter;
}
}  // namespace

TEST_F(TaskListTest, WaitRunsNestedFramesUntilTheTaskEnds) {
    struct Case {
        const char* what;
        int endAt;        // the task ends itself on its n-th call (0: never)
        bool pausedFirst; // a paused task is waited for too
        int endAfter, interruptAt;
        bool waitMissing;
        int result, frames;
    };
    const Case cases[] = {
        {"ends on its third call", 3, false, -1, -1, false, 1, 3},
        {"paused: waits until the program ends", 0, true, 5, -1, false, 0, 5},
        {"a load interrupts the wait", 0, false, -1, 2, false, 1, 2},
        {"id not in the list: exactly one frame", 0, false, -1, -1, true, 1, 1},
        {"id not in the list while the program ends", 0, false, 1, -1, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.Clear();
        Loop loop;
        loop.endAfter = c.endAfter;
        loop.interruptAt = c.interruptAt;
        loop.list = &list;
        g_loop = &loop;
        TaskWaitHooks hooks{&FakePump, &loop.interrupt};
        SetTaskWaitHooks(&hooks);
        int calls = 0;
        probe.act = [&](int, int32_t* state) {
            // The first call counts as 1, so an endAt of 0 never ends the task.
            if (++calls == c.endAt) *state = TASK_END;
            return 1;
        };
        int id = Add();
        if (c.pausedFirst) list.Pause(id);
        // After Clear the only task has id 1, so 77 is missing. Wait gives 0 only when the pump
        // reports the program's end; a finished, interrupted or missing task gives 1.
        EXPECT_EQ(list.Wait(c.waitMissing ? 77 : id), c.result);
        EXPECT_EQ(loop.frames, c.frames);
    }
}

TEST(TaskListLog, RegistFailureLine) {
    // The log is read back from this directory, so it must exist before the line is written.
    TempDir t;
    LogTaskRegistFailure("execWait");
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), "ＴＣＢレジスト：execWait()\n");
}

TEST(TaskListGlobal, StartsEmpty) {
    EXPECT_EQ(g_TaskList.Count(), 0u);
    // Getting id 1 shows that the global id table starts unused too. Clear then leaves the shared
    // list empty for other tests.
    EXPECT_EQ(g_TaskList.Regist([](int32_t, int32_t*, void*) -> int32_t { return 1; }, nullptr, TASK_RUN, 0), 1);
    g_TaskList.Clear();
}
