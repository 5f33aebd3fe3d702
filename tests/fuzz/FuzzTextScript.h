// The text event scripts' harness pieces: the game bodies their lines call replaced by ones
// that only succeed (the scene, sound and message code have harnesses of their own), and a
// runner that runs a script frame by frame to its end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "Script/ArcFormat.h"
#include "Script/arc.h"
#include "Script/yx.h"
#include "Src/tasklist.h"
#include "Src/textscript.h"
#include "Src/textscript_interp.h"

namespace fuzz {

inline const TextScriptCalls kQuietCalls = {
    [](int, const char*, int) { return 1; },
    [](int, int, int) { return 1; },
    [](int, const char*) { return 1; },
    [](int, int, int) { return 1; },
    [](int, int) {},
    [](const char*, const char*) { return 0; },
    [](const char*, const char*, const char*, const char*) { return 0; },
    []() { return 1; },
    [](uint32_t, int) { return 0; },
    [](const char* const*, int count) {
        g_ScriptArgs[0] = count - 1;
        return 0;
    },
    [](int, const char*) { return 1; },
    [](int) { return 1; },
    [](int) { return 1; },
    [](int, int) { return 1; },
    [](int, const char*) { return 1; },
    [](int) { return 1; },
    [](int) { return 1; },
    [](int, int) { return 1; },
    []() { return 0; },
    []() { return 0; },
    [](int) { return 0; },
    [](int, int) { return 1; },
    [](int, int, int) { return 1; },
    [](int, int, int) { return 1; },
    [](int, int, int) { return 0; },
    []() { return 1; },
    [](int, const char*, int, const int32_t*, const int32_t*) { return 1; },
    [](int) { return 1; },
    [](int) { return 1; },
    [](int) { return 1; },
    [](int) { return 1; },
};

inline void QuietTextScripts() {
    static const bool set = [] {
        GameDir();
        SetTextScriptCalls(&kQuietCalls);
        static const BYTE noInterrupt = 0;
        static const TaskWaitHooks hooks = {[] { return true; }, &noInterrupt};
        SetTaskWaitHooks(&hooks);
        return true;
    }();
    (void)set;
}

// Writes ./Data/SCR.ARC with these entries and opens it (the one open archive; null when
// it cannot be opened).
inline ArcHandle* OpenScriptArchive(const std::vector<ArcSource>& entries) {
    static std::vector<uint64_t> block;
    static ArcHandle* open = nullptr;
    if (open) arcClose(open);
    open = nullptr;
    std::vector<uint8_t> bytes;
    if (!BuildDirectoryArchive(entries, bytes)) return nullptr;
    WriteFile("Data/SCR.ARC", bytes.data(), bytes.size());
    const int size = arcGetHandleSize("./Data/SCR.ARC");
    if (size < 0) return nullptr;
    block.assign(size_t(size) / 8 + 1, 0);
    open = arcOpen("./Data/SCR.ARC", block.data(), size);
    return open;
}

// Every frame takes at least one line unless a jump goes back; the cap ends such loops.
inline void RunToEnd(CTextScript& script) {
    const size_t frames = script.Lines().Remaining() + 2;
    for (size_t frame = 0; frame < frames && frame < 4096; ++frame)
        if (script.Run() != 0) return;
}

}  // namespace fuzz
