// The script machine run headless over small assembled images: arithmetic, branches, calls,
// the stack, command hand-off, control commands and the step budget.
#include "Script/ArcFormat.h"
#include "Script/YxCommands.h"
#include "Script/arc.h"
#include "YxTestSupport.h"

using namespace yxfmt;

namespace {

// One instruction and the value it must leave in v0. A result keeps its low 16 bits, read as
// signed: 30000 + 10000 = 40000, and 40000 - 65536 = -25536. Division truncates toward zero and
// the remainder takes the sign of the dividend, so 7 / -2 is -3 with remainder 1. Dividing by zero
// gives 0.
struct ArithCase {
    const char* instruction;
    int16_t expected;
};

// Each case stores into v0; the results wrap to 16 bits.
const ArithCase kArith[] = {
    {"mov v0, 1234", 1234},
    {"add v0, 30000, 10000", -25536},
    {"sub v0, -30000, 10000", 25536},
    {"mul v0, 300, 300", 24464},
    {"div v0, 7, -2", -3},
    {"mod v0, 7, -2", 1},
    {"mod v0, -7, 2", -1},
    {"div v0, -32768, -1", -32768},
    {"div v0, 5, 0", 0},
    {"mod v0, 5, 0", 0},
    {"and v0, 0x0FF0, 0x00FF", 0x00F0},
    {"or v0, 0x0F00, 0x00F0", 0x0FF0},
    {"xor v0, 0x0FF0, 0x00FF", 0x0F0F},
    {"not v0, 0", -1},
    {"eq v0, 3, 3", 1},
    {"eq v0, 3, 4", 0},
    {"ne v0, 3, 4", 1},
    {"land v0, 2, 0", 0},
    {"land v0, 2, -1", 1},
    {"gt v0, -1, -2", 1},
    {"gt v0, 2, 2", 0},
    {"ge v0, 2, 2", 1},
    {"add v0, 0xFFFF, 1", 0},  // an immediate is a 16-bit word: 0xFFFF is -1
};

}  // namespace

TEST_F(YxMachineTest, ArithmeticWrapsToSixteenBits) {
    for (const ArithCase& c : kArith) {
        SCOPED_TRACE(c.instruction);
        // A marker that no case expects, so an instruction that stores nothing fails even where
        // the right answer is 0.
        g_ScriptVars[0] = 7777;
        Put("main", std::string(".label main\n") + c.instruction + "\ncmd 1\n");
        MakeMachine(16);
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(g_ScriptVars[0], c.expected);
    }
}

// The checks read the global arrays directly, so a store to a wrong place shows up as a missing
// value. The indirect stores put 7 into variable 100 and 9 into variable 200, and the add reads
// both back through the same indirection.
TEST_F(YxMachineTest, OperandKindsReadAndStoreWhereTheyName) {
    Put("main", R"(
.label main
    mov r1, 0xFFFF          ; registers take the 16-bit result sign-extended
    mov a3, 77              ; register 67 is argument 3
    mov r2, 100
    mov [r2], 7             ; the variable numbered by register 2
    mov v5, 200
    mov [v5], 9             ; the variable numbered by variable 5
    add v6, [v5], [r2]      ; 9 + 7
    mov v7, imm5(11)
    mov v8, imm6(12)
    mov v9, zero(13)        ; kind 7 reads 0 whatever it carries
    mov v9999, 5            ; the last variable
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_ScriptRegs[1], -1);
    EXPECT_EQ(g_ScriptArgs[3], 77);
    EXPECT_EQ(g_ScriptVars[100], 7);
    EXPECT_EQ(g_ScriptVars[200], 9);
    EXPECT_EQ(g_ScriptVars[6], 16);
    EXPECT_EQ(g_ScriptVars[7], 11);
    EXPECT_EQ(g_ScriptVars[8], 12);
    EXPECT_EQ(g_ScriptVars[9], 0);
    EXPECT_EQ(g_ScriptVars[9999], 5);
}

TEST_F(YxMachineTest, NumbersOutsideTheRegistersAndVariablesTouchNothing) {
    // Registers 32-63 and 96-127 do not exist, nor variables past 9999 or below 0; reads of
    // them give 0 and stores are dropped.
    g_ScriptRegs[31] = 31;
    // a31 is register 64 + 31 = 95. Both border cells hold their own number, so a stray store into
    // them or a read that misses them is noticed: v3 must become 31 + 95 = 126.
    g_ScriptArgs[31] = 95;
    Put("main", R"(
.label main
    mov r32, 5
    mov r63, 5
    mov r96, 5
    mov r-1, 5
    mov v10000, 5
    mov v-1, 5
    mov r4, 30000
    mov [r4], 5             ; variable 30000
    mov v1, -3
    mov [v1], 5             ; variable -3
    add v2, r40, v12000     ; both read 0
    add v3, r31, a31
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_ScriptVars[2], 0);
    EXPECT_EQ(g_ScriptVars[3], 126);
    EXPECT_EQ(g_ScriptRegs[31], 31);
    EXPECT_EQ(g_ScriptArgs[31], 95);
    // The script writes v1 to v3 on purpose, so the scan starts after them. ASSERT stops at the
    // first stray store.
    for (int i = 4; i < kVarCount; ++i) ASSERT_EQ(g_ScriptVars[i], 0) << i;
}

// Each marker variable is set by the instruction right after a branch, so a changed marker means
// the branch fell through and 0 means it was taken.
TEST_F(YxMachineTest, BranchesCompareFullRegisterValues) {
    // Set from the test because the script cannot do it: its immediates and stored results are 16
    // bits wide.
    g_ScriptRegs[1] = 70000;  // 4464 in its low 16 bits
    Put("main", R"(
.label main
    jeq low, r1, 4464
    mov v0, 1               ; not equal as 32-bit values
low:
    jgt big, r1, 32767
    mov v1, 5
big:
    jnz skip, 0
    mov v2, 1               ; not skipped: B is 0
skip:
    jne out, 3, 3
    mov v3, 1
out:
    jge done, -1, 0
    mov v4, 1
done:
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_ScriptVars[0], 1);
    // 70000 > 32767 holds only at full width. Cut to 16 bits, 4464 would not be greater and v1
    // would become 5.
    EXPECT_EQ(g_ScriptVars[1], 0);
    EXPECT_EQ(g_ScriptVars[2], 1);
    EXPECT_EQ(g_ScriptVars[3], 1);
    EXPECT_EQ(g_ScriptVars[4], 1);
}

// A step runs on until a command is handed over, so the three passes of the loop take three steps.
// The jump back is taken while v0 is below 3, and the fourth step falls through to exit.
TEST_F(YxMachineTest, ALoopRunsOneCommandPerStep) {
    Put("main", R"(
.label main
    mov v0, 0
again:
    add v0, v0, 1
    sys VarCopy v0, 2, 3    ; id 5 with three arguments
    jgt again, 3, v0
    exit
)");
    ASSERT_EQ(Start(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Step(), 0);
        ASSERT_EQ(commands_.size(), size_t(i));
        EXPECT_EQ(commands_.back().id, SYS_VarCopy);
        EXPECT_EQ(commands_.back().count, 3);
        EXPECT_EQ(commands_.back().args[0], i);
        EXPECT_EQ(commands_.back().args[1], 2);
    }
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Step(), 1);  // an ended script stays ended
    EXPECT_EQ(commands_.size(), 3u);
}

// A callback result of 0 makes the step return 2, but the position is already past the command.
// The next step takes the second command, and the failed one is not handed over again.
TEST_F(YxMachineTest, AFailedCommandGoesOnAtTheNextInstruction) {
    Put("main", ".label main\n cmd 0x22, 4\n cmd 0x1FF, 31\n");
    ASSERT_EQ(Start(), 0);
    result_ = 0;
    EXPECT_EQ(Step(), 2);
    result_ = 1;
    EXPECT_EQ(Step(), 0);
    ASSERT_EQ(commands_.size(), 2u);
    EXPECT_EQ(commands_[0].id, 0x22);
    EXPECT_EQ(commands_[0].count, 4);
    EXPECT_EQ(commands_[1].id, 0x1FF);
    EXPECT_EQ(commands_[1].count, 31);
    // Without a callback a command fails the step and is passed over.
    Put("main", ".label main\n cmd 1\n cmd 2\n");
    MakeMachine(16);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(yxRun(vm_, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(commands_.back().id, 2);
}

// With no command to stop at, this loop would hold the caller forever, so the step budget breaks
// it off with 2. The position stays inside the loop and the machine can be stepped again.
TEST_F(YxMachineTest, ALoopWithoutCommandsEndsTheStepAsAFailure) {
    // A jump with displacement -2 targets its own word.
    Put("main", ".label main\n mov v0, 1\n jmp -2\n");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Step(), 2);  // the next step goes on looping, and ends again
    EXPECT_EQ(g_ScriptVars[0], 1);
    EXPECT_TRUE(commands_.empty());
}

// The operands of a nop must be decoded to find where the next instruction starts. If they were
// not skipped, the word 0x1234 would be read as an instruction. v1 stands where a destination
// would, yet nothing is stored to it.
TEST_F(YxMachineTest, ANopConsumesItsOperands) {
    Put("main", ".label main\n nop v1, 0x1234, r3\n nop [r1]\n nop\n mov v0, 1\n cmd 1\n");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_ScriptVars[0], 1);
    EXPECT_EQ(g_ScriptVars[1], 0);
}

// An instruction starts with a two-byte word, so a label of length 1 has no room for one. The step
// reports the end of the script, not a failure.
TEST_F(YxMachineTest, ALabelOfOneByteEndsAtOnce) {
    Put("main", ".label main\n.length 1\n cmd 1\n");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 1);
    EXPECT_TRUE(commands_.empty());
}

// v0 traces the calls: sub makes it 1, entry in the other file makes it 11, and the second run of
// sub makes it 12. The entry label has no ret, so running off its end returns to main just as ret
// would.
TEST_F(YxMachineTest, CallsAndReturnsByIndexAndByName) {
    Put("main", R"(
.label main
    call sub                 ; by index, in the loaded file
    sys 1 v0
    callf "other", "Entry"   ; by name, another file, another case
    sys 2 v0
    call @sub
    exit
.label sub hidden
    add v0, v0, 1
    ret
)");
    Put("other", R"(
.label helper
    ret
.label entry
    add v0, v0, 10
    sys 3 v0
)");
    ASSERT_EQ(Start("MAIN", "Main"), 0);
    char name[32];
    yxGetPosition(vm_, name, sizeof name);
    // The position gives the name as the caller spelled it, not as the file is spelled.
    EXPECT_STREQ(name, "MAIN");
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Step(), 0);
    yxGetPosition(vm_, name, sizeof name);
    EXPECT_STREQ(name, "other");
    EXPECT_EQ(Step(), 0);  // back in main, which is loaded again
    yxGetPosition(vm_, name, sizeof name);
    EXPECT_STREQ(name, "MAIN");
    EXPECT_EQ(Step(), 1);
    ASSERT_EQ(commands_.size(), 3u);
    EXPECT_EQ(commands_[0].id, 1);
    EXPECT_EQ(commands_[0].args[0], 1);
    EXPECT_EQ(commands_[1].id, 3);
    EXPECT_EQ(commands_[1].args[0], 11);
    EXPECT_EQ(commands_[2].id, 2);
    EXPECT_EQ(g_ScriptVars[0], 12);
}

// The depth of 16 comes from SetUp. main takes one frame and deeper takes fifteen, each adding 1
// to v0 before its own call, so v0 is 15 when the next call is refused.
TEST_F(YxMachineTest, ACallPastTheDepthFailsAndTheStepGoesOn) {
    Put("main", R"(
.label main
    call deeper
    sys 9 v0
    exit
.label deeper
    add v0, v0, 1
    call deeper
    ret
)");
    ASSERT_EQ(Start(), 0);
    // main and fifteen nested frames fill the stack of 16: the next call fails.
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(g_ScriptVars[0], 15);
    // Goes on at the ret in the deepest frame, unwinds all fifteen and reaches sys 9 in main.
    EXPECT_EQ(Step(), 0);
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0].id, 9);
    EXPECT_EQ(Step(), 1);
}

// Each failing call is followed by a command with its own number. A step that returns 2, then one
// that hands over that number, shows that main is still loaded and its position intact.
TEST_F(YxMachineTest, FailedCallsLeaveTheLoadedImage) {
    Put("main", R"(
.label main
    callf "missing", "main"
    sys 1
    callf "other", "nolabel"
    sys 2
    callf "averyveryveryveryverylongfilename0", "main"
    sys 3
    call 99                  ; no such label index
    sys 4
    exit
)");
    Put("other", ".label entry\n ret\n");
    ASSERT_EQ(Start(), 0);
    for (int id = 1; id <= 4; ++id) {
        EXPECT_EQ(Step(), 2) << id;
        EXPECT_EQ(Step(), 0) << id;
        EXPECT_EQ(commands_.back().id, id);
    }
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Start("main", "nosuch"), 2);
    EXPECT_EQ(Start("nosuch", "main"), 2);
}

TEST_F(YxMachineTest, ControlCommands) {
    // Return (argument 0 = 0) in the first frame ends the script; a resume point with no
    // resume pending and any other value do nothing.
    Put("main", R"(
.label main
    resume
    control 7
    sys 1
    exit
    sys 2
)");
    ASSERT_EQ(Start(), 0);
    // One step passes over both control commands and ends at sys 1.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(commands_.back().id, 1);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(YxMachineTest, TheCommandWordIsRememberedForTheResume) {
    Put("main", ".label main\n cmd 0x36, 2\n cmd 0x80, 1\n");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Step(), 0);
    // The cast compares both sides as 16-bit patterns, so the sign of the stored field does not
    // matter.
    EXPECT_EQ(uint16_t(_yxResumeBlock(vm_)->command), MakeCommandWord(0x36, 2));
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(uint16_t(_yxResumeBlock(vm_)->command), MakeCommandWord(0x80, 1));
}

TEST_F(YxMachineTest, APendingResumeJumpsToTheSavedPosition) {
    Put("main", R"(
.label main
    call scene
    exit
.label scene
    resume
    sys 1
    sys 2 5, 6
    sys 3
)");
    // A machine that played up to the second command of the scene...
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(Step(), 0);
    // Copied by value, because MakeMachine below refills the memory the first machine lives in.
    VmFrame saved = *_yxCurrentFrame(vm_);
    int16_t word = _yxResumeBlock(vm_)->command;
    // ...and a fresh one with that resume pending replays from the entry label.
    MakeMachine(16);
    ASSERT_EQ(Start(), 0);
    VmResumeBlock* r = _yxResumeBlock(vm_);
    r->frame = saved;
    r->command = word;
    r->regs[3] = 33;
    r->args[0] = 5;
    r->args[1] = 6;
    commands_.clear();
    EXPECT_EQ(Step(), 0);  // the saved command again, with its arguments
    ASSERT_EQ(commands_.size(), 1u);
    // sys 1 lies between the resume point and the saved position and is jumped over.
    EXPECT_EQ(commands_[0].id, 2);
    EXPECT_EQ(commands_[0].count, 2);
    EXPECT_EQ(commands_[0].args[1], 6);
    // Register 3 was 0 until now, so 33 can only come from the resume block.
    EXPECT_EQ(g_ScriptRegs[3], 33);
    // The empty file name shows that the resume is used up, and the next step goes on with sys 3.
    EXPECT_EQ(_yxResumeBlock(vm_)->frame.file[0], 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(commands_.back().id, 3);
}

// Step returns at each command, while yxRunLabel keeps going through commands and nested calls and
// returns 1 when the label ends. A failing callback or an unknown label gives 0.
TEST_F(YxMachineTest, RunLabelRunsToTheEnd) {
    Put("main", R"(
.label main
    sys 1
    call inner
    sys 3
    control 4                ; every control command returns from the label here
    sys 4
.label inner
    sys 2
)");
    EXPECT_EQ(yxRunLabel(vm_, "main", "main", &Record, this), 1);
    ASSERT_EQ(commands_.size(), 3u);
    EXPECT_EQ(commands_[2].id, 3);
    result_ = 0;
    EXPECT_EQ(yxRunLabel(vm_, "main", "main", &Record, this), 0);
    EXPECT_EQ(yxRunLabel(vm_, "main", "nosuch", &Record, this), 0);
    // State 1 is stopped: the machine refuses to run a label until yxContinue sets the state back
    // to 0.
    yxStop(vm_);
    EXPECT_EQ(yxGetState(vm_), 1);
    EXPECT_EQ(yxRunLabel(vm_, "main", "main", &Record, this), 0);
    EXPECT_EQ(Step(), 1);  // a stopped machine reports the end at once
    yxContinue(vm_);
    EXPECT_EQ(yxGetState(vm_), 0);
}

// The work memory is 40 bytes per frame plus a fixed 131428, so a depth of 16 needs 640 + 131428 =
// 132068 bytes. A depth of 0 is refused by the size query and by yxInit alike.
TEST_F(YxMachineTest, WorkSizeAndInit) {
    EXPECT_EQ(yxGetWorkSize(16), 16 * 40 + 131428);
    EXPECT_EQ(yxGetWorkSize(1), 40 + 131428);
    EXPECT_EQ(yxGetWorkSize(0), -1);
    EXPECT_EQ(yxInit(work_.data(), nullptr, 0), nullptr);
    EXPECT_EQ(yxRun(nullptr, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(Step(), 1);  // no frame yet
    char name[8] = "x";
    EXPECT_EQ(yxGetPosition(vm_, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(YxMachineTest, FilesComeFromTheArchive) {
    std::vector<ArcSource> files = {
        {"MAIN.YX", Assemble(".label main\n sys 1\n callf \"other\", \"entry\"\n sys 3\n")},
        {"other.yx", Assemble(".label entry\n sys 2\n")},
        {"big.yx", std::vector<uint8_t>(kImageAreaSize + 1, 0)},
    };
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildDirectoryArchive(files, bytes));
    {
        // The inner scope closes the stream, so the archive is complete on disk before it is
        // opened.
        std::ofstream out(dir_ / "SCR.ARC", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The plain file of the same name must not be what is read.
    Put("main", ".label main\n sys 9\n");
    int size = arcGetHandleSize("SCR.ARC");
    ASSERT_GT(size, 0);
    std::vector<uint64_t> block(size_t(size) / 8 + 1);
    ArcHandle* arc = arcOpen("SCR.ARC", block.data(), size);
    ASSERT_NE(arc, nullptr);
    // Built by hand because MakeMachine passes no archive to yxInit.
    work_.assign(size_t(yxGetWorkSize(16)) / 8 + 1, 0);
    vm_ = yxInit(work_.data(), arc, 16);
    ASSERT_EQ(Start(), 0);
    // The loop ends on 1 or on 2. The count below tells a finished script from one that failed
    // halfway.
    while (Step() == 0) {
    }
    ASSERT_EQ(commands_.size(), 3u);
    EXPECT_EQ(commands_[0].id, 1);
    EXPECT_EQ(commands_[1].id, 2);
    EXPECT_EQ(commands_[2].id, 3);
    EXPECT_EQ(Start("big", "main"), 2);  // larger than the image area
    EXPECT_EQ(arc->openCount, 0);        // every entry opened was closed again
    arcClose(arc);
}
