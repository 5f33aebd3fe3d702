// Text event scripts inside the script engine: command 0xD1, one line per frame in place
// of the machine, the "RPD2" block a save stores, and the resume after a load.
#include "TextScriptFixture.h"

#include "Platform/ByteReader.h"
#include "Script/YxAssembler.h"

using namespace tstest;

namespace {

using Strings = std::vector<std::string>;

std::vector<uint8_t> Assemble(const std::string& source) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(YxAssemble(source, image, error)) << error;
    return image;
}

class TextScriptEngineTest : public TextScriptTest {
protected:
    // ./Data/SCR.ARC with the compiled main and the text entries.
    void WriteGame(const std::string& mainSource, const std::vector<std::pair<std::string, std::string>>& texts) {
        const std::vector<uint8_t> image = Assemble(mainSource);
        std::vector<std::pair<std::string, std::string>> entries = texts;
        entries.push_back({"main.YX", std::string(image.begin(), image.end())});
        WriteArchive(entries);
    }
    // As the save loader does: a state is checked against the bytes read first.
    bool Open(const void* state = nullptr, size_t size = 0) {
        if (state && !CScriptEngine::CheckSavedState(state, size)) return false;
        return g_ScriptEngine.Open("./Data/SCR.ARC", "main", state) == 1;
    }
    std::vector<uint8_t> Save() {
        const int size = g_ScriptEngine.SaveState(nullptr);
        std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
        EXPECT_EQ(g_ScriptEngine.SaveState(bytes.data()), size);
        return bytes;
    }
    // The pictures the steps loaded, in order.
    static Strings Loaded() {
        Strings out;
        for (const std::string& line : TakeLog())
            if (line.rfind("SubGrpLoad", 0) == 0) out.push_back(line.substr(14, line.find('"', 14) - 14));
        return out;
    }

    static constexpr const char* kMain =
        ".label main\n"
        "    mov v7, 1\n"
        "    sys StartTextScript \"ev01\", 1\n"
        "    mov v8, 1\n"
        "    cmd 0x1FF\n"
        "    ret\n";
    static constexpr const char* kEvent = ",anim,,p1\n// not a line\n,anim,,p2\n,anim,,p3\n,anim,,p4\n";
};

}  // namespace

TEST_F(TextScriptEngineTest, TheTextScriptTakesThePlaceOfTheMachineUntilItEnds) {
    WriteGame(kMain, {{"ev01", kEvent}});
    ASSERT_TRUE(Open());
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // mov, then command 0xD1
    ASSERT_NE(g_ScriptEngine.GetTextScript(), nullptr);
    const Strings started = TakeLog();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), "SetInGameFlag 1");
    EXPECT_EQ(g_ScriptVars[8], 0);

    // With the run flag cleared nothing advances.
    g_ScriptEngine.runFlag = 0;
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    g_ScriptEngine.runFlag = 1;
    EXPECT_TRUE(Loaded().empty());

    for (const char* picture : {"p1", "p2", "p3", "p4"}) {
        EXPECT_EQ(g_ScriptEngine.Step(), 0);
        EXPECT_EQ(Loaded(), Strings{picture});
        EXPECT_EQ(g_ScriptVars[8], 0);
    }
    char name[16] = "";
    int line = 0;
    EXPECT_EQ(g_ScriptEngine.GetPosition(name, sizeof name, &line, 0), 4);
    EXPECT_STREQ(name, "ev01");
    EXPECT_EQ(line, 4);

    // The frame in which it runs out deletes it, and the machine steps in that frame.
    EXPECT_EQ(g_ScriptEngine.Step(), 2);  // a command without a handler
    EXPECT_EQ(g_ScriptEngine.GetTextScript(), nullptr);
    EXPECT_EQ(g_ScriptVars[8], 1);
    EXPECT_EQ(TakeLog(), (Strings{"SetInGameFlag 0", "efxScrollEnd", "Wait 0"}));
    EXPECT_EQ(g_ScriptEngine.Step(), 1);
}

TEST_F(TextScriptEngineTest, ASavedGameResumesAtTheLineThatWasRunning) {
    WriteGame(kMain, {{"ev01", kEvent}});
    ASSERT_TRUE(Open());
    for (int i = 0; i < 4; ++i) g_ScriptEngine.Step();  // the start, then lines 1 to 3
    EXPECT_EQ(Loaded(), (Strings{"p1", "p2", "p3"}));
    g_ScriptVars[7] = 3;
    g_ScriptVars[9999] = -5;
    const std::vector<uint8_t> block = Save();
    ASSERT_EQ(block.size(), TEXT_SCRIPT_STATE_SIZE);

    // The layout as a save file stores it.
    EXPECT_EQ(std::memcmp(block.data(), "RPD2", 4), 0);
    plat::ByteReader r(block.data(), block.size());
    uint32_t size = 0, lineNumber = 0;
    uint16_t last = 0;
    r.skip(4);
    r.u32(size);
    EXPECT_EQ(size, 20076u);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 8), "ev01");
    for (size_t i = 8 + 4; i < 72; ++i) ASSERT_EQ(block[i], 0) << i;
    r.seek(72);
    r.u32(lineNumber);
    EXPECT_EQ(lineNumber, 3u);
    r.seek(76 + 2 * 9999);
    r.u16(last);
    EXPECT_EQ(int16_t(last), -5);

    // The load: the variables come back at once, the machine replays from "main".
    std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
    g_ScriptVars[VAR_RESTART_REASON] = 1;
    ASSERT_TRUE(Open(block.data(), block.size()));
    EXPECT_EQ(g_ScriptVars[7], 3);
    EXPECT_EQ(g_ScriptVars[9999], -5);
    EXPECT_TRUE(g_ScriptEngine.HasPendingTextState());
    EXPECT_EQ(g_ScriptEngine.GetTextScript(), nullptr);
    TakeLog();

    // The replay sets v7 to 1 before command 0xD1; the resumed script puts the saved value
    // back, keeps the characters where the load put them and says it resumed.
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_FALSE(g_ScriptEngine.HasPendingTextState());
    EXPECT_EQ(g_ScriptVars[7], 3);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0);
    EXPECT_EQ(TakeLog(), (Strings{"SetInGameFlag 1"}));
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(Loaded(), Strings{"p3"});  // the saved line runs again
    int line = 0;
    char name[8];
    g_ScriptEngine.GetPosition(name, sizeof name, &line, 0);
    EXPECT_EQ(line, 3);
    g_ScriptEngine.Step();
    EXPECT_EQ(Loaded(), Strings{"p4"});

    // Only the first text event script after the restore sees the state.
    ASSERT_TRUE(Open(block.data(), block.size()));
    g_ScriptEngine.Close();
    EXPECT_FALSE(g_ScriptEngine.HasPendingTextState());
    ASSERT_TRUE(Open());
    g_ScriptEngine.Step();
    g_ScriptEngine.Step();
    EXPECT_EQ(Loaded(), Strings{"p1"});
}

TEST_F(TextScriptEngineTest, AnotherScriptsStateRunsTheNewOneFromItsStart) {
    WriteGame(".label main\n sys StartTextScript \"ev02\", 0\n ret\n", {{"ev02", ",anim,,q1\n,anim,,q2\n"}});
    CTextLineQueue other;
    other.SetScriptName("ev01");
    std::vector<uint8_t> block(TEXT_SCRIPT_STATE_SIZE);
    ASSERT_EQ(other.SaveState(block.data()), int(TEXT_SCRIPT_STATE_SIZE));
    block[72] = 2;  // line 2
    ASSERT_TRUE(Open(block.data(), block.size()));
    g_ScriptVars[VAR_RESTART_REASON] = 1;
    g_ScriptEngine.Step();
    EXPECT_EQ(TakeLog(), (Strings{"SetInGameFlag 0"}));  // the restoring form sets no stage
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0);
    g_ScriptEngine.Step();
    EXPECT_EQ(Loaded(), Strings{"q1"});
}

// A saved text event script whose entry is gone from the archive still gives its saved
// variables back when the compiled script starts it again; it then has no line to run.
TEST_F(TextScriptEngineTest, ARestoreWithoutItsEntryStillSetsTheSavedVariables) {
    WriteGame(".label main\n sys StartTextScript \"ev01\", 0\n mov v9, 1\n ret\n", {});
    CTextLineQueue queue;
    queue.SetScriptName("ev01");
    g_ScriptVars[5] = 55;
    std::vector<uint8_t> block(TEXT_SCRIPT_STATE_SIZE);
    ASSERT_EQ(queue.SaveState(block.data()), int(TEXT_SCRIPT_STATE_SIZE));
    block[72] = 3;  // line 3
    ASSERT_TRUE(Open(block.data(), block.size()));
    g_ScriptVars[5] = 0;  // what the replay changed before the text event script starts
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptVars[5], 55);
    EXPECT_FALSE(g_ScriptEngine.HasPendingTextState());
    for (int i = 0; i < 4; ++i) g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptVars[9], 1);  // the compiled script went on
}

TEST_F(TextScriptEngineTest, DamagedStatesAreRefused) {
    WriteGame(kMain, {{"ev01", kEvent}});
    CTextLineQueue queue;
    queue.SetScriptName("ev01");
    std::vector<uint8_t> good(TEXT_SCRIPT_STATE_SIZE);
    ASSERT_EQ(queue.SaveState(good.data()), int(TEXT_SCRIPT_STATE_SIZE));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t size;
    };
    const Case cases[] = {
        {"a size field one too large", 4, 0x6D, TEXT_SCRIPT_STATE_SIZE},
        {"a size field far too large", 7, 0x10, TEXT_SCRIPT_STATE_SIZE},
        {"a block shorter than its size field", 0, 'R', TEXT_SCRIPT_STATE_SIZE - 1},
        {"only the magic", 0, 'R', 4},
        {"another magic", 3, '3', TEXT_SCRIPT_STATE_SIZE},
        {"no size", 0, 'R', 0},
    };
    EXPECT_EQ(CScriptEngine::CheckSavedState(good.data(), good.size()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(CScriptEngine::CheckSavedState(bad.data(), c.size), 0);
        // Open refuses a wrong size field by itself too.
        if (c.size == TEXT_SCRIPT_STATE_SIZE) {
            EXPECT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", bad.data()), 0);
            EXPECT_EQ(g_ScriptEngine.GetMachine(), nullptr);
            EXPECT_FALSE(g_ScriptEngine.HasPendingTextState());
            EXPECT_EQ(g_ScriptEngine.Step(), 0);
        }
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(CScriptEngine::CheckSavedState(longer.data(), longer.size()), 0);
    // A restore that cannot call the entry label fails too.
    WriteGame(".label start\n ret\n", {});
    EXPECT_FALSE(Open(good.data(), good.size()));
    EXPECT_FALSE(g_ScriptEngine.HasPendingTextState());
}

TEST_F(TextScriptEngineTest, TheQueuesBlock) {
    CTextLineQueue queue;
    EXPECT_EQ(queue.SaveState(nullptr), 20076);
    std::vector<uint8_t> block(TEXT_SCRIPT_STATE_SIZE, 0xEE);
    EXPECT_EQ(queue.SaveState(block.data()), 0);  // no name: nothing written
    EXPECT_EQ(block[0], 0xEE);
    EXPECT_FALSE(queue.Restore(block.data()));

    const std::string longName(70, 'n');
    queue.SetScriptName(longName.c_str());
    ASSERT_EQ(queue.SaveState(block.data()), 20076);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 8)), longName.substr(0, 63));
    EXPECT_EQ(block[71], 0);

    // Restores by name without regard to case; the lines before the saved one are dropped.
    struct Case {
        int32_t saved;
        int32_t lineNumber;
        size_t remaining;
    };
    const Case cases[] = {{3, 2, 3}, {1, 0, 5}, {0, 0, 5}, {-2147483647 - 1, 0, 5}, {6, 5, 0}, {2147483647, 2147483646, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        CTextLineQueue saved;
        saved.SetScriptName("EV01");
        g_ScriptVars[42] = 42;
        ASSERT_EQ(saved.SaveState(block.data()), 20076);
            for (int i = 0; i < 4; ++i) block[72 + size_t(i)] = uint8_t(uint32_t(c.saved) >> (8 * i));
        g_ScriptVars[42] = 0;

        CTextLineQueue loaded;
        loaded.SetScriptName("ev01");
        loaded.SplitText("1\n2\n3\n4\n5\n");
        ASSERT_TRUE(loaded.Restore(block.data()));
        EXPECT_EQ(loaded.LineNumber(), c.lineNumber);
        EXPECT_EQ(loaded.Remaining(), c.remaining);
        EXPECT_EQ(g_ScriptVars[42], 42);
    }

    // Another script's block changes nothing.
    CTextLineQueue other;
    other.SetScriptName("ev02");
    other.SplitText("1\n2\n");
    g_ScriptVars[42] = 0;
    EXPECT_FALSE(other.Restore(block.data()));
    EXPECT_EQ(other.Remaining(), 2u);
    EXPECT_EQ(g_ScriptVars[42], 0);
}

TEST_F(TextScriptEngineTest, WithoutATextScriptTheMachineIsSaved) {
    WriteGame(kMain, {{"ev01", kEvent}});
    EXPECT_EQ(g_ScriptEngine.SaveState(nullptr), 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(g_ScriptEngine.SaveState(nullptr), 20580);
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptEngine.SaveState(nullptr), 20076);
}

TEST_F(TextScriptEngineTest, ALoadFromAChoiceDeletesTheRunningScriptSafely) {
    WriteGame(kMain, {{"ev01", ",select,\"la,First\"\n:la\n,anim,,after\n"}});
    ASSERT_TRUE(Open());
    g_ScriptEngine.Step();
    CTextLineQueue saved;
    saved.SetScriptName("ev01");
    std::vector<uint8_t> block(TEXT_SCRIPT_STATE_SIZE);
    saved.SaveState(block.data());
    g_choice = 1;
    // A load from the load screen, opened during the choice's nested frames.
    g_onFrame = [&] {
        g_onFrame = nullptr;
        g_ScriptEngine.Close();
        ASSERT_TRUE(Open(block.data(), block.size()));
        g_FrameInterrupt = 1;
    };
    TakeLog();
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_ScriptEngine.GetTextScript(), nullptr);
    EXPECT_TRUE(g_ScriptEngine.HasPendingTextState());
    EXPECT_EQ(TakeLog(), (Strings{"Input 100 \"First\"", "Wait 7", "SetInGameFlag 0", "efxScrollEnd", "Wait 0"}));
    g_FrameInterrupt = 0;
    // The next frame replays to command 0xD1 and resumes the script at the choice.
    g_ScriptEngine.Step();
    g_ScriptEngine.Step();
    EXPECT_EQ(TakeLog().front(), "SetInGameFlag 1");
}

TEST_F(TextScriptEngineTest, TheEngineDestroyedAtProgramEndRunsNoMoreFrames) {
    WriteGame(kMain, {{"ev01", kEvent}});
    {
        CScriptEngine engine;
        ASSERT_EQ(engine.Open("./Data/SCR.ARC", "main", nullptr), 1);
        engine.StartTextScript("ev01");
        ASSERT_NE(engine.GetTextScript(), nullptr);
        TakeLog();
    }
    EXPECT_EQ(TakeLog(), (Strings{"SetInGameFlag 0", "efxScrollEnd"}));
    EXPECT_EQ(g_frames, 0);
}
