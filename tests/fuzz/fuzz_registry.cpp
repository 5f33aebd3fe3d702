// The updater's registry file: the game folder's value read from a damaged file.
#include <stdlib.h>

#include "FuzzSupport.h"
#include "Platform/Win32.h"
#include "Platform/WinReg.h"

// Reads values of one key through the registry functions, with the fuzz input as the registry
// file. The initializer names that file in the environment before the first input, and each run
// rewrites it and opens the key afresh.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::GameDir();
    setenv("SP_REGISTRY_FILE", (fuzz::GameDir() / "registry").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("registry", data, size);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Palvesk\\Sunpetal3", 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
        char value[MAX_PATH];
        for (const char* name : {"path", "data", "count", "@", ""}) {
            DWORD type = 0;
            DWORD got = sizeof value;
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &got);
            // The size is both input and output, so it is set again before each call: full buffer,
            // two bytes, then no buffer.
            got = 2;
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &got);
            got = 0;
            RegQueryValueExA(key, name, nullptr, &type, nullptr, &got);
        }
        RegCloseKey(key);
    }
    return 0;
}
