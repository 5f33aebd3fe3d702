// The script engine host. It runs the text event scripts in place of the machine while
// they exist, saves the running one's state in place of the machine's and keeps a restored
// text event script's state until it starts again. It owns the image unlock flags.
#include "Src/ScriptEngine.h"

#include <cstring>
#include <new>

#include "Platform/ByteReader.h"
#include "Script/yxsnapshot.h"
#include "Src/extraflags.h"
#include "Src/tasklist.h"
#include "Src/textscript.h"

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
    // After WinMain has returned no frame can run: the text event script goes quietly.
    if (m_textScript) m_textScript->SkipClosingFrame();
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
    // Deleting the text event script may run a nested frame; the step guard keeps it from
    // stepping this engine.
    m_textScript.reset();
    m_pendingTextState.clear();
    m_pendingTextState.shrink_to_fit();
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
    if (runFlag) {
        if (m_textScript) {
            // A line may load a saved game, which closes this engine and so deletes the
            // script; unique_ptr clears the member before it deletes.
            const int ran = m_textScript->Run();
            if (ran == 1 && m_textScript) m_textScript.reset();
            if (m_textScript) result = ran;
        }
        if (!m_textScript && m_machine && !FrameInterrupted())
            result = yxRun(m_machine, m_scriptName.c_str(), nullptr, &SyscallCallback, this);
    }
    m_stepGuard = 0;
    return result;
}

void CScriptEngine::StartTextScript(const char* name) {
    m_textScript.reset();
    const void* state = m_pendingTextState.empty() ? nullptr : m_pendingTextState.data();
    m_textScript.reset(new (std::nothrow) CTextScript(m_archive, name, state));
    m_pendingTextState.clear();
    m_pendingTextState.shrink_to_fit();
}

void CScriptEngine::DeleteTextScript() { m_textScript.reset(); }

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
    if (!IsTextScriptState(savedState, TEXT_SCRIPT_STATE_SIZE)) return 2;

    // A text event script's state: kept until the script starts again; its variables are
    // set now, and the compiled script replays from its entry label.
    plat::ByteReader r(savedState, TEXT_SCRIPT_STATE_SIZE);
    uint32_t size = 0;
    if (!r.skip(4) || !r.u32(size) || size != TEXT_SCRIPT_STATE_SIZE) return 2;
    try {
        const uint8_t* bytes = static_cast<const uint8_t*>(savedState);
        m_pendingTextState.assign(bytes, bytes + TEXT_SCRIPT_STATE_SIZE);
    } catch (const std::bad_alloc&) {
        m_pendingTextState.clear();
        return 2;
    }
    r.seek(TEXT_SCRIPT_STATE_VARS_OFFSET);
    for (int16_t& v : g_ScriptVars) r.i16(v);
    return yxRun(m_machine, scriptName, scriptName, nullptr, nullptr) == 2 ? 2 : 0;
}

int CScriptEngine::SaveState(void* buffer) {
    if (m_textScript) return m_textScript->SaveState(buffer);
    if (!m_machine) return 0;
    return yxSave(m_machine, buffer);
}

int CScriptEngine::CheckSavedState(const void* state, size_t size) {
    if (!state || size < 8) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(state);
    if (std::memcmp(p, VM_SNAPSHOT_MAGIC, 4) == 0) return yxCheckSnapshot(state, size);
    if (IsTextScriptState(state, size)) {
        uint32_t field = 0;
        plat::ByteReader(p + 4, 4).u32(field);
        return field == TEXT_SCRIPT_STATE_SIZE && size == TEXT_SCRIPT_STATE_SIZE ? 1 : 0;
    }
    return 0;
}

int CScriptEngine::GetPosition(char* name, int size, int* position, int argIndex) {
    if (m_textScript) {
        int line = 0;
        m_textScript->GetPosition(name, size, &line);
        if (position) *position = line;
        return line;
    }
    int pc = yxGetPosition(m_machine, name, size);
    if (position)
        *position = argIndex >= 0 && argIndex < yxfmt::kArgCount ? g_ScriptArgs[argIndex] : 0;
    return pc;
}

int GetStringArg(ScriptVm* vm, int index, char* buffer, int size) {
    // "No string" is the 16-bit value 0xFFFF, which the argument registers hold sign-extended.
    if (index == -1 || index == 0xFFFF) return -1;
    return yxGetString(vm, index, buffer, size);
}

void GetStringArgOrEmpty(ScriptVm* vm, int index, char (&buffer)[1024]) {
    buffer[0] = '\0';
    if (GetStringArg(vm, index, buffer, sizeof buffer) < 0) buffer[0] = '\0';
}
