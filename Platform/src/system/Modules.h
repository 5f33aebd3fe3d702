// Modules that the layer provides itself. Code that the system loads by name at run time
// ("DSOUND.DLL" and its "DirectSoundCreate") is part of the layer here; its area registers
// the module once, before the system's first LoadLibraryA of it, and LoadLibraryA finds it
// by file name (ASCII case ignored, folders ignored) before it looks on disk.
#pragma once

#include <cstddef>

#include "Platform/WinBase.h"

namespace plat {

struct BuiltinExport {
    const char* name;
    FARPROC proc;
};

struct BuiltinModule {
    const char* fileName;           // as the system names it, e.g. "DSOUND.DLL"
    const BuiltinExport* exports;   // the table must live as long as the process
    size_t count;
};

// Registers a module; a later registration of the same file name replaces the earlier.
void RegisterBuiltinModule(const BuiltinModule& module);

}  // namespace plat
