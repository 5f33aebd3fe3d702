// What a test may change in the process and must leave as it found it: the current directory,
// the environment, the keys held down (a key pressed and never released stays down for the
// whole process), where the cursor stands and its display count, an empty message queue and
// task list, and the game's plain global records (the game state block, both settings
// records, the script's variables, argument and general registers, the sound channel tables).
// Take keeps them; Restore puts them back.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/config.h"
#include "Src/tasklist.h"

extern char** environ;

namespace processstate {

// A plain global record, kept as its bytes.
struct RecordCopy {
    void* at;
    size_t size;
    std::vector<unsigned char> bytes;
};

class ProcessState {
public:
    void Take() {
        char* cwd = ::getcwd(nullptr, 0);
        cwd_ = cwd ? cwd : "";
        std::free(cwd);
        env_ = Environment();
        records_.clear();
        Keep(&g_GameState, sizeof g_GameState);
        Keep(&g_Config, sizeof g_Config);
        Keep(&g_SysConfig, sizeof g_SysConfig);
        Keep(g_ScriptVars, sizeof g_ScriptVars);
        Keep(g_ScriptArgs, sizeof g_ScriptArgs);
        Keep(g_ScriptRegs, sizeof g_ScriptRegs);
        Keep(g_BgmBuffer, sizeof g_BgmBuffer);
        Keep(g_SeBuffer, sizeof g_SeBuffer);
        Keep(&g_VoiceBuffer, sizeof g_VoiceBuffer);
        GetKeyboardState(keys_);
        GetCursorPos(&cursor_);
        cursorCount_ = ShowCursor(TRUE) - 1;  // asked by a show undone at once
        ShowCursor(FALSE);
    }

    void Restore() const {
        for (const RecordCopy& r : records_) std::memcpy(r.at, r.bytes.data(), r.size);
        plat::test::SetKeyboardState(keys_);
        plat::test::SetCursorScreenPos(cursor_);
        int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        while (count > cursorCount_) count = ShowCursor(FALSE);
        while (count < cursorCount_) count = ShowCursor(TRUE);
        plat::test::DiscardQueued();  // nothing is queued when a test starts
        g_TaskList.Clear();           // and no task runs
        const std::map<std::string, std::string> now = Environment();
        for (const auto& [name, value] : now)
            if (!env_.count(name)) ::unsetenv(name.c_str());
        for (const auto& [name, value] : env_) {
            auto it = now.find(name);
            if (it == now.end() || it->second != value) ::setenv(name.c_str(), value.c_str(), 1);
        }
        // A folder that the test removed cannot be gone back to; the next test then starts
        // wherever this one left it, which is what it would have found anyway.
        if (!cwd_.empty()) (void)::chdir(cwd_.c_str());
    }

private:
    void Keep(void* at, size_t size) {
        RecordCopy r{at, size, std::vector<unsigned char>(size)};
        std::memcpy(r.bytes.data(), at, size);
        records_.push_back(std::move(r));
    }

    static std::map<std::string, std::string> Environment() {
        std::map<std::string, std::string> env;
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq || eq == *e) continue;
            env.emplace(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
        }
        return env;
    }

    std::string cwd_;
    std::map<std::string, std::string> env_;
    std::vector<RecordCopy> records_;
    BYTE keys_[256] = {};
    POINT cursor_ = {};
    int cursorCount_ = 0;
};

}  // namespace processstate
