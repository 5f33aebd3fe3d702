// The script machine: a damaged compiled script ("main.YX") called at its label "main" and
// run step by step under the machine's instruction budget, each command reading its
// arguments as the game's commands do (strings, formats, variables).
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Script/yx.h"

namespace {

int Command(ScriptVm* vm, int, int argCount, void*) {
    char text[512];
    for (int i = 0; i < argCount && i < 4; ++i) {
        yxGetString(vm, g_ScriptArgs[i], text, sizeof text);
        yxGetString(vm, g_ScriptArgs[i], nullptr, 0);
        yxGetPoolString(vm, g_ScriptArgs[i], text, 64, sizeof text);
    }
    yxFormatArgs(vm, text, sizeof text);
    yxGetPosition(vm, text, sizeof text);
    int16_t vars[8];
    yxReadVars(vars, g_ScriptArgs[1], 8);
    return g_ScriptArgs[0] & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::memset(g_ScriptRegs, 0, sizeof g_ScriptRegs);
    std::memset(g_ScriptArgs, 0, sizeof g_ScriptArgs);
    std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
    fuzz::WriteFile("main.YX", data, size);
    static std::vector<uint64_t> work(size_t(yxGetWorkSize(16)) / 8 + 1);
    ScriptVm* vm = yxInit(work.data(), nullptr, 16);
    if (yxRun(vm, "main", "main", nullptr, nullptr) == 0) {
        yxGetStringCount(vm);
        // Two steps: a loop without commands runs the whole instruction budget in each (a
        // third of a second under the sanitizers), which is the machine's bound, not a hang.
        for (int step = 0; step < 2; ++step)
            if (yxRun(vm, nullptr, nullptr, &Command, nullptr) == 1) break;
    }
    yxTerm(vm);
    return 0;
}
