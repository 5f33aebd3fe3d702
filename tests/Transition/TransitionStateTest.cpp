// The scene change and the effects as the script sees them: effect times, requests, the
// screen states through the command table, the quake's phases, the scroll, registration
// failures and the screen-mode command. No display: drawing is tested in TransitionDrawTest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/InputManager.h"
#include "Platform/Random.h"
#include "Platform/TestClock.h"
#include "Platform/Win32.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/character.h"
#include "Src/config.h"
#include "Src/resource.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"
#include "Src/transition.h"
#include "Src/winmain.h"
#include "Src/PictureSlotFixture.h"
#include "Src/WindowFixture.h"
#include "Src/objectwindow.h"
#include "Src/sprite.h"
#include "support/TempDir.h"

namespace {

// Shared start for the tests that need no window: a fresh game state, a running script and a clock
// that moves when a test advances it. Commands go through Command(), tasks are ticked with
// g_TaskList.Run(), and the results are read from g_GameState and g_ScriptEngine. The order of
// Advance and Run matters, since a task sees the time that has gone by at its tick.
class Transition : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigDefault();
        // Speed 2 leaves a time as it was given (1001 stays 1001 in the table of effect times), so
        // the milliseconds in these tests can be taken literally.
        g_Config.NormalEffectSpeed = 2;
        g_Config.AutoEffectSpeed = 2;
        ResetGameState(&g_GameState);
        // The script starts out running, so a command that makes it wait shows as a change to 0.
        g_ScriptEngine.runFlag = 1;
    }
    // The task list is global: a fade or quake left in it would go on ticking in the next test.
    void TearDown() override { g_TaskList.Clear(); }

    // Runs the command's row of the game's command table with these arguments.
    static int32_t Command(int id, std::initializer_list<int32_t> args = {}) {
        // The arguments fill g_ScriptArgs from slot 0 and i ends as their count, which the handler
        // receives. Slots beyond that keep what an earlier command left there. Handlers may also
        // write to the slots: the screen-mode test reads its answer from slot 0.
        int i = 0;
        for (int32_t a : args) g_ScriptArgs[i++] = a;
        // The table ends at the row whose handler is null. An id without a row fails the test here
        // and gives 0, which some commands also return, so look for the failure message first.
        for (const SyscallEntry* e = g_SyscallTable; e->handler; ++e)
            if (e->id == id) return e->handler(nullptr, id, i, &g_ScriptEngine);
        ADD_FAILURE() << "no row for command " << id;
        return 0;
    }

    // Every task has ended (an ended task leaves the list on the next pass).
    static bool AllEnded() {
        // Ids run from 1 to SLOTS. An id that Find does not know counts as ended, and so does a
        // record still in the list with state TASK_END, so no extra pass is needed before asking.
        for (int id = 1; id <= CIdTable::SLOTS; ++id)
            if (const TaskRecord* t = g_TaskList.Find(id); t && t->state != TASK_END) return false;
        return true;
    }

    // FailedRegistrationsAreLoggedAndNothingStaysFrozen reads ERRORLOG.TXT back from here.
    TempDir dir;
    plat::TestClock clock;
};

// Speeds 1 to 4 multiply the time by a half, 1, 1.5 and 2, rounding down: 1001 gives 500, 1001,
// 1501 and 2002. Speed 0 and values outside the range, here 5 and -1, give time 0. The two halves
// of the loop swap the speeds, so reading the setting of the wrong mode would show up in every row
// but the one for speed 2.
TEST_F(Transition, EffectTimesFollowTheSpeedOfTheModeInForce) {
    struct Case { int speed; uint32_t scaled; };
    const Case cases[] = {{0, 0}, {1, 500}, {2, 1001}, {3, 1501}, {4, 2002}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        g_GameState.autoMode = 0;
        g_Config.NormalEffectSpeed = c.speed;
        g_Config.AutoEffectSpeed = 2;
        EXPECT_EQ(ScaleEffectTime(1001), c.scaled);
        g_GameState.autoMode = 1;  // the other speed now
        g_Config.NormalEffectSpeed = 2;
        g_Config.AutoEffectSpeed = c.speed;
        EXPECT_EQ(ScaleEffectTime(1001), c.scaled);
    }
    // Skip mode overrides both speeds: the time is 0 although auto mode is still on from the loop.
    // autoSpeed is -1 at this point, so this line alone does not tell the two causes apart.
    g_GameState.skipMode = 1;
    EXPECT_EQ(ScaleEffectTime(1001), 0u);
    // Large times stay unsigned: half of 0xFFFFFFFF, not of -1.
    g_GameState.skipMode = 0;
    g_GameState.autoMode = 0;
    g_Config.NormalEffectSpeed = 1;
    EXPECT_EQ(ScaleEffectTime(0xFFFFFFFFu), 0x7FFFFFFFu);
    g_Config.NormalEffectSpeed = 3;  // 1.5 times, wrapped to 32 bits like every time
    // 0xFFFFFFFF and its half 0x7FFFFFFF add up to 0x17FFFFFFE, of which the low 32 bits,
    // 0x7FFFFFFE, remain.
    EXPECT_EQ(ScaleEffectTime(0xFFFFFFFFu), 0x7FFFFFFEu);
}

// The share is full * t / total, rounded down: 255 * 500 / 1000 gives 127 and 100 * 333 / 1000
// gives 33. Past the total, or with a total of 0, the whole comes back, so there is no division by
// zero. A negative whole comes back entire even at t = 0; the scroll by a negative distance below
// shows the same jump.
TEST_F(Transition, ProgressIsTheUnsignedShareClampedToTheWhole) {
    struct Case { int32_t full; uint32_t t, total; int32_t expected; };
    const Case cases[] = {
        {255, 500, 1000, 127}, {255, 0, 1000, 0},    {255, 1000, 1000, 255}, {255, 5000, 1000, 255},
        {255, 7, 0, 255},      {100, 333, 1000, 33}, {-100, 0, 1000, -100},  {-100, 500, 1000, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.full << " " << c.t << "/" << c.total);
        EXPECT_EQ(ScaleByProgress(c.full, c.t, c.total), c.expected);
    }
}

// Auto mode chooses which speed counts: a normal speed of 0 does not skip while auto mode is on
// with speed 2, and an auto speed of 0 does not skip while auto mode is off. The last row and the
// fifth one pin these two down.
TEST_F(Transition, EffectsAreSkippedByAClickSkipModeOrSpeedZero) {
    CInputManager input(nullptr);
    g_InputManager = &input;
    struct Case { bool click; int skip, autoMode, normal, autoSpeed; int expected; };
    const Case cases[] = {
        {false, 0, 0, 2, 2, 0}, {true, 0, 0, 2, 2, 1}, {false, 1, 0, 2, 2, 1},
        {false, 0, 0, 0, 2, 1}, {false, 0, 1, 0, 2, 0}, {false, 0, 1, 2, 0, 1},
        {false, 0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Clearing first keeps the click of the second row from deciding the rows after it.
        input.Clear();
        if (c.click) input.LButtonDown();
        g_GameState.skipMode = c.skip;
        g_GameState.autoMode = c.autoMode;
        g_Config.NormalEffectSpeed = c.normal;
        g_Config.AutoEffectSpeed = c.autoSpeed;
        EXPECT_EQ(IsEffectSkipped(), c.expected);
    }
    // The manager is a local of this test, so the global pointer must not outlive it.
    g_InputManager = nullptr;
}

// A request answers 1 whether or not it was taken, so a script cannot tell from the result. What
// counts is pendingEffect, which holds the kind of effect followed by its parameters.
TEST_F(Transition, OnlyTheFirstRequestOfACapturedScreenCounts) {
    for (int state : {SCREEN_IDLE, SCREEN_EFFECT, SCREEN_SYNC}) {
        g_GameState.screenState = state;
        EXPECT_EQ(Command(SYS_efxFadeRequest, {1, 500}), 1);
        EXPECT_EQ(g_GameState.pendingEffect[0], EFFECT_NONE) << state;
    }
    // With the screen captured the quake is stored as kind, mode 2, amplitude 16 and time 900. The
    // fade and the flash after it must leave all four words as they are.
    g_GameState.screenState = SCREEN_CAPTURED;
    EXPECT_EQ(Command(SYS_efxQuakeRequest, {2, 16, 900}), 1);
    EXPECT_EQ(Command(SYS_efxFadeRequest, {1, 500}), 1);
    EXPECT_EQ(Command(SYS_efxFlashRequest, {0, 3, 66}), 1);
    const int32_t quake[4] = {EFFECT_QUAKE, 2, 16, 900};
    EXPECT_EQ(0, std::memcmp(g_GameState.pendingEffect, quake, sizeof quake));
}

TEST_F(Transition, TheTransitionTimeMustComeBetweenPrepareAndRun) {
    EXPECT_EQ(Command(SYS_SetTransitionTime, {2000}), 1);
    EXPECT_EQ(g_GameState.transitionTime, 2000);
    ASSERT_NE(PrepareScreen(), -1);
    EXPECT_EQ(g_GameState.transitionTime, 750);  // the earlier time does not reach it
    EXPECT_EQ(Command(SYS_SetTransitionTime, {1200}), 1);
    EXPECT_EQ(g_GameState.transitionTime, 1200);
    // A negative time selects the default of 750, the same value PrepareScreen sets.
    EXPECT_EQ(Command(SYS_SetTransitionTime, {-1}), 1);
    EXPECT_EQ(g_GameState.transitionTime, 750);

    // While a change is prepared or runs, PrepareScreen refuses but still resets the time.
    for (int state : {SCREEN_CAPTURED, SCREEN_EFFECT, SCREEN_SYNC}) {
        g_GameState.screenState = state;
        g_GameState.transitionTime = 3000;
        // The task count shows that the refusal registers nothing: a second capture task would
        // interfere with the change already under way.
        const size_t tasks = g_TaskList.Count();
        EXPECT_EQ(Command(SYS_PrepareScreen), 0);
        EXPECT_EQ(g_GameState.transitionTime, 750);
        EXPECT_EQ(g_TaskList.Count(), tasks);
    }
}

// 0x40, 0x43, 0x41 and 0x42 frame by frame: the script waits for the capture, runs on while
// the picture stands, then waits for the cross fade's end.
TEST_F(Transition, ASceneChangeThroughTheCommandTable) {
    // The command only registers the capture and stops the script. The state stays idle until the
    // task pass below, so the layers can still be drawn for the picture.
    ASSERT_EQ(Command(SYS_PrepareScreen), 1);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_GameState.screenChanging, 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_CAPTURED);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_TRUE(AllEnded());

    EXPECT_EQ(Command(SYS_SetTransitionTime, {400}), 1);
    ASSERT_EQ(Command(SYS_RegistEffectRun), 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_EFFECT);
    // Without a request of its own the change becomes a cross fade, and it takes the time set just
    // above: 400 and not the default 750.
    const int32_t cross[3] = {EFFECT_FADE, FADE_CROSS, 400};
    EXPECT_EQ(0, std::memcmp(g_GameState.pendingEffect, cross, sizeof cross));
    EXPECT_EQ(Command(SYS_RegistEffectRun), 0);  // not captured any more

    // The sync replaces SCREEN_EFFECT by SCREEN_SYNC while the fade is still running, and stops
    // the script until the fade is over.
    ASSERT_EQ(Command(SYS_SyncDrawScreen, {7}), 1);
    EXPECT_EQ(g_GameState.syncDrawParam, 7);
    EXPECT_EQ(g_GameState.screenState, SCREEN_SYNC);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    ASSERT_EQ(g_TaskList.Run(), 1);  // the fade's first tick starts its stopwatch
    // 399 of 400 ms must not end the fade, and the one millisecond after it must. The pass before
    // this is needed: the time is counted from the fade's first tick and not from its
    // registration.
    clock.Advance(399);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_SYNC);
    EXPECT_EQ(g_GameState.screenChanging, 1);
    clock.Advance(1);
    ASSERT_EQ(g_TaskList.Run(), 1);  // the fade ends, and the wait after it in the same pass
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    EXPECT_EQ(g_GameState.pendingEffect[0], EFFECT_NONE);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_TRUE(AllEnded());
}

// The first round has time 0 and no input manager, the second 5000 ms and a button pressed. Both
// must end in a single pass with the clock standing still, and still leave the result of the whole
// fade.
TEST_F(Transition, AFadeOfTimeZeroOrAClickEndsOnItsFirstTick) {
    CInputManager input(nullptr);
    for (bool click : {false, true}) {
        SCOPED_TRACE(click);
        g_InputManager = click ? &input : nullptr;
        input.LButtonDown();
        g_GameState.screenState = SCREEN_CAPTURED;
        efxFadeRequest(FADE_OUT_BLACK, click ? 5000 : 0);
        ASSERT_NE(ScreenEffectRun(), -1);
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
        EXPECT_EQ(g_GameState.screenFillMode, 1);  // faded out to black
        EXPECT_TRUE(AllEnded());
    }
    g_InputManager = nullptr;
}

// The state is idle here, as it is when a short effect ends before the script gets to its sync.
// The parameter is stored all the same and the script keeps running. The handler answers 0 where
// SyncDrawScreen itself returns -1.
TEST_F(Transition, SyncAfterTheEffectHasEndedResumesAtOnce) {
    g_GameState.screenChanging = 1;
    g_ScriptEngine.runFlag = 1;
    EXPECT_EQ(Command(SYS_SyncDrawScreen, {3}), 0);  // -1: nothing to wait for
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_GameState.syncDrawParam, 3);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_TRUE(AllEnded());
}

// A task that does nothing, used to fill the list.
int32_t Idle(int32_t, int32_t*, void*) { return 1; }

TEST_F(Transition, FailedRegistrationsAreLoggedAndNothingStaysFrozen) {
    // Registers tasks until the list refuses one, so every registration after this fails. The list
    // is never run here, and the slots therefore stay taken.
    while (g_TaskList.Regist(Idle, nullptr, TASK_RUN, 0) != -1) {
    }
    // No capture task will come to release the script, so the call itself must undo the freeze.
    EXPECT_EQ(PrepareScreen(), -1);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);

    g_GameState.screenState = SCREEN_CAPTURED;
    g_GameState.screenChanging = 1;
    efxFlashRequest(0, 2, 66);
    // The screen was captured, a state in which the layers are not drawn. Left like that, with no
    // effect task to end it, the picture would stand for good.
    EXPECT_EQ(ScreenEffectRun(), -1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);  // drawing resumes
    EXPECT_EQ(g_GameState.pendingEffect[0], EFFECT_NONE);

    // An effect is marked as running, so the sync would have to wait. With no task to do the
    // waiting, it must let the script go at once.
    g_GameState.screenState = SCREEN_EFFECT;
    EXPECT_EQ(SyncDrawScreen(1), -1);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);

    EXPECT_EQ(Command(SYS_efxScroll, {0, 100, 1000}), -1);  // counts as done
    EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);

    // The whole log is compared: one line for each of the four failures, in the order of the
    // calls. An additional line, for instance from the flash request, would fail the test too. The
    // second line names RegistEffectRun although the call was ScreenEffectRun.
    EXPECT_EQ(dir.Read("ERRORLOG.TXT"),
              "ＴＣＢレジスト：PrepareScreen()\n"
              "ＴＣＢレジスト：RegistEffectRun()\n"
              "ＴＣＢレジスト：SyncDrawScreen()\n"
              "ＴＣＢレジスト：efxScroll()\n");
}

// Mode 2 may start in any of its four directions but after its first step only ever goes to
// one of the first three, never twice the same; modes 0 and 1 swing back and forth.
TEST_F(Transition, QuakePhases) {
    // A fixed seed gives the same phases on each run of the test, so a failure can be repeated.
    // The override is taken back at the end, so that it does not reach later tests.
    plat::SetRandomSeedOverride(1234);
    srand(0);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        for (int run = 0; run < 40; ++run) {
            g_GameState.screenState = SCREEN_CAPTURED;
            efxQuakeRequest(mode, 8, 100000);
            ASSERT_NE(ScreenEffectRun(), -1);
            // The clock moves a full step before the first pass, so that this pass already makes a
            // step. The run then takes 21 steps of 75 ms, 1575 ms in all, far short of the 100000
            // ms after which a quake would end.
            clock.Advance(QUAKE_STEP_MS);
            ASSERT_EQ(g_TaskList.Run(), 1);  // the first step
            int previous = g_QuakePhase;
            for (int step = 0; step < 20; ++step) {
                clock.Advance(QUAKE_STEP_MS - 1);
                ASSERT_EQ(g_TaskList.Run(), 1);
                ASSERT_EQ(g_QuakePhase, previous);  // no step before 75 ms
                clock.Advance(1);
                ASSERT_EQ(g_TaskList.Run(), 1);
                if (mode == 2) {
                    // The limit is checked only from the second step on; the phase after the first
                    // one is taken as it comes.
                    EXPECT_LT(g_QuakePhase, 3);
                    EXPECT_NE(g_QuakePhase, previous);
                } else {
                    // Phases 0 and 1 take turns.
                    EXPECT_EQ(g_QuakePhase, 1 - previous);
                }
                previous = g_QuakePhase;
            }
            // The quake is still running at this point and is dropped here, otherwise it would go
            // on stepping g_QuakePhase beside the next one.
            g_TaskList.Clear();
        }
    }
    plat::ClearRandomSeedOverride();
}

// A negative count shows the colour once and ends, the lowest one too: it must not wrap round
// to a flash without end that keeps a waiting script waiting.
TEST_F(Transition, AFlashEndsForEveryCount) {
    for (int32_t count : {INT32_MIN, -1, 0, 2}) {
        SCOPED_TRACE(count);
        g_GameState.screenState = SCREEN_CAPTURED;
        efxFlashRequest(0, count, 0);  // a period of 0: the colour flips at every tick
        ASSERT_NE(ScreenEffectRun(), -1);
        int ticks = 0;
        while (g_GameState.screenState != SCREEN_IDLE && ticks < 10) {
            ASSERT_EQ(g_TaskList.Run(), 1);
            ++ticks;
        }
        EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
        EXPECT_EQ(ticks, count <= 0 ? 1 : 2 * count);
        EXPECT_TRUE(AllEnded());
    }
}

TEST_F(Transition, AQuakeEndsAfterItsTimeAndClearsTheWholeRequest) {
    g_GameState.screenState = SCREEN_CAPTURED;
    efxQuakeRequest(0, 8, 300);
    ASSERT_NE(ScreenEffectRun(), -1);
    ASSERT_EQ(g_TaskList.Run(), 1);
    // 299 ms is not a multiple of the 75 ms step, and the pass at 300 comes 1 ms later: the end
    // depends on the time gone by.
    clock.Advance(299);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_EFFECT);
    clock.Advance(1);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    // All four words are compared, so mode, amplitude and time must be gone as well as the kind of
    // effect.
    const int32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(g_GameState.pendingEffect, none, sizeof none));
}

// Adds the picture slots and characters that a scroll moves. Place() puts them at known positions,
// and ExpectAt() checks that every one of them has moved from there by the same offset.
class Scroll : public Transition {
protected:
    void SetUp() override {
        Transition::SetUp();
        ASSERT_EQ(CreateSubGrps(), 1);
        ASSERT_EQ(CreateCharacters(), 1);
        Place();
    }
    static void Place() {
        // Positions differ from slot to slot, so a scroll that mixed up two slots would be
        // noticed. Slot 1 stands at (10, 20), character 8 at (108, 192).
        for (int i = 0; i < SUBGRP_COUNT; ++i) g_SubGrps[i]->SetPos(10 * i, 20 * i);
        for (int i = 0; i < CHARACTER_COUNT; ++i) g_Characters[i]->SetPos(100 + i, 200 - i);
    }
    void TearDown() override {
        // The base class goes first because it clears the task list: a scroll still registered
        // works on the objects destroyed next.
        Transition::TearDown();
        DestroyCharacters();
        DestroySubGrps();
    }
    static void ExpectAt(int dx, int dy) {
        for (int i = 0; i < SUBGRP_COUNT; ++i) {
            EXPECT_EQ(g_SubGrps[i]->x, 10 * i + dx);
            EXPECT_EQ(g_SubGrps[i]->y, 20 * i + dy);
        }
        for (int i = 0; i < CHARACTER_COUNT; ++i) {
            EXPECT_EQ(g_Characters[i]->x, 100 + i + dx);
            EXPECT_EQ(g_Characters[i]->y, 200 - i + dy);
        }
    }
};

// Direction 0 moves up, 1 down, 2 left and 3 right. The targets are stored at the call, before any
// tick: for direction 0 and distance 100, slot 1 at y = 20 gets the target -80.
TEST_F(Scroll, EveryDirectionMovesAllSlotsOverItsTime) {
    struct Case { int direction, dx, dy; };
    const Case cases[] = {{0, 0, -1}, {1, 0, 1}, {2, -1, 0}, {3, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Place();
        ASSERT_EQ(Command(SYS_efxScroll, {c.direction, 100, 1000}), 1);
        EXPECT_EQ(g_GameState.scrollState, SCROLL_RUNNING);
        EXPECT_EQ(g_ScriptEngine.runFlag, 1);  // the script does not wait
        EXPECT_EQ(g_GameState.scrollBase[1].x, 10 + 100 * c.dx);
        EXPECT_EQ(g_GameState.scrollBase[1].y, 20 + 100 * c.dy);
        // The characters follow the picture slots in scrollBase, so character 8 is at SUBGRP_COUNT
        // + 8. It starts at 100 + 8 = 108 and 200 - 8 = 192.
        EXPECT_EQ(g_GameState.scrollBase[SUBGRP_COUNT + 8].x, 108 + 100 * c.dx);
        EXPECT_EQ(g_GameState.scrollBase[SUBGRP_COUNT + 8].y, 192 + 100 * c.dy);
        // This pass starts the scroll's time and moves nothing yet. At 250 of 1000 ms a quarter of
        // the distance is done, 25 of 100.
        ASSERT_EQ(g_TaskList.Run(), 1);
        ExpectAt(0, 0);
        clock.Advance(250);
        ASSERT_EQ(g_TaskList.Run(), 1);
        ExpectAt(25 * c.dx, 25 * c.dy);
        clock.Advance(750);
        ASSERT_EQ(g_TaskList.Run(), 1);
        ExpectAt(100 * c.dx, 100 * c.dy);
        EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);
        EXPECT_TRUE(AllEnded());
    }
}

TEST_F(Scroll, EndNowJumpsToTheEndAndClicksDoNot) {
    CInputManager input(nullptr);
    g_InputManager = &input;
    g_GameState.skipMode = 1;
    ASSERT_NE(efxScroll(3, 60, 1000), -1);
    input.LButtonDown();
    ASSERT_EQ(g_TaskList.Run(), 1);
    clock.Advance(500);
    ASSERT_EQ(g_TaskList.Run(), 1);
    ExpectAt(30, 0);  // neither the click nor skip mode shortens it
    // The command only changes the state. The jump from 30 to 60 comes with the next task pass,
    // which also sets the state back to idle.
    EXPECT_EQ(Command(SYS_efxScrollEnd), 1);
    EXPECT_EQ(g_GameState.scrollState, SCROLL_END_NOW);
    ASSERT_EQ(g_TaskList.Run(), 1);
    ExpectAt(60, 0);
    EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);
    EXPECT_EQ(efxScrollEnd(), 1);  // idle stays idle
    EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);
    g_InputManager = nullptr;
}

// Direction 1 adds the distance to y, so -40 moves up. As in the progress table, a negative whole
// is not divided over the time: the first tick, at time 0, is already at the target.
TEST_F(Scroll, ANegativeDistanceMovesWhollyFromTheFirstTick) {
    ASSERT_NE(efxScroll(1, -40, 1000), -1);
    ASSERT_EQ(g_TaskList.Run(), 1);
    ExpectAt(0, -40);
    EXPECT_EQ(g_GameState.scrollBase[0].y, -40);
}

// Distances beyond any screen lead the slots, and the targets a save keeps, to the edge of
// the screen-position range, on both sides.
TEST_F(Scroll, ExtremeDistancesStopAtTheEdgeOfThePositionRange) {
    struct Case { int direction; int32_t distance; int expectY; };
    const Case cases[] = {
        {0, INT32_MIN, SCREEN_POS_LIMIT},   // up by -INT32_MIN: down by 2^31
        {0, INT32_MAX, -SCREEN_POS_LIMIT},  // up, from a slot far above already
        {1, INT32_MAX, SCREEN_POS_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Place();
        g_SubGrps[1]->SetPos(10, -30000);
        ASSERT_NE(efxScroll(c.direction, c.distance, 0), -1);
        EXPECT_EQ(g_GameState.scrollBase[1].y, c.expectY);
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_SubGrps[1]->y, c.expectY);
        EXPECT_EQ(g_Characters[8]->y, c.expectY);
        EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);
    }
}

TEST_F(Scroll, AnUnknownDirectionMovesNothingAndStoresNoTargets) {
    // A marker from an earlier scroll, as it were. It must survive, and slot 2 must not jump to
    // (77, 88) when the time is up. The scroll still runs its 100 ms and ends as idle.
    g_GameState.scrollBase[2] = {77, 88};
    ASSERT_NE(efxScroll(9, 50, 100), -1);
    ASSERT_EQ(g_TaskList.Run(), 1);
    clock.Advance(100);
    ASSERT_EQ(g_TaskList.Run(), 1);
    ExpectAt(0, 0);
    EXPECT_EQ(g_GameState.scrollBase[2].x, 77);
    EXPECT_EQ(g_GameState.scrollState, SCROLL_IDLE);
}

int g_screenModeCommands = 0;
// Counts the screen-mode commands that reach the window and changes no mode itself, so ScreenMode
// keeps the value each case gave it. The count is global because a window procedure has no access
// to the test's locals.
LRESULT CALLBACK CountScreenModeCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == ID_SCREENMODE) ++g_screenModeCommands;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Transition, ScreenModeCommandSwitchesOnlyWhenTheModeDiffers) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountScreenModeCommands;
    wc.lpszClassName = "TransitionScreenMode";
    RegisterClassExA(&wc);
    g_hWnd = CreateWindowExA(0, wc.lpszClassName, "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_hWnd, nullptr);
    struct Case { int fullScreen, value, sent, arg0; };
    // Value -1 only asks: nothing is sent and slot 0 receives the current mode. Values 0 and 1
    // send the command once if the mode differs, and stay in slot 0. Value 2 sends nothing and
    // stays there unchanged.
    const Case cases[] = {
        {0, -1, 0, 0}, {1, -1, 0, 1}, {0, 0, 0, 0}, {1, 0, 1, 0},
        {0, 1, 1, 1},  {1, 1, 0, 1},  {0, 2, 0, 2}, {1, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fullScreen << " " << c.value);
        g_SysConfig.ScreenMode = c.fullScreen;
        g_screenModeCommands = 0;
        EXPECT_EQ(Command(SYS_ScreenModeCommand, {c.value}), 1);
        // No message loop runs in this test, so the command must have reached the window procedure
        // before the handler returned.
        EXPECT_EQ(g_screenModeCommands, c.sent);
        EXPECT_EQ(g_ScriptArgs[0], c.arg0);
    }
    DestroyWindow(g_hWnd);
    g_hWnd = nullptr;
}

// While a change is prepared the skip and auto buttons keep their normal look (not in skip
// or auto mode, which have looks of their own); they go free when it is over, also when the
// effect had ended before the sync.
TEST(TransitionButtons, SkipAndAutoButtonsRestInTheirNormalLookDuringAChange) {
    windowfixture::FakeLayer layer;
    windowfixture::Game game;
    plat::TestClock clock;
    ConfigDefault();
    g_Config.NormalEffectSpeed = 2;
    windowfixture::WriteMessageWindow(game);
    ASSERT_EQ(LoadObjectWindow(nullptr, WINDOW_MESSAGE), WINDOW_MESSAGE);
    GetObjectWindow(WINDOW_MESSAGE)->Show(&layer, 1);
    // Packs the look and the forced flag into one number: 1 is the normal look held in place, 0
    // the normal look set free, 10 the hover look left alone. A missing button gives -1, which no
    // case expects.
    auto state = [](int id) {
        CButtonSprite* b = GetWindowButton(WINDOW_MESSAGE, id, 0);
        return b ? b->GetState() * 10 + b->IsForced() : -1;
    };
    // Starts each case from a look other than the normal one; otherwise it could not be seen
    // whether the change has touched the buttons.
    auto hover = [] {
        for (int id : {1100, 1101}) GetWindowButton(WINDOW_MESSAGE, id, 0)->SetState(0, BUTTON_HOVER);
    };
    struct Case { int skip, autoMode; uint32_t fadeTime; int during, after; };
    const Case cases[] = {
        {0, 0, 500, 1, 0},    // held, freed by the wait for the end
        {0, 0, 0, 1, 0},      // the fade ends before the sync: freed by the sync itself
        {1, 0, 500, 10, 10},  // skip mode: left alone
        {0, 1, 500, 10, 10},  // auto mode: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ResetGameState(&g_GameState);
        hover();
        g_GameState.skipMode = c.skip;
        g_GameState.autoMode = c.autoMode;
        ASSERT_NE(PrepareScreen(), -1);
        EXPECT_EQ(state(1100), c.during);
        EXPECT_EQ(state(1101), c.during);
        // The first pass makes the capture, the one below is the fade's first tick. With fade time
        // 0 the effect is over after that tick, and SyncDrawScreen finds nothing left to wait for.
        ASSERT_EQ(g_TaskList.Run(), 1);
        efxFadeRequest(FADE_CROSS, int(c.fadeTime));
        ASSERT_NE(ScreenEffectRun(), -1);
        ASSERT_EQ(g_TaskList.Run(), 1);
        SyncDrawScreen(0);
        clock.Advance(c.fadeTime);
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_GameState.screenChanging, 0);
        EXPECT_EQ(state(1100), c.after);
        EXPECT_EQ(state(1101), c.after);
        g_TaskList.Clear();
    }
}

// A compiled script's scene change, one script step and one task pass per frame: the script
// goes on while the picture stands and waits from the sync to the end of the fade.
TEST(TransitionScript, TheScriptWaitsForTheCaptureAndForTheEndOfTheEffect) {
    plat::TestClock clock;
    picturefixture::Scene scene;
    ConfigDefault();
    g_Config.NormalEffectSpeed = 2;
    ResetGameState(&g_GameState);
    scene.Image("a.bmp", 8, 8);
    ASSERT_TRUE(scene.OpenScript(R"(
.label main
    sys PrepareScreen
    mov v100, 1
    sys SubGrpLoad 0, "a.bmp", 0
    sys SetTransitionTime 600
    sys RegistEffectRun
    mov v101, 1
    sys SyncDrawScreen 0
    mov v102, 1
)"));
    // The script steps before the tasks run, so whatever a task releases takes effect in the
    // script one frame later.
    auto frame = [] {
        g_ScriptEngine.Step();
        ASSERT_EQ(g_TaskList.Run(), 1);
    };
    frame();
    EXPECT_EQ(g_GameState.screenState, SCREEN_CAPTURED);
    EXPECT_EQ(g_ScriptVars[100], 0);  // the script waited for the capture
    // The limit of 10 frames lets the test fail at the next check instead of hanging if the script
    // never gets to RegistEffectRun.
    for (int i = 0; i < 10 && g_GameState.screenState == SCREEN_CAPTURED; ++i) frame();
    ASSERT_EQ(g_GameState.screenState, SCREEN_EFFECT);
    EXPECT_EQ(g_ScriptVars[100], 1);
    EXPECT_EQ(g_SubGrps[0]->loaded, 1);
    // Word 2 of a fade request is its time, here the 600 set by the script after the capture.
    EXPECT_EQ(g_GameState.pendingEffect[2], 600);
    // Six frames, at 0, 100 and so on to 500 ms, must all leave the change unfinished. The clock
    // stands at 600 after the loop, and the frame that follows it ends the fade.
    for (int elapsed = 0; elapsed < 600; elapsed += 100) {
        frame();
        EXPECT_NE(g_GameState.screenState, SCREEN_IDLE) << elapsed;
        EXPECT_EQ(g_ScriptVars[102], 0) << elapsed;
        clock.Advance(100);
    }
    EXPECT_EQ(g_GameState.screenState, SCREEN_SYNC);
    EXPECT_EQ(g_ScriptVars[101], 1);
    frame();  // the fade ends, and the wait for it
    EXPECT_EQ(g_GameState.screenState, SCREEN_IDLE);
    EXPECT_EQ(g_GameState.screenChanging, 0);
    // The release came in the task pass of the frame before, after that frame's script step. The
    // script needs this further frame to get past the sync.
    frame();
    EXPECT_EQ(g_ScriptVars[102], 1);
}

// The capture waits until the blinking eyes have come to rest, unless the screen is a plain
// colour (a fade out left it so), where nobody can be seen.
TEST(TransitionScript, TheCaptureWaitsForTheEyesToRest) {
    // With fill 0 the first pass must leave the screen idle because the blink is still playing;
    // with fill 1 the same pass captures although the blink plays.
    for (int fill : {0, 1}) {
        SCOPED_TRACE(fill);
        plat::TestClock clock;
        picturefixture::Scene scene;
        windowfixture::FakeLayer layer2;
        g_Layer2 = &layer2;
        ASSERT_EQ(CreateCharacters(), 1);
        CddRecord cdd{};
        std::strcpy(cdd.header.name, "Hero");
        std::strcpy(cdd.header.body, "body.bmp");
        std::strcpy(cdd.header.eyes, "eyes.bmp");
        cdd.header.restFlag = 1;
        // Four eye frames of 4 by 4 pixels side by side, which together make up the 16 by 4
        // picture written below.
        for (int i = 0; i < 4; ++i) cdd.eyeFrames.push_back(AnimFrame{RECT{i * 4, 0, i * 4 + 4, 4}, 100});
        std::vector<uint8_t> bytes;
        BuildCddImage(cdd, bytes);
        scene.Write("hero\\hero.cdd", bytes);
        scene.Image("hero\\body.bmp", 40, 60);
        scene.Image("hero\\eyes.bmp", 16, 4);
        ASSERT_EQ(CharacterLoad(0, "hero"), 1);
        ASSERT_EQ(IsAnyBlinkPlaying(), 1);

        ResetGameState(&g_GameState);
        g_GameState.screenFillMode = fill;
        ASSERT_NE(PrepareScreen(), -1);
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_GameState.screenState, fill ? SCREEN_CAPTURED : SCREEN_IDLE);
        // The frame's layer update plays the blink to its end.
        CDirtyRectList dirty;
        // Stands in for the layer's update, since no display draws here. Without it the blink
        // would go on playing and the capture with fill 0 would not come.
        g_Characters[0]->GetEyes()->Update(&dirty, nullptr, nullptr);
        EXPECT_EQ(IsAnyBlinkPlaying(), 0);
        ASSERT_EQ(g_TaskList.Run(), 1);
        EXPECT_EQ(g_GameState.screenState, SCREEN_CAPTURED);
        DestroyCharacters();
        // layer2 is a local of this loop pass, so the global must not keep pointing at it.
        g_Layer2 = nullptr;
    }
}

TEST_F(Transition, TheNoOperationsAnswerOne) {
    for (int id : {SYS_Nop04, SYS_Nop0C, SYS_Nop53}) EXPECT_EQ(Command(id), 1) << id;
}

}  // namespace
