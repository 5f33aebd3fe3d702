// The background animation: "GANI" files from the Data folder and the graphics archive,
// damaged files refused, the per-frame task's pace, loop and stop, and its running on while
// a system screen holds the other tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "PictureSlotFixture.h"
#include "Src/appinitialize.h"
#include "Platform/TestClock.h"

using picturefixture::Scene;

namespace {

// The entry starts zeroed and strncpy copies at most one byte less than the field, so the name
// stays terminated even when it is cut.
GaniEntry Move(const char* name, int x, int y, int type = 1) {
    GaniEntry e{};
    e.type = type;
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.x = x;
    e.y = y;
    return e;
}

// Packs the entries into a file image in memory. The header takes 16 bytes: magic at offset 0,
// version at 4, entry count at 8 and entries per tick at 12, which are the offsets the
// damaged-file cases overwrite.
std::vector<uint8_t> Gani(const std::vector<GaniEntry>& entries, uint32_t perTick) {
    std::vector<uint8_t> bytes;
    BuildGaniImage(entries.data(), uint32_t(entries.size()), perTick, bytes);
    return bytes;
}

// A task that has not ended (the list removes ended ones on its next pass).
bool Running(int id) {
    // Both checks are needed: a removed task is not found at all, while one that has just ended
    // may still be found with the state TASK_END.
    const TaskRecord* task = g_TaskList.Find(id);
    return task && task->state != TASK_END;
}
size_t RunningTasks() {
    size_t n = 0;
    // Ids start at 1, so the loop includes SLOTS itself and leaves out 0.
    for (int id = 1; id <= CIdTable::SLOTS; ++id) n += Running(id) ? 1 : 0;
    return n;
}

// Slot 0 shows "a.bmp", slot 1 "B.bmp" (names are matched without case).
struct AnimScene : Scene {
    // The fatal ASSERT_ macros cannot be used in a constructor, so a picture that fails to load is
    // recorded here and the test body still runs.
    AnimScene() {
        Image("a.bmp", 4, 4);
        Image("B.bmp", 4, 4);
        EXPECT_EQ(SubGrpLoad(0, "a.bmp", 0), 1);
        EXPECT_EQ(SubGrpLoad(1, "B.bmp", 0), 1);
    }
    int X(int slot) const { return g_SubGrps[slot]->x; }
};

// Five moves of slot 0, two per tick.
std::vector<GaniEntry> FiveMoves() {
    // Each x is the entry's own number counted from 1, so the slot's x after a tick tells which
    // entry was applied last. The mixed case of the first name relies on matching without case.
    return {Move("A.BMP", 1, 0), Move("a.bmp", 2, 0), Move("a.bmp", 3, 0), Move("a.bmp", 4, 0),
            Move("a.bmp", 5, 0)};
}

TEST(BackgroundAnimation, FiveEntriesTwoPerTickWithoutLoop) {
    AnimScene scene;
    scene.Write("walk.gan", Gani(FiveMoves(), 2));
    const int id = SubGrpAnimRegist("walk.gan", 0);
    ASSERT_GT(id, 0);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "walk.gan");
    EXPECT_EQ(g_GameState.subGrpAnimLoop, 0);
    const TaskRecord* task = g_TaskList.Find(id);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->flags & TASK_NOPAUSE, TASK_NOPAUSE);

    // Tick one applies entries 1 and 2, tick two 3 and 4, and tick three only entry 5, the one
    // that is left.
    const int expected[] = {2, 4, 5};
    for (int x : expected) {
        ASSERT_TRUE(Running(id)) << x;
        g_TaskList.Run();
        EXPECT_EQ(scene.X(0), x);
    }
    EXPECT_FALSE(Running(id));  // ended after the third tick
    // The entry table is global and goes with the task; a leftover table would make the next load
    // fail.
    EXPECT_EQ(g_GaniEntries, nullptr);
    // The name stays as the script left it; a new animation can start.
    EXPECT_GT(SubGrpAnimRegist("walk.gan", 0), 0);
}

TEST(BackgroundAnimation, WithLoopTheFourthTickStartsAgain) {
    AnimScene scene;
    scene.Write("walk.gan", Gani(FiveMoves(), 2));
    const int id = SubGrpAnimRegist("walk.gan", 1);
    ASSERT_GT(id, 0);
    // The short third tick is not filled up from the start of the table: it ends at 5, and the
    // next tick begins again with entries 1 and 2.
    const int expected[] = {2, 4, 5, 2, 4, 5, 2};
    for (int x : expected) {
        g_TaskList.Run();
        EXPECT_EQ(scene.X(0), x);
    }
    EXPECT_TRUE(Running(id));
}

// A loaded save starts its animation again by the name that the game state holds: the name
// given is that very field, and it must survive being stored into itself.
TEST(BackgroundAnimation, StartsAgainByTheNameTheGameStateHolds) {
    AnimScene scene;
    scene.Write("walk.gan", Gani(FiveMoves(), 2));
    std::strcpy(g_GameState.subGrpAnimName, "walk.gan");
    const int id = SubGrpAnimRegist(g_GameState.subGrpAnimName, 1);
    ASSERT_GT(id, 0);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "walk.gan");
    g_TaskList.Run();
    g_TaskList.Run();
    EXPECT_TRUE(Running(id));
    EXPECT_EQ(scene.X(0), 4);
}

TEST(BackgroundAnimation, EntriesOfOneTickAreAppliedInOrderAndOthersSkipped) {
    AnimScene scene;
    const std::vector<GaniEntry> entries = {
        Move("a.bmp", 10, 11), Move("A.bmp", 20, 21),  // the later one wins
        Move("b.bmp", 30, 31, 2),                      // another type: skipped
        Move("nobody.bmp", 40, 41),                    // no such slot
        Move("", 50, 51),                              // the first unloaded slot's empty name
        Move("b.BMP", 60, 61),
    };
    scene.Write("mix.gan", Gani(entries, 6));
    ASSERT_GT(SubGrpAnimRegist("mix.gan", 0), 0);
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 20);
    EXPECT_EQ(g_SubGrps[0]->y, 21);
    EXPECT_EQ(scene.X(1), 60);
    EXPECT_EQ(g_SubGrps[2]->x, 50);  // slot 2 is the first whose name is empty
    EXPECT_EQ(g_SubGrps[2]->y, 51);
    EXPECT_EQ(g_SubGrps[3]->x, 0);
    EXPECT_EQ(RunningTasks(), 0u);
}

TEST(BackgroundAnimation, AStopLetsOneMoreTickHappen) {
    AnimScene scene;
    // With the loop on, the animation cannot run out by itself, so the end seen below comes from
    // the stop.
    scene.Write("walk.gan", Gani(FiveMoves(), 1));
    const int id = SubGrpAnimRegist("walk.gan", 1);
    ASSERT_GT(id, 0);
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 1);
    EXPECT_EQ(SubGrpAnimStop(), 1);
    // The stop clears the name at once, while the task and its table last until the next tick.
    EXPECT_EQ(g_GameState.subGrpAnimName[0], '\0');
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 2);
    EXPECT_FALSE(Running(id));
    EXPECT_EQ(g_GaniEntries, nullptr);
    // One more pass proves that the ended task moves nothing: entry 3 would have set x to 3.
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 2);
}

// A file laid out byte by byte from the format's table, not by the project's writer: the
// header, then 300-byte entries of type, a 280-byte name, x and y, and 8 bytes not read.
TEST(BackgroundAnimation, AFileLaidOutByHandMovesAsItsTableSays) {
    AnimScene scene;
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    b.insert(b.end(), {'G', 'A', 'N', 'I'});
    u32(1);  // version
    u32(3);  // entries
    u32(2);  // per tick
    struct Row { int32_t type; const char* name; int32_t x, y; };
    for (const Row& r : {Row{1, "A.BMP", -7, 300000}, Row{1, "b.bmp", 11, -12}, Row{1, "a.bmp", 5, 6}}) {
        const size_t at = b.size();
        u32(uint32_t(r.type));
        b.resize(at + 284, 0);
        std::memcpy(&b[at + 4], r.name, std::strlen(r.name));
        u32(uint32_t(r.x));
        u32(uint32_t(r.y));
        b.insert(b.end(), 8, 0xEE);  // not read
        ASSERT_EQ(b.size(), at + 300);
    }
    ASSERT_EQ(b.size(), 16u + 3 * 300);
    scene.Write("hand.gan", b);
    ASSERT_GT(SubGrpAnimRegist("hand.gan", 0), 0);
    g_TaskList.Run();  // entries 0 and 1
    EXPECT_EQ(scene.X(0), -7);
    EXPECT_EQ(g_SubGrps[0]->y, 300000);
    EXPECT_EQ(scene.X(1), 11);
    EXPECT_EQ(g_SubGrps[1]->y, -12);
    g_TaskList.Run();  // entry 2, and the end
    EXPECT_EQ(scene.X(0), 5);
    EXPECT_EQ(g_SubGrps[0]->y, 6);
    EXPECT_EQ(RunningTasks(), 0u);
    EXPECT_EQ(g_GaniEntries, nullptr);
}

int32_t Idle(int32_t, int32_t*, void*) { return 1; }

// A task that cannot be registered: the line in ERRORLOG.TXT, and nothing is kept.
TEST(BackgroundAnimation, AFailedRegistrationIsLoggedAndKeepsNothing) {
    AnimScene scene;
    scene.Write("walk.gan", Gani(FiveMoves(), 1));
    while (g_TaskList.Regist(Idle, nullptr, TASK_RUN, 0) != -1) {
    }
    EXPECT_EQ(SubGrpAnimRegist("walk.gan", 1), -1);
    EXPECT_EQ(scene.dir.Read("ERRORLOG.TXT"), "ＴＣＢレジスト：SubGrpAnimRegist()\n");
    EXPECT_EQ(g_GaniEntries, nullptr);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "");
    g_TaskList.Clear();
    EXPECT_GT(SubGrpAnimRegist("walk.gan", 1), 0);  // the next start is not refused
}

TEST(BackgroundAnimation, OneAnimationAtATime) {
    AnimScene scene;
    scene.Write("one.gan", Gani({Move("a.bmp", 1, 0), Move("a.bmp", 2, 0)}, 1));
    scene.Write("two.gan", Gani({Move("a.bmp", 100, 0)}, 1));
    const int id = SubGrpAnimRegist("one.gan", 1);
    ASSERT_GT(id, 0);
    // The refusal comes before any state changes, so the name and loop flag of the first animation
    // stay.
    EXPECT_EQ(SubGrpAnimRegist("two.gan", 0), -1);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "one.gan");
    EXPECT_EQ(g_GameState.subGrpAnimLoop, 1);
    // The value 100 from the second file never shows up, and the return to 1 shows that the first
    // one still loops.
    for (int x : {1, 2, 1}) {
        g_TaskList.Run();
        EXPECT_EQ(scene.X(0), x);
    }
}

TEST(BackgroundAnimation, DamagedFilesAreRefused) {
    AnimScene scene;
    // Every case starts from a copy of this valid image with two entries, so only the one changed
    // field or the cut can cause the refusal.
    std::vector<uint8_t> good = Gani({Move("a.bmp", 1, 0), Move("a.bmp", 2, 0)}, 1);
    struct Case {
        const char* what;
        size_t offset;  // of a 32-bit field to replace, or the size to cut to
        uint32_t value;
        bool cut;
    };
    // A count of 3 asks for one entry more than the image holds. The count 0xFFFFFFFF times the
    // entry size does not fit in 32 bits, so a size check that wrapped around could take it for a
    // small table.
    const Case cases[] = {
        {"magic", 0, 0x494E4148, false},
        {"version 0", 4, 0, false},
        {"version 2", 4, 2, false},
        {"no entries", 8, 0, false},
        {"none per tick", 12, 0, false},
        {"more entries than bytes", 8, 3, false},
        {"a huge count", 8, 0xFFFFFFFF, false},
        {"short of its last entry", good.size() - 1, 0, true},
        {"only a header", 16, 0, true},
        {"half a header", 6, 0, true},
        {"empty", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // For a cut, offset is the new size of the file and value is not used.
        if (c.cut) {
            bytes.resize(c.offset);
        } else {
            // The field is written low byte first, so version 2 becomes the bytes 2, 0, 0, 0.
            for (int i = 0; i < 4; ++i) bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        }
        scene.Write("bad.gan", bytes);
        EXPECT_EQ(SubGrpAnimRegist("bad.gan", 0), -1);
        EXPECT_EQ(g_GaniEntries, nullptr);
        EXPECT_EQ(RunningTasks(), 0u);
        EXPECT_EQ(g_GameState.subGrpAnimName[0], '\0');
    }
    // Names that leave the Data folder, do not exist or do not fit are refused too.
    for (const std::string& name : {std::string("missing.gan"), std::string("../bad.gan"),
                                    std::string("/tmp/x.gan"), std::string(""), std::string(255, 'g')}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SubGrpAnimRegist(name.c_str(), 0), -1);
    }
    // A running animation goes on when a damaged one is refused.
    scene.Write("good.gan", good);
    ASSERT_GT(SubGrpAnimRegist("good.gan", 0), 0);
    // bad.gan still holds the last case, the empty file. The tick after this must still find the
    // table of good.gan and set x to 1.
    EXPECT_EQ(SubGrpAnimRegist("bad.gan", 0), -1);
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 1);
}

TEST(BackgroundAnimation, AnUnterminatedEntryNameEndsInsideItsField) {
    std::vector<GaniEntry> entries = {Move("x", 1, 2)};
    std::vector<uint8_t> bytes = Gani(entries, 1);
    // Skips the 16-byte header and the 4-byte type, then fills all 280 bytes of the name, which
    // leaves no terminator in the file. The x and y behind the name keep their values.
    std::memset(bytes.data() + 16 + 4, 'N', 280);
    GaniPlayback play{};
    ASSERT_EQ(ReadGaniImage(bytes.data(), bytes.size(), &play), 1);
    // The last of the 280 bytes has to become the terminator, which leaves 279 characters.
    EXPECT_EQ(std::strlen(g_GaniEntries[0].name), 279u);
    EXPECT_EQ(g_GaniEntries[0].x, 1);
    EXPECT_EQ(g_GaniEntries[0].y, 2);
    EXPECT_EQ(play.count, 1u);
    EXPECT_EQ(ReadGaniImage(bytes.data(), bytes.size(), &play), 0);  // a table is loaded
    // The table was loaded here without a task that would free it, and one left behind would make
    // later loads fail.
    FreeGaniEntries();
}

TEST(BackgroundAnimation, TheArchiveServesWhenTheDataFolderHasNoFile) {
    AnimScene scene;
    std::vector<uint8_t> archive;
    ASSERT_TRUE(BuildChunkedArchive({{"anim\\sway.gan", Gani({Move("a.bmp", 7, 8)}, 1)}}, archive));
    scene.Write("GRP.ARC", archive);
    CArchive grp;
    ASSERT_EQ(grp.Open("./Data/GRP.ARC"), 1);
    // The global points at a local object, so it must be cleared before the test returns. Only
    // EXPECT checks stand between here and the reset, so a failed check cannot leave early and
    // skip it.
    g_GrpArchive = &grp;
    const int id = SubGrpAnimRegist("anim\\sway.gan", 0);
    EXPECT_GT(id, 0);
    // The file has one entry and no loop, so this tick also ends the animation and lets the next
    // one start.
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 7);
    // A loose file of the same name comes first.
    scene.Write("anim\\sway.gan", Gani({Move("a.bmp", 70, 80)}, 1));
    EXPECT_GT(SubGrpAnimRegist("anim\\sway.gan", 0), 0);
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 70);
    g_GrpArchive = nullptr;
}

// A system screen pauses every task that is not TASK_NOPAUSE; the animation goes on.
int32_t CountFrames(int32_t, int32_t*, void* data) {
    // Counts the calls in the int handed to Regist, so a task that is held shows as a count that
    // stands still.
    ++*static_cast<int*>(data);
    return 1;
}

TEST(BackgroundAnimation, RunsOnWhileASystemScreenHoldsTheOtherTasks) {
    plat::TestClock clock;
    AnimScene scene;
    int* frames = static_cast<int*>(calloc(1, sizeof(int)));
    const int other = g_TaskList.Regist(CountFrames, frames, TASK_RUN, 0);
    ASSERT_GT(other, 0);
    scene.Write("walk.gan", Gani(FiveMoves(), 1));
    const int anim = SubGrpAnimRegist("walk.gan", 1);
    ASSERT_GT(anim, 0);

    TaskCollection held;
    // Two tasks are running, but only the one without TASK_NOPAUSE is collected.
    g_TaskList.CollectTasks(&held);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].id, other);
    PauseTasks(&g_TaskList, &held);
    for (int x : {1, 2, 3}) {
        clock.Advance(16);
        g_TaskList.Run();
        EXPECT_EQ(scene.X(0), x);
    }
    EXPECT_EQ(*frames, 0);
    ResumeTasks(&g_TaskList, &held);
    // One pass now serves both tasks: the animation goes from 3 to 4 and the counter makes its
    // first step.
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 4);
    EXPECT_EQ(*frames, 1);
}

TEST(BackgroundAnimation, TheCommandsStartAndStopIt) {
    AnimScene scene;
    scene.Write("walk.gan", Gani(FiveMoves(), 2));
    // Each Step runs one sys line. The commands leave 1 or 0 in g_ScriptArgs[0], unlike the direct
    // call, which returns a task id or -1.
    ASSERT_TRUE(scene.OpenScript(R"(
.label main
    sys SubGrpAnimRegist "walk.gan", 1
    sys SubGrpAnimRegist "walk.gan", 0
    sys SubGrpAnimStop
    sys SubGrpAnimRegist "none.gan", 0
)"));
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 1);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "walk.gan");
    EXPECT_EQ(g_GameState.subGrpAnimLoop, 1);
    ASSERT_EQ(RunningTasks(), 1u);
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 0);  // one at a time
    EXPECT_EQ(g_GameState.subGrpAnimLoop, 1);
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 1);
    EXPECT_EQ(g_GameState.subGrpAnimName[0], '\0');
    // The tick that follows a stop still applies its two entries, so x becomes 2 before the task
    // ends.
    g_TaskList.Run();
    EXPECT_EQ(scene.X(0), 2);
    EXPECT_EQ(RunningTasks(), 0u);
    // Nothing is running any more, so this 0 is due to the missing file and not to the rule of one
    // animation at a time.
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 0);
}

}  // namespace
