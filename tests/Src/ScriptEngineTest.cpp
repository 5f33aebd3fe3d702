// The script engine over an assembled scenario in ./Data/SCR.ARC: one command per step,
// commands by the table, the run flag, the step guard and the failures of Open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Timing.h"
#include "Platform/TestClock.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "support/TempDir.h"
#include "Src/ScriptEngine.h"
#include "Src/tasklist.h"
#include "Src/winmain.h"

namespace {

// What one call of RecordCommand saw, kept so that a test can check the order and the arguments
// after the step.
struct Handed {
    int id;
    int argCount;
    int32_t arg0;
};
std::vector<Handed> g_handed;
// The answer RecordCommand gives; a test sets it to 0 to play a failing command, and SetUp puts it
// back to 1.
int32_t g_result = 1;

// The handler gets only a count as a parameter; the values themselves are read from the global
// g_ScriptArgs. They are copied at once because later commands bring their own.
int32_t RecordCommand(ScriptVm*, int32_t id, int32_t argCount, CScriptEngine*) {
    g_handed.push_back({id, argCount, g_ScriptArgs[0]});
    return g_result;
}

// Test commands on ids that the game's table leaves free of handlers in these tests.
constexpr int kRecord = 0x101;
// A second id on the same handler, so that a test can tell that the id is passed through.
constexpr int kRecord2 = 0x102;
constexpr int kNested = 0x103;
constexpr int kClose = 0x104;

// Starts at -1, which differs from the expected 0, so a handler that never ran is noticed.
int g_nestedResult = -1;
int32_t NestedStep(ScriptVm*, int32_t, int32_t, CScriptEngine* engine) {
    g_nestedResult = engine->Step();  // refused: the step is running
    return 1;
}
// Closes the engine while its own Step is still on the call stack.
int32_t CloseFromCommand(ScriptVm*, int32_t, int32_t, CScriptEngine* engine) {
    engine->Close();
    return 1;
}

// A command that waits: its task counts frames down and lets the script go on at 0.
constexpr int kWait = 0x105;
// Runs once per pass of the task list and counts down before it tests, so a count of 3 goes 2, 1,
// 0 and ends on the third pass. A count of 0 or less ends on the first pass. It gets no engine
// pointer and therefore sets the flag on the global engine.
int32_t WaitTask(int32_t, int32_t* state, void* data) {
    int* frames = static_cast<int*>(data);
    if (--*frames <= 0) {
        g_ScriptEngine.runFlag = 1;
        *state = TASK_END;
    }
    return 1;
}
int32_t WaitCommand(ScriptVm*, int32_t, int32_t, CScriptEngine* engine) {
    int* frames = static_cast<int*>(malloc(sizeof(int)));
    *frames = g_ScriptArgs[0];
    // A failed registration leaves the counter with this function, which has to free it. After a
    // success the task uses it in later frames, so it must stay allocated.
    if (g_TaskList.Regist(WaitTask, frames, TASK_RUN, 0) < 0) {
        free(frames);
        return 0;
    }
    // The flag is cleared only once the task exists; otherwise a failed registration would hold
    // the script with nothing to release it.
    engine->runFlag = 0;
    return 1;
}

// No length is passed along with the table, so the SYS_TABLE_END entry marks its end and has to
// stay last.
const SyscallEntry kTestTable[] = {
    {kWait, WaitCommand},
    {kRecord, RecordCommand},
    {kRecord2, RecordCommand},
    {kNested, NestedStep},
    {kClose, CloseFromCommand},
    {SYS_TABLE_END, nullptr},
};

// Gives each test its own temporary folder, while the engine, the recorded calls and the result
// are globals shared by all tests. SetUp resets the records, and TearDown closes the engine before
// the folder member is destroyed.
class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "Data");
        g_handed.clear();
        g_result = 1;
    }
    void TearDown() override { g_ScriptEngine.Close(); }

    // Assembles each source, packs the images under the given names and replaces ./Data/SCR.ARC.
    // It returns void because the ASSERT macros can only be used in such functions.
    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& scripts) {
        std::vector<ArcSource> files;
        for (const auto& [name, source] : scripts) {
            std::vector<uint8_t> image;
            std::string error;
            ASSERT_TRUE(YxAssemble(source, image, error)) << error;
            files.push_back({name, image});
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildDirectoryArchive(files, bytes));
        std::ofstream out(dir_ / "Data" / "SCR.ARC", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Packs one script as main.YX and opens it by the name without the extension. The test
    // handlers are registered after opening, as the test that reopens the engine also does.
    bool Open(const std::string& mainSource) {
        WriteArchive({{"main.YX", mainSource}});
        if (!g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr)) return false;
        g_ScriptEngine.RegistSyscalls(kTestTable);
        return true;
    }

    TempDir temp_;
    // Refers into temp_ and so has to be declared after it, since members are initialised in order
    // of declaration.
    const std::filesystem::path& dir_ = temp_.path();
};

}  // namespace

// The answers of Step are 0 for a command that went well or nothing to do, 1 at the end of the
// script and 2 for a command that failed. The end is reported by a step of its own, the fifth
// here, not together with the fourth command.
TEST_F(ScriptEngineTest, PlaysOneCommandPerStep) {
    ASSERT_TRUE(Open(R"(
.label main
    sys 0x101 1
    sys 0x102 2, 20, 30, 40    ; four arguments: the handler is told 3
    sys Nop04
    sys 0x101 3
)"));
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].id, kRecord);
    // The count handed over is one less than the number of arguments written: one argument gives
    // 0, four give 3. The first value is read from g_ScriptArgs[0].
    EXPECT_EQ(g_handed[0].argCount, 0);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(g_handed[1].id, kRecord2);
    EXPECT_EQ(g_handed[1].argCount, 3);
    EXPECT_EQ(g_handed[1].arg0, 2);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // a Nop command succeeds
    EXPECT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_handed.size(), 3u);
    EXPECT_EQ(g_ScriptEngine.Step(), 1);  // the entry script has ended
}

TEST_F(ScriptEngineTest, AnIdWithoutAHandlerFailsAndTheScriptGoesOn) {
    ASSERT_TRUE(Open(".label main\n cmd 0x1FE, 3\n cmd 0x1FF\n sys 0x101 7\n"));
    EXPECT_FALSE(g_ScriptEngine.HasHandler(0x1FE));
    // The failing command is still consumed, so the next step moves on to the following one.
    EXPECT_EQ(g_ScriptEngine.Step(), 2);
    EXPECT_EQ(g_ScriptEngine.Step(), 2);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].arg0, 7);
    // Dispatch itself: no handler, or another machine than the engine's own.
    ScriptVm* vm = g_ScriptEngine.GetMachine();
    EXPECT_EQ(g_ScriptEngine.Dispatch(vm, 0x1FF, 0, &g_ScriptEngine), 0);
    EXPECT_EQ(g_ScriptEngine.Dispatch(vm, kRecord, 0, &g_ScriptEngine), 1);
    // Whole 64-bit words keep the work area aligned, and the added one makes up for the division
    // rounding down: 20 bytes would get 20 / 8 + 1 = 3 words.
    std::vector<uint64_t> other(size_t(yxGetWorkSize(1)) / 8 + 1);
    ScriptVm* foreign = yxInit(other.data(), nullptr, 1);
    EXPECT_EQ(g_ScriptEngine.Dispatch(foreign, kRecord, 0, &g_ScriptEngine), 0);
    EXPECT_EQ(SyscallCallback(vm, kRecord, 1, nullptr), 0);
    // A handler's own 0 comes back unchanged through both the callback and the direct call.
    g_result = 0;
    EXPECT_EQ(SyscallCallback(vm, kRecord, 1, &g_ScriptEngine), 0);
    EXPECT_EQ(g_ScriptEngine.CallSyscall(kRecord, 0, &g_ScriptEngine), 0);
}

TEST_F(ScriptEngineTest, TheRunFlagHoldsTheScript) {
    ASSERT_TRUE(Open(".label main\n sys 0x101 1\n sys 0x101 2\n"));
    g_ScriptEngine.runFlag = 0;
    // Step answers 0 for a held script as well as for a successful command, so only the recorded
    // calls tell the two apart.
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_TRUE(g_handed.empty());
    g_ScriptEngine.runFlag = 1;
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_handed.size(), 1u);
}

TEST_F(ScriptEngineTest, AFrameInterruptKeepsTheMachineFromStepping) {
    ASSERT_TRUE(Open(".label main\n sys 0x101 1\n"));
    g_FrameInterrupt = 1;  // as a load in this frame sets it
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_TRUE(g_handed.empty());
    // The flag is a global that outlives the test; left at 1 it would stop the scripts of later
    // tests.
    g_FrameInterrupt = 0;
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_handed.size(), 1u);
}

TEST_F(ScriptEngineTest, TheStepRefusesToReenterAndSurvivesACloseFromACommand) {
    ASSERT_TRUE(Open(".label main\n cmd 0x103\n cmd 0x104\n sys 0x101\n"));
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_nestedResult, 0);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // the command closed the engine under the step
    EXPECT_EQ(g_ScriptEngine.GetMachine(), nullptr);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // a closed engine does nothing
    EXPECT_TRUE(g_handed.empty());
    // Closing an engine that is already closed has to be harmless, as TearDown closes it once more
    // after this.
    g_ScriptEngine.Close();
    g_ScriptEngine.Close();
}

TEST_F(ScriptEngineTest, OpenFailuresLeaveTheEngineClosed) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        const char* archiveBytes;  // written in place of an archive when not null
        const void* state;
    };
    // The script of this case is the same kind that opens without a state, so only the state's
    // leading bytes can make Open fail.
    static const char kBadState[32] = "RPDX";
    const Case cases[] = {
        {"no archive", {}, nullptr, nullptr},
        {"not an archive", {}, "ARC0 not an archive at all", nullptr},
        {"no main.YX", {{"other.YX", ".label main\n ret\n"}}, nullptr, nullptr},
        {"no label main", {{"main.YX", ".label start\n ret\n"}}, nullptr, nullptr},
        {"a state of another magic", {{"main.YX", ".label main\n ret\n"}}, nullptr, kBadState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the archive of the case before, so that each case meets only what it writes
        // itself.
        std::filesystem::remove(dir_ / "Data" / "SCR.ARC");
        if (c.archiveBytes) {
            std::ofstream(dir_ / "Data" / "SCR.ARC", std::ios::binary) << c.archiveBytes;
        } else if (!c.scripts.empty()) {
            WriteArchive(c.scripts);
        }
        // A failed Open has to undo its own partial work: no machine, no archive and a cleared run
        // flag may remain, and a later Step does nothing.
        EXPECT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", c.state), 0);
        EXPECT_EQ(g_ScriptEngine.GetMachine(), nullptr);
        EXPECT_EQ(g_ScriptEngine.GetArchive(), nullptr);
        EXPECT_EQ(g_ScriptEngine.runFlag, 0);
        EXPECT_EQ(g_ScriptEngine.Step(), 0);
    }
}

TEST_F(ScriptEngineTest, ReopeningStartsAfresh) {
    ASSERT_TRUE(Open(".label main\n sys 0x101 1\n sys 0x101 2\n"));
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    // Opens again without a Close in between, while the first script has already played one
    // command.
    ASSERT_TRUE(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr));
    g_ScriptEngine.RegistSyscalls(kTestTable);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(g_handed[1].arg0, 1);  // from the start again
    char name[8];
    int pos = -1;
    g_ScriptArgs[5] = 55;
    // The last argument picks the script argument that is returned as the position, here the 55
    // stored in slot 5.
    g_ScriptEngine.GetPosition(name, sizeof name, &pos, 5);
    EXPECT_STREQ(name, "main");
    EXPECT_EQ(pos, 55);
    // A buffer of 3 holds two characters and the terminator, so the name is cut to "ma". Index 40
    // answers 0 and replaces the earlier 55.
    g_ScriptEngine.GetPosition(name, 3, &pos, 40);
    EXPECT_STREQ(name, "ma");
    EXPECT_EQ(pos, 0);
}

TEST_F(ScriptEngineTest, AWaitingCommandHoldsTheScriptUntilItsTaskEnds) {
    ASSERT_TRUE(Open(".label main\n sys 0x101 1\n sys 0x105 3\n sys 0x101 2\n"));
    std::vector<size_t> handedPerFrame;
    for (int frame = 0; frame < 7; ++frame) {
        // The task registered in frame 1 already runs in that frame, taking the count from 3 to 2.
        // It reaches 0 in frame 3, but only after that frame's step, so the next command waits for
        // frame 4.
        g_ScriptEngine.Step();  // as the frame step does: the script, then the tasks
        g_TaskList.Run();
        handedPerFrame.push_back(g_handed.size());
    }
    // Frame 0 the first command, frame 1 the wait; its task ends in frame 3, the script goes
    // on in frame 4.
    EXPECT_EQ(handedPerFrame, (std::vector<size_t>{1, 1, 1, 1, 2, 2, 2}));
    // The list is global, so an ended task must be gone from it before other tests run.
    EXPECT_EQ(g_TaskList.Count(), 0u);
}

TEST_F(ScriptEngineTest, MainPlaysOneCommandPerFrameThroughTheFrameStep) {
    plat::TestClock clock;
    g_FrameLimiter.SetFps(60);
    ASSERT_TRUE(Open(R"(
.label main
    sys 0x101 1
    sys 0x101 2
    sys 0x105 2          ; waits two frames
    sys 0x101 3
    sys 0x101 4
)"));
    std::vector<size_t> handedPerFrame;
    std::vector<int32_t> runFlagPerFrame;
    for (int frame = 0; frame < 7; ++frame) {
        // The frame step still answers 1 in frame 6, when the script has run out of commands.
        EXPECT_EQ(RunFrame(), 1);
        handedPerFrame.push_back(g_handed.size());
        runFlagPerFrame.push_back(g_ScriptEngine.runFlag);
    }
    // The wait of 2 starts in frame 2 and drops to 1 there, then to 0 in frame 3. Command 3
    // follows in frame 4, which shows that the script steps before the tasks within a frame.
    EXPECT_EQ(handedPerFrame, (std::vector<size_t>{1, 2, 2, 2, 3, 4, 4}));
    // The waiting command clears the flag in frame 2; its task sets it again in frame 3.
    EXPECT_EQ(runFlagPerFrame, (std::vector<int32_t>{1, 1, 0, 1, 1, 1, 1}));
    for (size_t i = 0; i < g_handed.size(); ++i) EXPECT_EQ(g_handed[i].arg0, int32_t(i + 1));
}
