/*
 * Wraps system calls for the mutex, processor, file and folder tests and picks paths apart. The
 * path functions share LastSeparator, which knows two-byte characters, except GetPathFolder, which
 * relies on the C runtime, and CutExtension, which needs only the last dot. The char* overloads
 * forward to the const ones, so both give the same position in the caller's string.
 */
#include "Base/SystemHelpers.h"

#include <cstring>

#include "Platform/Encoding.h"
#include "Platform/Win32.h"

namespace {

// The last '\' of the string, stepping over two-byte characters; null when there is none.
const char* LastSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        // The second byte can have the value of '\': 83 5C (hex) is one character in code page
        // 932. Testing p[1] keeps a lone lead byte at the end from carrying p past the terminator.
        if (plat::IsCp932LeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
        } else if (*p == '\\') {
            last = p;
        }
    }
    return last;
}

}  // namespace

int IsAlreadyRunning(HANDLE* mutex, const char* name) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    // Read straight after the creation, before another call can replace the error code.
    const DWORD error = GetLastError();
    if (mutex) *mutex = h;
    return (h && error == ERROR_ALREADY_EXISTS) ? 1 : 0;
}

int IsMMXSupported() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    if (info.dwProcessorType == PROCESSOR_INTEL_386 || info.dwProcessorType == PROCESSOR_INTEL_486) return 0;
    return IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
}

int MoveRectTo(RECT* rect, int x, int y) {
    if (!rect) return 0;
    // The size is taken before the corners change: (10, 20, 110, 70) moved to (0, 0) becomes (0,
    // 0, 100, 50).
    const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    rect->left = x;
    rect->top = y;
    rect->right = x + w;
    rect->bottom = y + h;
    return 1;
}

int FileExists(const char* path) {
    struct _stat st;
    return (path && _stat(path, &st) == 0) ? 1 : 0;
}

int DirectoryExists(const char* path) {
    struct _stat st;
    return (path && _stat(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) ? 1 : 0;
}

int MakeDirectory(const char* path) {
    // Tested first because CreateDirectoryA fails for a folder that already exists.
    if (DirectoryExists(path)) return 1;
    return (path && CreateDirectoryA(path, nullptr)) ? 1 : 0;
}

int CutExtension(char* path) {
    if (!path) return -1;
    // A '.' is never the second byte of a two-byte character, so a plain search is exact.
    char* dot = strrchr(path, '.');
    if (!dot) return -1;
    *dot = 0;
    return int(dot - path);
}

const char* GetFileNamePart(const char* path) {
    if (!path) return path;
    const char* sep = LastSeparator(path);
    return sep ? sep + 1 : path;
}
char* GetFileNamePart(char* path) { return const_cast<char*>(GetFileNamePart(static_cast<const char*>(path))); }

const char* GetExtensionPart(const char* path) {
    if (!path) return path;
    // Searching the file name alone keeps a dot in a folder from counting: "a.b\c" has no
    // extension.
    const char* name = GetFileNamePart(path);
    const char* dot = strrchr(name, '.');
    // Without a dot the result points at the string's own terminator, so it stays inside the
    // caller's buffer.
    return dot ? dot + 1 : name + strlen(name);
}
char* GetExtensionPart(char* path) { return const_cast<char*>(GetExtensionPart(static_cast<const char*>(path))); }

int GetDirectoryPart(const char* path, char* out, int size) {
    if (!path) return 0;
    const char* sep = LastSeparator(path);
    if (!sep) return 1;
    const size_t length = size_t(sep - path);
    // The negative test must precede the cast, which would turn -1 into a huge size. For
    // "C:\Game\a.exe" the length is 7, so size must be at least 9.
    if (size < 0 || size_t(size) < length + 2 || !out) return 0;
    memcpy(out, path, length);
    out[length] = 0;
    return 1;
}

void GetPathFolder(const char* path, char* out) {
    if (!path || !out) return;
    char drive[_MAX_DRIVE], dir[_MAX_DIR];
    // The folder part keeps its trailing separator; the null arguments leave out the name and
    // extension.
    _splitpath(path, drive, dir, nullptr, nullptr);
    _makepath(out, drive, dir, nullptr, nullptr);
}
