// The saved state of a text event script ("RPD2"): a damaged block restored into a fixed
// script, which then runs to its end.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScripts.h"
#include "FuzzTextScript.h"

namespace {

ArcHandle* Archive() {
    static ArcHandle* archive = fuzz::OpenScriptArchive(
        {{"ev", std::vector<uint8_t>(fuzzscripts::kTextScript, fuzzscripts::kTextScript + sizeof fuzzscripts::kTextScript - 1)}});
    return archive;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietTextScripts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The restore reads a whole block, as the save file's checked copy gives it.
    std::vector<uint8_t> block(TEXT_SCRIPT_STATE_SIZE, 0);
    std::memcpy(block.data(), data, std::min(size, block.size()));
    std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
    {
        CTextScript script(Archive(), "ev", block.data());
        fuzz::RunToEnd(script);
    }
    fuzz::DropLogs();
    return 0;
}
