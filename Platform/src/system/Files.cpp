// Files and folders on system paths, and the Microsoft runtime's file functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"
#include "Platform/Path.h"
#include "Platform/WinBase.h"
#include "system/Errors.h"

#undef fopen  // the real one, under the resolved path

namespace {

// One value per thread, so a failure on one thread does not disturb what another reads through
// GetLastError.
thread_local DWORD t_lastError = 0;

BOOL Fail() { return plat::FailFromErrno(); }

// Copies a UTF-8 native path out as a system (CP932) path, Windows-style result rules.
DWORD CopyOut(const std::string& native, DWORD size, LPSTR buffer) {
    std::string s = plat::Utf8ToCp932(native);
    // A missing or short buffer is left untouched and the needed size, terminator included, is
    // returned; success returns the length without it. For "/tmp" a size of 4 gives 5, and a size
    // of 5 copies the path and gives 4.
    if (!buffer || size < s.size() + 1) return DWORD(s.size() + 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return DWORD(s.size());
}

}  // namespace

namespace plat {

// Several errno values share one Windows code, and values not listed fall back to
// ERROR_ACCESS_DENIED, so the original errno can't be recovered from the result.
DWORD ErrorFromErrno(int e) {
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Reads errno as it stands, so it has to run right after the failed call, before another library
// call can change it.
BOOL FailFromErrno() {
    t_lastError = ErrorFromErrno(errno);
    return FALSE;
}

}  // namespace plat

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// Drops the 't' of the Microsoft text modes, so "rt" opens as "r", and passes the other letters
// on. At most seven are kept, which leaves room for the terminator in m.
FILE* WinFopen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    char m[8];
    size_t n = 0;
    for (const char* c = mode; *c && n + 1 < sizeof m; ++c) {
        if (*c != 't') m[n++] = *c;
    }
    m[n] = 0;
    std::string native = plat::ResolvePath(path);
    return ::std::fopen(native.c_str(), m);
}

int _stat(const char* path, struct _stat* out) {
    if (!path) return -1;
    struct stat st;
    if (::stat(plat::ResolvePath(path).c_str(), &st) != 0) return -1;
    if (out) {
        // Anything that is neither a folder nor a regular file, a device for instance, gets no
        // type bit, just its permission bits.
        out->st_mode = S_ISDIR(st.st_mode) ? _S_IFDIR : (S_ISREG(st.st_mode) ? _S_IFREG : 0);
        out->st_mode |= (st.st_mode & 0777);
        out->st_size = st.st_size;
    }
    return 0;
}

int _unlink(const char* path) { return path ? ::unlink(plat::ResolvePath(path).c_str()) : -1; }
int _mkdir(const char* path) { return path ? ::mkdir(plat::ResolvePath(path).c_str(), 0777) : -1; }
int _rmdir(const char* path) { return path ? ::rmdir(plat::ResolvePath(path).c_str()) : -1; }

// The mode bits are 2 for writing and 4 for reading, so 6 asks for both and 0 tests mere
// existence. They are translated one by one instead of being passed through.
int _access(const char* path, int mode) {
    if (!path) return -1;
    int m = F_OK;
    if (mode & 2) m |= W_OK;
    if (mode & 4) m |= R_OK;
    return ::access(plat::ResolvePath(path).c_str(), m);
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (!path) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (::stat(plat::ResolvePath(path).c_str(), &st) != 0) {
        Fail();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    // Read-only means that no write bit is set for owner, group or others: mode 0444 gets the
    // flag, 0644 does not. Whether this process may write is not considered.
    if (!(st.st_mode & 0222)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) return FALSE;
    return ::mkdir(plat::ResolvePath(path).c_str(), 0777) == 0 ? TRUE : Fail();
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (!path) return FALSE;
    return ::rmdir(plat::ResolvePath(path).c_str()) == 0 ? TRUE : Fail();
}

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return FALSE;
    return ::unlink(plat::ResolvePath(path).c_str()) == 0 ? TRUE : Fail();
}

// rename replaces an existing target silently, so without MOVEFILE_REPLACE_EXISTING the target is
// looked for first and the move refused if it is there.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) return FALSE;
    std::string a = plat::ResolvePath(from), b = plat::ResolvePath(to);
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::access(b.c_str(), F_OK) == 0) {
        t_lastError = ERROR_ALREADY_EXISTS;
        return FALSE;
    }
    return ::rename(a.c_str(), b.c_str()) == 0 ? TRUE : Fail();
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path) return FALSE;
    return ::chdir(plat::ResolvePath(path).c_str()) == 0 ? TRUE : Fail();
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        Fail();
        return 0;
    }
    return CopyOut(cwd, size, buffer);
}

// Asks the kernel for the running program's path, whatever module is passed, and hands it out in
// the system code page.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || !buffer || size == 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // readlink writes no terminator; the read above left one byte free for it.
    exe[n] = 0;
    std::string s = plat::Utf8ToCp932(exe);
    // Unlike CopyOut, a short buffer receives the start of the path. With size 5, four bytes and a
    // terminator are stored and 5 is returned, with ERROR_INSUFFICIENT_BUFFER set.
    if (s.size() + 1 > size) {
        std::memcpy(buffer, s.data(), size - 1);
        buffer[size - 1] = 0;
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return DWORD(s.size());
}
