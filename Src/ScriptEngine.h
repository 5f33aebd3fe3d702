// The script engine: runs the scenario's entry script on a script machine of depth 16 and
// maps the machine's command ids to the game's command handlers through g_SyscallTable.
// RunFrame steps it once per frame, before the task list, so at most one script command
// runs per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/WinTypes.h"
#include "Script/YxCommands.h"
#include "Script/arc.h"
#include "Script/yx.h"

class CScriptEngine;
class CExtraFlags;
class CTextScript;

// Variable 701 tells the scenario why it restarted: 2 after a return to the title, 1
// after a load, 0 when a text event script resumes.
inline constexpr int VAR_RESTART_REASON = 701;

// A command's handler: (machine, command id, number of arguments after argument 0, engine);
// nonzero for success. A result of 0 does not stop the script.
typedef int32_t (*SyscallHandler)(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);

struct SyscallEntry {
    int32_t id;
    SyscallHandler handler;
};

// The command table, ended by the row {SYS_TABLE_END, none}.
extern const SyscallEntry g_SyscallTable[];

// The machine's command callback: hands the command to the engine given as user value.
int SyscallCallback(ScriptVm* vm, int id, int count, void* engine);

// The result of a command's body, also handed back to the script in argument 0.
inline int32_t CommandResult(int32_t result) {
    g_ScriptArgs[0] = result;
    return result;
}

// A command's string argument: -1 when the index says "none" (0xFFFF, which an argument
// register holds sign-extended as -1), else the bytes copied (at most size - 1 and a NUL).
int GetStringArg(ScriptVm* vm, int index, char* buffer, int size);
// The same into a command's 1024-byte buffer, where "none" reads as the empty string.
void GetStringArgOrEmpty(ScriptVm* vm, int index, char (&buffer)[1024]);

class CScriptEngine {
public:
    CScriptEngine();
    ~CScriptEngine();
    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    // Opens the archive, sets up the machine and calls the entry label of the entry script
    // (both named scriptName), or restores a saved state ("RPD1" or "RPD2", which
    // CheckSavedState has passed). 1 on success; 0 with everything closed.
    int Open(const char* archivePath, const char* scriptName, const void* savedState);
    // Stops and releases everything; may run any number of times. The step guard stays as
    // it is, so a close from inside a step does not let a nested frame step again.
    void Close();
    // One frame's script work: 1 when the script has ended, 0 or 2 otherwise. While a text
    // event script exists it runs in place of the machine; in the frame in which it runs out
    // it is deleted and the machine steps.
    int Step();

    // Deletes a running text event script and starts the one of that name from the archive,
    // with the state restored from a saved game when one is pending (then freed).
    void StartTextScript(const char* name);
    void DeleteTextScript();
    CTextScript* GetTextScript() const { return m_textScript.get(); }
    bool HasPendingTextState() const { return !m_pendingTextState.empty(); }

    int RegistSyscalls(const SyscallEntry* table);
    // 0 unless vm is this engine's machine and the id has a handler; else 1 when the handler
    // returned nonzero, 0 when it returned 0.
    int Dispatch(ScriptVm* vm, int id, int argCount, void* user);
    int CallSyscall(int id, int argCount, void* user);

    // The size of the saved state (no buffer) or the bytes of it: while a text event script
    // runs its state ("RPD2", TEXT_SCRIPT_STATE_SIZE bytes), else the machine's snapshot
    // ("RPD1"); 0 while the engine is closed.
    int SaveState(void* buffer);
    // 1 when a saved state of size bytes (as read from a save file) is one that Open takes:
    // a machine snapshot or a text event script's state whose size field is the size
    // given. Open itself trusts the block to hold the bytes its size field names.
    static int CheckSavedState(const void* state, size_t size);
    // The current script's file name (at most size - 1 characters) and, when position is
    // given, g_ScriptArgs[argIndex]; while a text event script runs, its name and line
    // number.
    int GetPosition(char* name, int size, int* position, int argIndex);

    ScriptVm* GetMachine() const { return m_machine; }
    // The image unlock flags, or none when they could not be made.
    CExtraFlags* GetExtraFlags() const { return m_extraFlags; }
    ArcHandle* GetArchive() const { return m_archive; }
    bool HasHandler(int id) const { return m_commands.count(id) != 0; }
    // True while a step runs (also inside the nested frames of a command's wait).
    bool IsStepping() const { return m_stepGuard != 0; }

    // 1 = the script may run; a command that waits sets 0 and its task sets 1 again.
    int32_t runFlag = 0;

private:
    int Restore(const void* savedState, const char* scriptName);

    uint8_t* m_archiveMemory = nullptr;
    uint64_t* m_machineMemory = nullptr;  // 8-byte aligned, as the machine needs
    ArcHandle* m_archive = nullptr;
    ScriptVm* m_machine = nullptr;
    CExtraFlags* m_extraFlags = nullptr;
    std::string m_scriptName;
    std::map<int32_t, SyscallHandler> m_commands;
    std::unique_ptr<CTextScript> m_textScript;
    uint8_t m_stepGuard = 0;
    std::vector<uint8_t> m_pendingTextState;  // an "RPD2" block kept from a restore
};

extern CScriptEngine g_ScriptEngine;
