// The script machine's snapshot: written from a machine that waits in a command, given
// back to a fresh machine that replays from the entry label to the resume point, and
// refused when damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Script/YxTestSupport.h"
#include "Script/yxsnapshot.h"

namespace {

constexpr size_t VM_SNAPSHOT_SIZE_BYTES = size_t(VM_SNAPSHOT_SIZE);

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The scene is called from the entry label, so the saved frame is not frame 0: the replay
// must find its way back to it through the saved variables.
const char* kScenario = R"(
.label main
    jeq fresh, v10, 0
    callf "scene", "scene"
    exit
fresh:
    sys 9
    exit
.label scene
    resume
    sys 1
    mov r3, 77
    sys 2 5, 6
    sys 3
)";

class ScriptSnapshot : public YxMachineTest {
protected:
    // A machine played up to the second command of the scene, and its snapshot.
    std::vector<uint8_t> PlayAndSave() {
        Put("main", kScenario);
        Put("scene", kScenario);
        g_ScriptVars[10] = 1;
        EXPECT_EQ(Start(), 0);
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(commands_.back().id, 2);
        g_ScriptVars[42] = -5;
        std::vector<uint8_t> block(size_t(VM_SNAPSHOT_SIZE), 0xEE);
        EXPECT_EQ(yxSave(vm_, block.data()), VM_SNAPSHOT_SIZE);
        return block;
    }
    void FreshMachine() {
        MakeMachine(16);
        std::memset(g_ScriptRegs, 0, sizeof g_ScriptRegs);
        std::memset(g_ScriptArgs, 0, sizeof g_ScriptArgs);
        std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
        commands_.clear();
    }
};

}  // namespace

TEST_F(ScriptSnapshot, LayoutOfTheBlock) {
    EXPECT_EQ(yxSave(vm_, nullptr), 20580);
    VmSnapshotLayout layout{};
    EXPECT_EQ(yxGetSnapshotLayout(vm_, &layout), 20580);
    EXPECT_EQ(layout.header, 24);
    EXPECT_EQ(layout.resume, 300);
    EXPECT_EQ(layout.regs, 128);
    EXPECT_EQ(layout.args, 128);
    EXPECT_EQ(layout.vars, 20000);
    EXPECT_EQ(yxGetSnapshotLayout(vm_, nullptr), 20580);

    std::vector<uint8_t> b = PlayAndSave();
    EXPECT_EQ(std::memcmp(b.data(), "RPD1", 4), 0);
    EXPECT_EQ(U32(b, 4), 20580u);
    EXPECT_EQ(U32(b, 8), 24u);
    EXPECT_EQ(U32(b, 12), 324u);
    EXPECT_EQ(U32(b, 16), 452u);
    EXPECT_EQ(U32(b, 20), 580u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[24]), "scene");
    const VmFrame* f = _yxCurrentFrame(vm_);
    EXPECT_EQ(int32_t(U32(b, 56)), f->pc);
    EXPECT_EQ(int32_t(U32(b, 60)), f->end);
    EXPECT_EQ(uint16_t(b[64] | (b[65] << 8)), uint16_t(_yxResumeBlock(vm_)->command));
    for (size_t i = 66; i < 324; ++i) ASSERT_EQ(b[i], 0) << "reserved byte " << i;
    EXPECT_EQ(int32_t(U32(b, 324 + 4 * 3)), 77);      // r3
    EXPECT_EQ(int32_t(U32(b, 452 + 4 * 1)), 6);       // the second argument
    EXPECT_EQ(int16_t(b[580 + 84] | (b[581 + 84] << 8)), -5);  // v42
    EXPECT_EQ(yxCheckSnapshot(b.data(), b.size()), 1);
}

TEST_F(ScriptSnapshot, AFreshMachineReplaysToTheSavedCommand) {
    std::vector<uint8_t> block = PlayAndSave();
    const int16_t word = _yxResumeBlock(vm_)->command;
    FreshMachine();
    // The file name is found again without regard to case ("SCENE" against "scene").
    std::memcpy(&block[24], "SCENE", 5);
    ASSERT_EQ(yxRestore(vm_, block.data(), "main", "main"), 0);
    // Variables come back at once, registers only at the resume point.
    EXPECT_EQ(g_ScriptVars[10], 1);
    EXPECT_EQ(g_ScriptVars[42], -5);
    EXPECT_EQ(g_ScriptRegs[3], 0);
    EXPECT_EQ(_yxResumeBlock(vm_)->command, word);

    EXPECT_EQ(Step(), 0);  // the interrupted command again, with its arguments
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0].id, 2);
    EXPECT_EQ(commands_[0].count, 2);
    EXPECT_EQ(commands_[0].args[0], 5);
    EXPECT_EQ(commands_[0].args[1], 6);
    EXPECT_EQ(g_ScriptRegs[3], 77);
    EXPECT_EQ(_yxResumeBlock(vm_)->frame.file[0], 0);  // no resume pending any more
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(commands_.back().id, 3);
    EXPECT_EQ(Step(), 1);
}

TEST_F(ScriptSnapshot, ASnapshotTakenWhileTheResumeIsPendingCarriesTheSavedCommand) {
    std::vector<uint8_t> block = PlayAndSave();
    FreshMachine();
    ASSERT_EQ(yxRestore(vm_, block.data(), "main", "main"), 0);
    std::vector<uint8_t> again(VM_SNAPSHOT_SIZE_BYTES);
    yxSave(vm_, again.data());
    EXPECT_EQ(std::memcmp(&again[64], &block[64], 2), 0);
}

// A save taken while a load replays towards its resume point, and loaded again: the command
// that was running when that save was made comes again, with its arguments, not the command
// of the save being replayed.
TEST_F(ScriptSnapshot, ASaveDuringTheReplayResumesAtTheCommandThenRunning) {
    const char* scenario = R"(
.label main
    resume
    sys 9 4
    callf "scene", "scene"
    exit
.label scene
    resume
    sys 1
    sys 2 5, 6
    sys 3
)";
    Put("main", scenario);
    Put("scene", scenario);
    ASSERT_EQ(Start(), 0);
    for (int id : {9, 1, 2}) {
        ASSERT_EQ(Step(), 0);
        ASSERT_EQ(commands_.back().id, id);
    }
    std::vector<uint8_t> first(VM_SNAPSHOT_SIZE_BYTES);
    yxSave(vm_, first.data());
    // Loaded: on its way the replay waits in command 9, and the player saves there.
    FreshMachine();
    ASSERT_EQ(yxRestore(vm_, first.data(), "main", "main"), 0);
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(commands_.back().id, 9);
    std::vector<uint8_t> second(VM_SNAPSHOT_SIZE_BYTES);
    yxSave(vm_, second.data());
    FreshMachine();
    ASSERT_EQ(yxRestore(vm_, second.data(), "main", "main"), 0);
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0].id, 9);
    EXPECT_EQ(commands_[0].count, 1);
    EXPECT_EQ(commands_[0].args[0], 4);
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(commands_.back().id, 1);  // then the scene from its start
}

TEST_F(ScriptSnapshot, DamagedBlocksAreRefusedBeforeAnythingChanges) {
    std::vector<uint8_t> good = PlayAndSave();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"size 20579", 4, 20579},
        {"size 20581", 4, 20581},
        {"resume block inside the header", 8, 20},
        {"resume block running into the registers", 8, 100},
        {"registers larger than the array", 16, 324 + 132},
        {"arguments larger than the array", 20, 452 + 132},
        {"variables past the end", 20, 20581},
        {"sections out of order", 12, 460},
        {"huge offset", 20, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        PutU32(b, c.at, c.value);
        EXPECT_EQ(yxCheckSnapshot(b.data(), b.size()), 0);
        FreshMachine();
        g_ScriptVars[7] = 123;
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(yxRestore(vm_, b.data(), "main", "main"), 2);
        EXPECT_EQ(g_ScriptVars[7], 123);
        EXPECT_NE(_yxCurrentFrame(vm_), nullptr);  // the frames were not touched
    }
    std::vector<uint8_t> b = good;
    b[3] = '2';
    EXPECT_EQ(yxCheckSnapshot(b.data(), b.size()), 0);
    EXPECT_EQ(yxRestore(vm_, b.data(), "main", "main"), 2);
    EXPECT_EQ(yxCheckSnapshot(good.data(), good.size() - 1), 0);  // the block is cut short
    EXPECT_EQ(yxCheckSnapshot(good.data(), 10), 0);
    EXPECT_EQ(yxRestore(vm_, nullptr, "main", "main"), 2);
    EXPECT_EQ(yxRestore(vm_, good.data(), nullptr, "main"), 2);
    EXPECT_EQ(yxRestore(nullptr, good.data(), "main", "main"), 2);
}

TEST_F(ScriptSnapshot, AFailedCallOfTheEntryLabelDropsTheFrames) {
    std::vector<uint8_t> block = PlayAndSave();
    EXPECT_EQ(yxRestore(vm_, block.data(), "main", "nosuch"), 2);
    EXPECT_EQ(_yxCurrentFrame(vm_), nullptr);
}

TEST_F(ScriptSnapshot, AResumePointOfAnotherLabelOrEndDoesNothing) {
    // The saved frame names the scene, but the replay meets a resume point in main only.
    Put("main", ".label main\n resume\n sys 8\n");
    std::vector<uint8_t> block(VM_SNAPSHOT_SIZE_BYTES);
    ASSERT_EQ(Start(), 0);
    yxSave(vm_, block.data());
    std::memcpy(&block[24], "scene", 6);
    FreshMachine();
    ASSERT_EQ(yxRestore(vm_, block.data(), "main", "main"), 0);
    EXPECT_EQ(Step(), 0);
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0].id, 8);  // ran on from the entry label
    EXPECT_NE(_yxResumeBlock(vm_)->frame.file[0], 0);  // still pending
}
