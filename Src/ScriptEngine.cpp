// The script engine host. The text event scripts join it with their own module.
#include "Src/ScriptEngine.h"

#include <cstring>
#include <new>

#include "Script/yxsnapshot.h"
#include "Src/extraflags.h"
#include "Src/tasklist.h"

CScriptEngine g_ScriptEngine;

// Set by a save-game load: the machine does not step in that frame. The main loop defines
// it; programs without the main loop (tools, tests of the engine alone) have none.
extern BYTE g_FrameInterrupt __attribute__((weak));

namespace {

// The entry script runs on a machine of this call depth.
constexpr int kEngineDepth = 16;

bool FrameInterrupted() { return &g_FrameInterrupt != nullptr && g_FrameInterrupt; }

}  // namespace

int SyscallCallback(ScriptVm* vm, int id, int count, void* engine) {
    if (!engine) return 0;
    return static_cast<CScriptEngine*>(engine)->Dispatch(vm, id, count - 1, engine) == 1 ? 1 : 0;
}

CScriptEngine::CScriptEngine() = default;

CScriptEngine::~CScriptEngine() {
    Close();
    m_commands.clear();
    m_scriptName.clear();
}

int CScriptEngine::Open(const char* archivePath, const char* scriptName, const void* savedState) {
    Close();
    RegistSyscalls(g_SyscallTable);
    if (!archivePath || !scriptName) {
        Close();
        return 0;
    }

    int archiveSize = arcGetHandleSize(archivePath);
    if (archiveSize < 0) {
        Close();
        return 0;
    }
    m_archiveMemory = new (std::nothrow) uint8_t[size_t(archiveSize)];
    if (!m_archiveMemory) {
        Close();
        return 0;
    }
    m_archive = arcOpen(archivePath, m_archiveMemory, archiveSize);
    if (!m_archive) {
        Close();
        return 0;
    }

    int workSize = yxGetWorkSize(kEngineDepth);
    m_machineMemory = new (std::nothrow) uint64_t[size_t(workSize) / sizeof(uint64_t) + 1];
    if (!m_machineMemory) {
        Close();
        return 0;
    }
    m_machine = yxInit(m_machineMemory, m_archive, kEngineDepth);

    // Without its unlock flags the game still runs; the commands then read 0.
    m_extraFlags = new (std::nothrow) CExtraFlags(m_archive, "extra");
    if (m_extraFlags) m_extraFlags->Load("SYSCONFIG.INI");

    runFlag = 1;
    m_scriptName = scriptName;

    if (savedState) {
        if (Restore(savedState, m_scriptName.c_str()) != 0) {
            Close();
            return 0;
        }
    } else if (yxRun(m_machine, m_scriptName.c_str(), m_scriptName.c_str(), nullptr, nullptr) == 2) {
        Close();
        return 0;
    }
    return 1;
}

void CScriptEngine::Close() {
    if (m_extraFlags) {
        m_extraFlags->Save("SYSCONFIG.INI");
        delete m_extraFlags;
        m_extraFlags = nullptr;
    }
    runFlag = 0;
    if (m_machine) {
        yxTerm(m_machine);
        m_machine = nullptr;
    }
    if (m_archive) {
        arcClose(m_archive);
        m_archive = nullptr;
    }
    delete[] m_machineMemory;
    m_machineMemory = nullptr;
    delete[] m_archiveMemory;
    m_archiveMemory = nullptr;
    m_scriptName.clear();
    m_commands.clear();
    // The step guard is left as it is: a close from inside a command (a load from a nested
    // frame) must not let the frames that follow step into a half-reopened engine.
}

int CScriptEngine::Step() {
    if (m_stepGuard) return 0;
    m_stepGuard = 1;
    int result = 0;
    if (runFlag && m_machine && !FrameInterrupted())
        result = yxRun(m_machine, m_scriptName.c_str(), nullptr, &SyscallCallback, this);
    m_stepGuard = 0;
    return result;
}

int CScriptEngine::RegistSyscalls(const SyscallEntry* table) {
    if (!table) return 1;
    for (const SyscallEntry* row = table; row->id != SYS_TABLE_END; ++row)
        if (row->handler) m_commands[row->id] = row->handler;
    return 1;
}

int CScriptEngine::Dispatch(ScriptVm* vm, int id, int argCount, void* user) {
    if (!vm || vm != m_machine) return 0;
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return 0;  // no handler: fails like a handler that returned 0
    // The handler may close the engine (a load): nothing of it is touched afterwards.
    return it->second(vm, id, argCount, static_cast<CScriptEngine*>(user)) ? 1 : 0;
}

int CScriptEngine::CallSyscall(int id, int argCount, void* user) {
    return Dispatch(m_machine, id, argCount, user) == 1 ? 1 : 0;
}

int CScriptEngine::Restore(const void* savedState, const char* scriptName) {
    if (!savedState || !m_machine) return 2;
    if (std::memcmp(savedState, VM_SNAPSHOT_MAGIC, 4) == 0)
        return yxRestore(m_machine, savedState, m_scriptName.c_str(), scriptName);
    // A text event script's state ("RPD2") is taken by the text event scripts' module.
    return 2;
}

int CScriptEngine::SaveState(void* buffer) {
    if (!m_machine) return 0;
    return yxSave(m_machine, buffer);
}

int CScriptEngine::CheckSavedState(const void* state, size_t size) {
    if (!state || size < 8) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(state);
    if (std::memcmp(p, VM_SNAPSHOT_MAGIC, 4) == 0) return yxCheckSnapshot(state, size);
    return 0;
}

int CScriptEngine::GetPosition(char* name, int size, int* position, int argIndex) {
    int pc = yxGetPosition(m_machine, name, size);
    if (position)
        *position = argIndex >= 0 && argIndex < yxfmt::kArgCount ? g_ScriptArgs[argIndex] : 0;
    return pc;
}

int GetStringArg(ScriptVm* vm, int index, char* buffer, int size) {
    if (index == 0xFFFF) return -1;
    return yxGetString(vm, index, buffer, size);
}

void GetStringArgOrEmpty(ScriptVm* vm, int index, char (&buffer)[1024]) {
    buffer[0] = '\0';
    if (GetStringArg(vm, index, buffer, sizeof buffer) < 0) buffer[0] = '\0';
}
