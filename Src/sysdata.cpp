/*
 * Gives scripts block operations on their variables, system data files, and a few flags and
 * settings of the game. Each sys_ function takes its arguments from g_ScriptArgs and either calls
 * a plain function or does the small job itself; queries put their answer back into
 * g_ScriptArgs[0]. Ranges are checked before any variable is touched. File values pass through a
 * temporary array in both directions, so a load changes the variables only after the whole block
 * has been read.
 */
#include "Src/sysdata.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/Crt.h"
#include "Platform/FileUtil.h"
#include "Platform/Path.h"
#include "Platform/Win32.h"
#include "Script/YxFormat.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/config.h"
#include "Src/extraflags.h"
#include "Src/mainwndproc.h"

namespace {

// A range of variables that lies wholly inside 0-9999. A command given any other range
// touches nothing: a cut range would hand the script half of what it asked for.
bool VarRangeInside(int first, int count) {
    // Added in 64 bits so that a huge count cannot overflow into a small sum. First 9990 with
    // count 10 reaches 10000 and passes; count 11 is refused.
    return count > 0 && first >= 0 && int64_t(first) + count <= yxfmt::kVarCount;
}

// "<current folder>\<name>": 1, or 0 for a path of more than 259 characters or a name that
// would leave the game folder (the script names a file of the game folder, nothing else).
int SystemDataPath(const char* name, char (&path)[MAX_PATH]) {
    if (!name || !plat::IsSafeRelativePath(name)) return 0;
    char folder[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    // For a buffer that is too small the call answers the size it needs, so n at or above the
    // buffer size means that folder holds no usable path.
    if (n == 0 || n >= sizeof folder) return 0;
    const int written = std::snprintf(path, sizeof path, "%s\\%s", folder, name);
    return written > 0 && written < int(sizeof path) ? 1 : 0;
}

}  // namespace

// Answers 1 even when a range is refused, so the script cannot tell a skipped copy from a done
// one; VarFill does the same.
int VarCopy(int destination, int source, int count) {
    if (VarRangeInside(destination, count) && VarRangeInside(source, count)) yxCopyVars(destination, source, count);
    return 1;
}

int VarFill(int first, int value, int count) {
    if (VarRangeInside(first, count)) yxFillVars(first, value, count);
    return 1;
}

int ReadSystemDataFile(const char* path, int16_t* buffer, int count) {
    if (!path || !buffer || count <= 0) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    std::vector<uint8_t> bytes(size_t(count) * 2);
    // A file shorter than count values fails before buffer is touched. A longer one is accepted
    // and its tail ignored.
    const bool whole = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    if (!whole) return 0;
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234. Going through uint16_t brings
    // negative values back, so 0xFE, 0xFF gives -2.
    for (int i = 0; i < count; ++i) buffer[i] = int16_t(uint16_t(bytes[size_t(i) * 2] | bytes[size_t(i) * 2 + 1] << 8));
    return 1;
}

int WriteSystemDataFile(const char* path, const int16_t* buffer, int count) {
    if (!path || !buffer || count <= 0) return 0;
    std::vector<uint8_t> bytes(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        // The unsigned cast makes the shift on the next line work on the plain bit pattern of a
        // negative value.
        bytes[size_t(i) * 2] = uint8_t(uint16_t(buffer[i]));
        bytes[size_t(i) * 2 + 1] = uint8_t(uint16_t(buffer[i]) >> 8);
    }
    // Through a temporary file: a write that fails half-way keeps the old values.
    return plat::ReplaceFileContents(plat::ResolvePath(path).c_str(), bytes.data(), bytes.size()) ? 1 : 0;
}

int LoadSystemData(const char* name, int first, int count) {
    if (!VarRangeInside(first, count)) return 0;
    char path[MAX_PATH];
    if (!SystemDataPath(name, path)) return 0;
    // Reading into the variables directly could leave them half changed; they are written only
    // once the file has proved complete.
    std::vector<int16_t> values(static_cast<size_t>(count));
    if (!ReadSystemDataFile(path, values.data(), count)) return 0;
    yxWriteVars(values.data(), first, count);
    return 1;
}

int SaveSystemData(const char* name, int first, int count) {
    if (!VarRangeInside(first, count)) return 0;
    std::vector<int16_t> values(static_cast<size_t>(count));
    yxReadVars(values.data(), first, count);
    char path[MAX_PATH];
    if (!SystemDataPath(name, path)) return 0;
    return WriteSystemDataFile(path, values.data(), count);
}

int VarSort(int destination, int source, int count, int descending) {
    if (!VarRangeInside(destination, count) || !VarRangeInside(source, count)) return 1;
    yxCopyVars(destination, source, count);
    // The sort works directly in the variable array, which is why the destination range had to be
    // checked above.
    int16_t* v = g_ScriptVars + destination;
    // Exchange passes; each pass ends where the previous one made its last swap.
    for (int end = count - 1; end > 0;) {
        // Everything behind the last swap is already in order. For 3 1 2 4 ascending, the first
        // pass swaps at 0 and 1 and gives 1 2 3 4, so end becomes 1; the second pass compares one
        // pair, swaps nothing, and end 0 stops the loop.
        int lastSwap = 0;
        for (int i = 0; i < end; ++i) {
            // Strict comparisons leave equal neighbours alone, which keeps their order.
            const bool outOfOrder = descending ? v[i] < v[i + 1] : v[i] > v[i + 1];
            if (outOfOrder) {
                std::swap(v[i], v[i + 1]);
                lastSwap = i;
            }
        }
        end = lastSwap;
    }
    return 1;
}

int SetInGameFlag(int value) {
    g_GameState.inGame = value;
    return 1;
}

int32_t sys_VarCopy(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return VarCopy(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_VarFill(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return VarFill(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_LoadSystemData(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[MAX_PATH];
    // A name that cannot be fetched gives 0, the same answer as a failed load.
    if (GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) == -1) return 0;
    return LoadSystemData(name, g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_SaveSystemData(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[MAX_PATH];
    if (GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) == -1) return 0;
    return SaveSystemData(name, g_ScriptArgs[1], g_ScriptArgs[2]);
}

// Argument 1 is both the first source variable and the count.
int32_t sys_VarSort(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return VarSort(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_SetInGameFlag(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return SetInGameFlag(g_ScriptArgs[0]); }

int32_t sys_EnableTitleMenu(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    SetTitleMenuItem(g_ScriptArgs[0] != 0);
    return 1;
}

int32_t sys_GetDisplayMode(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    // The answer overwrites the first argument.
    g_ScriptArgs[0] = g_SysConfig.DrawMode;
    return 1;
}

int32_t sys_SetExtraFlag(ScriptVm* vm, int32_t, int32_t, CScriptEngine* engine) {
    char name[1024];
    CExtraFlags* flags = engine ? engine->GetExtraFlags() : nullptr;
    // A missing flag store or an unreadable name is passed over silently, and the command still
    // answers 1.
    if (flags && GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) != -1) flags->Set(name, 1);
    return 1;
}

int32_t sys_GetExtraFlag(ScriptVm* vm, int32_t, int32_t, CScriptEngine* engine) {
    char name[1024];
    CExtraFlags* flags = engine ? engine->GetExtraFlags() : nullptr;
    const bool named = flags && GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) != -1;
    // The name was fetched through argument 0 just before, so the slot can now take the answer. An
    // unreadable name counts as not unlocked.
    g_ScriptArgs[0] = named ? flags->Get(name) : 0;
    return 1;
}

// Variables first to first + count - 1 hold string numbers of image names.
int32_t sys_CountExtraFlags(ScriptVm* vm, int32_t, int32_t, CScriptEngine* engine) {
    // Both arguments are copied out first, since argument 0 receives the count at the end.
    const int first = g_ScriptArgs[0], count = g_ScriptArgs[1];
    CExtraFlags* flags = engine ? engine->GetExtraFlags() : nullptr;
    int unlocked = 0;
    if (flags && VarRangeInside(first, count)) {
        for (int i = 0; i < count; ++i) {
            char name[MAX_PATH];
            // Counts variables, not different images: the same unlocked name held by two variables
            // adds 2.
            if (GetStringArg(vm, g_ScriptVars[first + i], name, sizeof name) != -1 && flags->Get(name) != 0) ++unlocked;
        }
    }
    // A refused range or a missing flag store arrives here with 0.
    g_ScriptArgs[0] = unlocked;
    return 1;
}
