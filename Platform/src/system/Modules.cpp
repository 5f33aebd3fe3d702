// LoadLibraryA, GetProcAddress and FreeLibrary: the layer's own modules first, then shared
// objects through dlopen on the system's paths.
#include "system/Modules.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Path.h"

namespace {

// One loaded module. Its address is the HMODULE that callers get, so records are held by pointer
// and stay put while the list grows. Either builtin or dl is set, and that choice decides how
// GetProcAddress searches.
struct Module {
    const plat::BuiltinModule* builtin = nullptr;
    void* dl = nullptr;
    std::string path;  // the shared object, for the reference count of a second load
    int refs = 1;
};

struct Modules {
    std::mutex lock;
    // A loaded module points at its registration: a deque keeps it in place when a later
    // one is added.
    std::deque<plat::BuiltinModule> builtins;
    std::vector<Module*> loaded;
};
// Allocated once and never deleted, so the lists and their lock outlast static destructors that
// may still free a module at exit.
Modules& Get() {
    static Modules* m = new Modules;
    return *m;
}

// Returns a pointer into the argument, not a copy: "C:\game\DSOUND.DLL" gives its "DSOUND.DLL"
// part. Without a separator the result is the argument itself, which LoadLibraryA uses to
// recognise a bare name.
const char* FilePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

bool IsFile(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFolder() {
    char exe[4096];
    // readlink writes no terminator, so the string below is built from the returned length. The
    // final slash is kept, so a file name can be appended directly.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    std::string s(exe, size_t(n));
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Only compares addresses and does not dereference h, so an unknown handle gives null. The caller
// must hold the lock.
Module* Find(HMODULE h, Modules& m) {
    for (Module* mod : m.loaded) {
        if (reinterpret_cast<HMODULE>(mod) == h) return mod;
    }
    return nullptr;
}

}  // namespace

namespace plat {

void RegisterBuiltinModule(const BuiltinModule& module) {
    Modules& m = Get();
    std::lock_guard<std::mutex> g(m.lock);
    for (BuiltinModule& b : m.builtins) {
        if (strcasecmp(b.fileName, module.fileName) == 0) {
            // Overwriting in place keeps the element's address, so a module already loaded from it
            // answers from the new exports.
            b = module;
            return;
        }
    }
    m.builtins.push_back(module);
}

}  // namespace plat

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Modules& m = Get();
    std::lock_guard<std::mutex> g(m.lock);
    const char* name = FilePart(fileName);
    for (const plat::BuiltinModule& b : m.builtins) {
        if (strcasecmp(FilePart(b.fileName), name) != 0) continue;
        // A second load of a built-in module returns the same handle with one more reference,
        // whatever folder or letter case the caller used.
        for (Module* mod : m.loaded) {
            if (mod->builtin && strcasecmp(FilePart(mod->builtin->fileName), name) == 0) {
                ++mod->refs;
                return reinterpret_cast<HMODULE>(mod);
            }
        }
        Module* mod = new Module;
        mod->builtin = &b;
        m.loaded.push_back(mod);
        return reinterpret_cast<HMODULE>(mod);
    }

    // A shared object: the path as the system gives it (relative to the current
    // directory), else a bare name in the program's folder. Never the loader's own search,
    // so that a name cannot pick up an unrelated library of the machine.
    std::string native = plat::ResolvePath(fileName);
    // The pointers are equal only when the name has no separator. A path with a folder therefore
    // gets no second try in the program's folder.
    if (!IsFile(native) && name == fileName) {
        std::string folder = ProgramFolder();
        if (!folder.empty()) native = plat::ResolvePath((folder + fileName).c_str());
    }
    if (!IsFile(native)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // dlopen searches the library paths for a name without a slash; "./" makes it open the file
    // found here.
    if (native.find('/') == std::string::npos) native = "./" + native;
    // The canonical path lets two spellings or links to one file share a record. If realpath
    // fails, the resolved path is used as it is.
    char* real = ::realpath(native.c_str(), nullptr);
    if (real) {
        native = real;
        std::free(real);
    }
    for (Module* mod : m.loaded) {
        if (mod->dl && mod->path == native) {
            ++mod->refs;
            return reinterpret_cast<HMODULE>(mod);
        }
    }
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols from serving later loads.
    void* dl = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Module* mod = new Module;
    mod->dl = dl;
    mod->path = native;
    m.loaded.push_back(mod);
    return reinterpret_cast<HMODULE>(mod);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    Modules& m = Get();
    std::lock_guard<std::mutex> g(m.lock);
    Module* mod = Find(module, m);
    if (!mod) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Lookups by ordinal (a name pointer below 65536) are not offered.
    if (!procName || uintptr_t(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (mod->builtin) {
        for (size_t i = 0; i < mod->builtin->count; ++i) {
            // Export names must match in case, unlike module file names.
            if (std::strcmp(mod->builtin->exports[i].name, procName) == 0) return mod->builtin->exports[i].proc;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* p = ::dlsym(mod->dl, procName);
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module) {
    Modules& m = Get();
    std::lock_guard<std::mutex> g(m.lock);
    Module* mod = Find(module, m);
    if (!mod) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Each successful load needs one free. After two loads of a module, the first free leaves 1
    // reference and the handle valid; the second goes on to unload it.
    if (--mod->refs > 0) return TRUE;
    for (size_t i = 0; i < m.loaded.size(); ++i) {
        if (m.loaded[i] == mod) {
            m.loaded.erase(m.loaded.begin() + long(i));
            break;
        }
    }
    if (mod->dl) ::dlclose(mod->dl);
    delete mod;
    return TRUE;
}
