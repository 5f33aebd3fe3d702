// Text event scripts: a damaged script (the bytes up to the first NUL) and speaker table
// "tcharid.h" (the bytes after it) read from the script archive and run to their end.
#include <cstring>

#include "FuzzTextScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietTextScripts();
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t scriptSize = nul ? size_t(nul - data) : size;
    std::vector<ArcSource> entries = {{"ev", std::vector<uint8_t>(data, data + scriptSize)}};
    if (nul) entries.push_back({TEXT_SCRIPT_SPEAKER_TABLE, std::vector<uint8_t>(nul + 1, data + size)});
    ArcHandle* archive = fuzz::OpenScriptArchive(entries);
    if (!archive) return 0;
    std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
    {
        CTextScript script(archive, "ev", nullptr);
        fuzz::RunToEnd(script);
    }
    fuzz::DropLogs();
    return 0;
}
