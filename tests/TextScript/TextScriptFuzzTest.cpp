// Damaged text event scripts, speaker tables and saved states: cut short or with flipped
// bits, each is read and run to its end without touching memory it does not own (the
// sanitizer build checks that) and without hanging.
#include "TextScriptFixture.h"

#include <random>

#include "Script/YxAssembler.h"
#include "fuzz/FuzzScripts.h"

using namespace tstest;

namespace {

const std::string kScript = fuzzscripts::kTextScriptEvents;

const std::string kSpeakers = "#define \x93\x63\x92\x86 \"lipA,lipB\"\r\n#DEFINE X y\n// #define Z 1\n";

// Runs the script to its end: every frame takes at least one line, so the lines bound it.
void RunToEnd(CTextScript& script) {
    for (size_t frame = 0; frame <= kScript.size() + 1; ++frame)
        if (script.Run() != 0) return;
    ADD_FAILURE() << "the script did not end";
}

std::string Damaged(const std::string& text, std::mt19937& random) {
    std::string out = text;
    const int flips = 1 + int(random() % 8);
    for (int i = 0; i < flips && !out.empty(); ++i) out[random() % out.size()] ^= char(1u << (random() % 8));
    if (random() % 2) out.resize(random() % (out.size() + 1));
    return out;
}

class TextScriptFuzzTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        g_choice = 2;
    }
};

}  // namespace

TEST_F(TextScriptFuzzTest, EveryCutOfAScriptRunsToItsEnd) {
    for (size_t n = 0; n <= kScript.size(); ++n) {
        const std::string cut = kScript.substr(0, n);
        CTextScript script(cut.c_str());
        RunToEnd(script);
        TakeLog();
    }
}

TEST_F(TextScriptFuzzTest, FlippedBitsInScriptsAndSpeakerTables) {
    std::mt19937 random(20260);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Archive entries may hold any byte, a NUL included.
        WriteArchive({{"ev", Damaged(kScript, random)}, {"tcharid.h", Damaged(kSpeakers, random)}});
        ASSERT_NE(OpenArchive(), nullptr);
        CTextScript script(archive_, "ev", nullptr);
        RunToEnd(script);
        TakeLog();
    }
}

TEST_F(TextScriptFuzzTest, DamagedSavedStatesAreRefusedOrResumed) {
    const std::string main =
        ".label main\n sys StartTextScript \"ev\", 1\n ret\n";
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(YxAssemble(main, image, error)) << error;
    WriteArchive({{"ev", kScript}, {"main.YX", std::string(image.begin(), image.end())}});

    CTextLineQueue queue;
    queue.SetScriptName("ev");
    std::vector<uint8_t> good(TEXT_SCRIPT_STATE_SIZE);
    ASSERT_EQ(queue.SaveState(good.data()), int(TEXT_SCRIPT_STATE_SIZE));
    std::mt19937 random(718);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bad = good;
        // Mostly the head: the magic, the size field, the name and the line number.
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips; ++i) {
            const size_t at = random() % 4 ? random() % TEXT_SCRIPT_STATE_VARS_OFFSET : random() % bad.size();
            bad[at] ^= uint8_t(1u << (random() % 8));
        }
        const size_t size = random() % 4 ? bad.size() : random() % (bad.size() + 1);
        if (!CScriptEngine::CheckSavedState(bad.data(), size)) continue;
        if (!g_ScriptEngine.Open("./Data/SCR.ARC", "main", bad.data())) continue;
        for (int frame = 0; frame < 40 && g_ScriptEngine.Step() != 1; ++frame) {
        }
        g_ScriptEngine.Close();
        TakeLog();
    }
}
