// Text event scripts under test: a scratch script archive built in the test, the bodies a
// line calls replaced by recorders that write one log line per call, and nested frames run
// by a pump the test controls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Script/ArcFormat.h"
#include "Script/arc.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/tasklist.h"
#include "Src/textscript.h"
#include "Src/textscript_interp.h"
#include "support/TempDir.h"

namespace tstest {

// The recorders capture nothing, so what they write and what they answer sits in namespace
// variables. These outlive a test, and TextScriptTest::SetUp resets them.
inline std::vector<std::string> g_log;
// Run in each nested frame (after the frame count went up), when set.
inline std::function<void()> g_onFrame;
inline int g_frames = 0;
inline BYTE g_interrupt = 0;
// What the recorders answer: task ids for the bodies that register one.
inline int g_taskAnswer = 7;
inline int g_choice = 0;  // the answer a choice leaves in argument 0

// Keeps null and empty text apart in the log: a null pointer gives null without quotes, an empty
// string gives two quotes. Quotes inside the text are not escaped.
inline std::string Q(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
inline void Log(const std::string& line) { g_log.push_back(line); }

// Counts first, so g_onFrame already sees the number of its own frame, starting at 1 after SetUp.
inline bool Pump() {
    ++g_frames;
    if (g_onFrame) g_onFrame();
    return true;
}

// Entries are matched to the members of TextScriptCalls by position alone, so their order must
// follow that struct. sePlay and seStop, for example, have the same signature and would still
// compile when swapped.
inline const TextScriptCalls kRecorders = {
    [](int s, const char* n, int u) { Log("SubGrpLoad " + std::to_string(s) + " " + Q(n) + " " + std::to_string(u)); return 1; },
    [](int s, int x, int y) { Log("SubGrpSetPos " + std::to_string(s) + " " + std::to_string(x) + " " + std::to_string(y)); return 1; },
    [](int s, const char* n) { Log("CharacterLoad " + std::to_string(s) + " " + Q(n)); return 1; },
    [](int s, int x, int y) { Log("CharacterSetPos " + std::to_string(s) + " " + std::to_string(x) + " " + std::to_string(y)); return 1; },
    [](int s, int d) { Log("SetCharacterDepth " + std::to_string(s) + " " + std::to_string(d)); },
    [](const char* n, const char* t) { Log("MsgPutNameText " + Q(n) + " " + Q(t)); return g_taskAnswer; },
    [](const char* v, const char* l, const char* n, const char* t) {
        Log("MsgPutVoiceText " + Q(v) + " " + Q(l) + " " + Q(n) + " " + Q(t));
        return g_taskAnswer;
    },
    []() { Log("TimerStart"); return 1; },
    [](uint32_t ms, int click) { Log("execWait " + std::to_string(ms) + " " + std::to_string(click)); return g_taskAnswer; },
    [](const char* const* texts, int count) {
        std::string line = "Input 100";
        for (int i = 0; i < count; ++i) line += " " + Q(texts[i]);
        Log(line);
        // The choice is in place before the task id is returned, so argument 0 can be read as soon
        // as the wait is over, though no input task ran.
        g_ScriptArgs[0] = g_choice;
        return g_taskAnswer;
    },
    [](int c, const char* n) { Log("seSetFile " + std::to_string(c) + " " + Q(n)); return 1; },
    [](int c) { Log("sePlay " + std::to_string(c)); return 1; },
    [](int c) { Log("seStop " + std::to_string(c)); return 1; },
    [](int c, int ms) { Log("seFadeOut " + std::to_string(c) + " " + std::to_string(ms)); return 1; },
    [](int c, const char* n) { Log("bgmSetFile " + std::to_string(c) + " " + Q(n)); return 1; },
    [](int c) { Log("bgmPlay " + std::to_string(c)); return 1; },
    [](int c) { Log("bgmStop " + std::to_string(c)); return 1; },
    [](int c, int ms) { Log("bgmFadeOut " + std::to_string(c) + " " + std::to_string(ms)); return 1; },
    []() { Log("PrepareScreen"); return g_taskAnswer; },
    []() { Log("ScreenEffectRun"); return g_taskAnswer; },
    [](int p) { Log("SyncDrawScreen " + std::to_string(p)); return g_taskAnswer; },
    [](int s, int ms) { Log("efxFadeRequest " + std::to_string(s) + " " + std::to_string(ms)); return 1; },
    [](int c, int n, int p) { Log("efxFlashRequest " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(p)); return 1; },
    [](int m, int a, int ms) { Log("efxQuakeRequest " + std::to_string(m) + " " + std::to_string(a) + " " + std::to_string(ms)); return 1; },
    [](int d, int n, int ms) { Log("efxScroll " + std::to_string(d) + " " + std::to_string(n) + " " + std::to_string(ms)); return g_taskAnswer; },
    []() { Log("efxScrollEnd"); return 1; },
    [](int count, const char* t, int blend, const int32_t* back, const int32_t* front) {
        std::string line = "particleSet " + std::to_string(count) + " " + Q(t) + " " + std::to_string(blend);
        for (int i = 0; i < PARTICLE_OPTION_VALUES; ++i) line += " " + std::to_string(back[i]);
        line += " |";
        for (int i = 0; i < PARTICLE_OPTION_VALUES; ++i) line += " " + std::to_string(front[i]);
        Log(line);
        return 1;
    },
    [](int ms) { Log("particleRun " + std::to_string(ms)); return 1; },
    [](int ms) { Log("particleStop " + std::to_string(ms)); return 1; },
    [](int v) { Log("SetInGameFlag " + std::to_string(v)); return 1; },
    [](int id) {
        Log("Wait " + std::to_string(id));
        // More than a recorder: after the log line the real task list does the waiting, and its
        // nested frames go through the hooks that SetUp installs.
        return g_TaskList.Wait(id);
    },
};

// The recorders installed, the nested frames pumped by Pump, the log empty.
class TextScriptTest : public ::testing::Test {
protected:
    // Derived fixtures call this first and then change what they need, such as g_choice or the
    // installed calls; the other way round their settings would be overwritten.
    void SetUp() override {
        g_log.clear();
        g_onFrame = nullptr;
        g_frames = 0;
        g_interrupt = 0;
        g_taskAnswer = 7;
        g_choice = 0;
        std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
        std::memset(g_ScriptArgs, 0, sizeof g_ScriptArgs);
        SetTextScriptCalls(&kRecorders);
        // Static because SetTaskWaitHooks gets a pointer, which has to stay valid after SetUp
        // returns.
        static const TaskWaitHooks hooks = {&Pump, &g_interrupt};
        SetTaskWaitHooks(&hooks);
        std::filesystem::create_directories(dir_ / "Data");
    }
    // Closes the engine and the archive while the calls and hooks are still installed. g_onFrame
    // is cleared because its function may hold a pointer to the fixture that is about to be
    // destroyed.
    void TearDown() override {
        g_ScriptEngine.Close();
        CloseArchive();
        SetTaskWaitHooks(nullptr);
        SetTextScriptCalls(nullptr);
        g_onFrame = nullptr;
    }

    // Writes ./Data/SCR.ARC with these entries (name, bytes).
    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<ArcSource> files;
        for (const auto& [name, text] : entries) files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(BuildDirectoryArchive(files, bytes, &error)) << error;
        // Truncation replaces an earlier archive, and the stream closes when the method returns,
        // so OpenArchive can read the file right after.
        std::ofstream out(dir_ / "Data" / "SCR.ARC", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ArcHandle* OpenArchive() {
        // The old handle goes first, since it lives in block_, which is refilled below.
        CloseArchive();
        // The path is relative, so the temporary folder has to be the current directory.
        const int size = arcGetHandleSize("./Data/SCR.ARC");
        if (size < 0) return nullptr;
        // 64-bit elements give the handle 8-byte alignment, and adding one covers the remainder of
        // the division: 20 bytes take 20 / 8 + 1 = 3 elements, or 24 bytes.
        block_.assign(size_t(size) / 8 + 1, 0);
        archive_ = arcOpen("./Data/SCR.ARC", block_.data(), size);
        return archive_;
    }
    void CloseArchive() {
        // A null handle means that nothing is open, so calls from both OpenArchive and TearDown
        // close an archive once.
        if (archive_) arcClose(archive_);
        archive_ = nullptr;
    }

    // The log since the last call, and empty again.
    static std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }

    TempDir temp_;
    // Refers into temp_, which must therefore be declared before it: members are initialised in
    // declaration order.
    const std::filesystem::path& dir_ = temp_.path();
    std::vector<uint64_t> block_;
    ArcHandle* archive_ = nullptr;
};

// The lines a queue hands out, with their columns.
struct RecordingHandler : CScriptLineHandler {
    struct Line {
        std::string text;
        std::vector<std::string> columns;
    };
    std::vector<Line> lines;
    // Copies the text and the columns, so the recorded lines stay valid after the caller reuses
    // its buffers.
    bool OnLine(const char* line, const CStringSplitter& columns) override {
        lines.push_back({line, columns.Tokens()});
        return true;
    }
};

}  // namespace tstest
