// The script machine's snapshot ("RPD1") of a saved game: checked, restored over a fixed
// script and resumed for a few steps.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScripts.h"
#include "FuzzSupport.h"
#include "Script/YxAssembler.h"
#include "Script/yx.h"
#include "Script/yxsnapshot.h"

namespace {

int Command(ScriptVm* vm, int, int, void*) {
    char text[256];
    yxFormatArgs(vm, text, sizeof text);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<uint8_t> image;
    std::string error;
    if (!YxAssemble(fuzzscripts::kSnapshotScript, image, error)) __builtin_trap();
    fuzz::WriteFile("main.YX", image.data(), image.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint64_t> work(size_t(yxGetWorkSize(16)) / 8 + 1);
    ScriptVm* vm = yxInit(work.data(), nullptr, 16);
    if (yxCheckSnapshot(data, size) && yxRestore(vm, data, "main", "main") == 0) {
        for (int step = 0; step < 16; ++step)
            if (yxRun(vm, nullptr, nullptr, &Command, nullptr) == 1) break;
    }
    yxTerm(vm);
    return 0;
}
