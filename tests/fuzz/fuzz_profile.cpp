// Settings files: the profile functions of the platform on a damaged INI file, and the
// game's two settings readers on it.
#include <vector>

#include "FuzzSupport.h"
#include "Platform/Win32.h"
#include "Src/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("Save/SYSCONFIG.INI", data, size);
    fuzz::WriteFile("Save/CONFIG.INI", data, size);
    SysConfigLoad("SYSCONFIG.INI");
    ConfigLoad("CONFIG.INI");
    const char* path = "./Save/CONFIG.INI";
    std::vector<char> buffer(4096);
    GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), DWORD(buffer.size()), path);
    GetPrivateProfileStringA("config", nullptr, "", buffer.data(), DWORD(buffer.size()), path);
    GetPrivateProfileStringA("config", "a", "x", buffer.data(), 3, path);
    GetPrivateProfileSectionA("flag", buffer.data(), DWORD(buffer.size()), path);
    GetPrivateProfileSectionA("flag", buffer.data(), 5, path);
    GetPrivateProfileIntA("config", "a", -1, path);
    // The writers read the file they change.
    WritePrivateProfileStringA("config", "a", "1", path);
    WritePrivateProfileSectionA("flag", "val=x\0", path);
    fuzz::DropLogs();
    return 0;
}
