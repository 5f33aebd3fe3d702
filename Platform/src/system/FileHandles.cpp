// File handles (CreateFileA and its reads, writes and seeks) and the drive-type query.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "Platform/Path.h"
#include "Platform/WinBase.h"
#include "system/Errors.h"
#include "system/Handles.h"

namespace {

// Ties one descriptor to the handle table: the object owns fd and closes it when the last shared
// reference goes. Access rights are kept beside it because ReadFile and WriteFile check them
// before touching the descriptor.
class FileObject : public plat::KernelObject {
public:
    explicit FileObject(int fd, bool readable, bool writable) : fd(fd), readable(readable), writable(writable) {}
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
    const int fd;
    const bool readable, writable;
};

// Returns a shared reference, so the descriptor stays open until the calling function is done with
// it. A handle that is unknown or of another kind gives null with ERROR_INVALID_HANDLE already
// set, so callers just return their own failure value.
std::shared_ptr<FileObject> FindFile(HANDLE h) {
    auto f = plat::FindHandleAs<FileObject>(h);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

}  // namespace

// Turns access and disposition into open flags, opens the resolved path and registers the
// descriptor as a handle. The share mode, security, attribute and template arguments are unnamed
// and have no effect.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    // With neither access bit the file is still opened with O_RDONLY, as open needs some mode, but
    // r stays false and ReadFile refuses the handle. A query such as GetFileSize works on it.
    int flags = O_CLOEXEC | (r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        // Truncating needs write access, so a request without GENERIC_WRITE is refused before
        // anything is opened.
        if (!w) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    const std::string native = plat::ResolvePath(path);
    struct stat st;
    // Must be asked before open, which may create the file and so hide whether it was there. The
    // answer decides the last error at the end.
    const bool existed = ::stat(native.c_str(), &st) == 0;
    // A read-only open of a folder would succeed on Linux, so folders are turned away here.
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) {
        // The shared table maps EEXIST to ERROR_ALREADY_EXISTS; a failed CREATE_NEW has to report
        // ERROR_FILE_EXISTS instead, hence the special case.
        DWORD e = errno == EEXIST ? ERROR_FILE_EXISTS : plat::ErrorFromErrno(errno);
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = plat::AddHandle(std::make_shared<FileObject>(fd, r, w));
    // Windows reports an existing file that was opened anyway.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return h;
}

// Loops until toRead bytes have arrived or the file ends, since one read call may deliver less
// than asked. The count is zeroed first, so that it is defined on the early failures too.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    auto f = FindFile(file);
    if (!f) return FALSE;
    if (overlapped || (!buffer && toRead) || !f->readable) {
        SetLastError(overlapped ? ERROR_NOT_SUPPORTED : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    char* p = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(f->fd, p + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error in the middle still reports the bytes already placed in the buffer,
            // although the result is FALSE.
            if (read) *read = done;
            return plat::FailFromErrno();
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += DWORD(n);
    }
    if (read) *read = done;
    return TRUE;
}

// Mirror of ReadFile: a short write is continued from where it stopped, and an interrupted one is
// repeated. On an error the count tells how much had been written before it.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    auto f = FindFile(file);
    if (!f) return FALSE;
    if (overlapped || (!buffer && toWrite) || !f->writable) {
        SetLastError(overlapped ? ERROR_NOT_SUPPORTED : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(f->fd, p + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return plat::FailFromErrno();
        }
        done += DWORD(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Works out the absolute target from a base and the signed distance, then seeks there. The new
// position comes back split: low 32 bits as the result, high 32 bits through distanceHigh.
// Position 0x100000005 returns 5 and stores 1.
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method) {
    auto f = FindFile(file);
    if (!f) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high part the distance is a signed 32-bit value; with it, a 64-bit one.
    int64_t d = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : int64_t(distance);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ::lseek(f->fd, 0, SEEK_CUR) : ::lseek(f->fd, 0, SEEK_END);
    if (base < 0) {
        plat::FailFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    // Adding up the target here lets a position before the start be reported as
    // ERROR_NEGATIVE_SEEK; lseek itself would fail with EINVAL, which maps to
    // ERROR_INVALID_PARAMETER.
    const int64_t target = int64_t(base) + d;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(f->fd, off_t(target), SEEK_SET);
    if (pos < 0) {
        plat::FailFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = LONG(uint64_t(pos) >> 32);
    SetLastError(ERROR_SUCCESS);  // callers tell a real 0xFFFFFFFF position by the last error
    return DWORD(uint64_t(pos) & 0xFFFFFFFFu);
}

// Splits the 64-bit size like SetFilePointer does its position: 5368709120 bytes (0x140000000)
// store 1 in sizeHigh and return 0x40000000. The last error is cleared on success because a low
// half of 0xFFFFFFFF looks the same as INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto f = FindFile(file);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) {
        plat::FailFromErrno();
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = uint64_t(st.st_size);
    if (sizeHigh) *sizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE file) {
    auto f = FindFile(file);
    if (!f) return FALSE;
    return ::fsync(f->fd) == 0 ? TRUE : plat::FailFromErrno();
}

// Makes the current position the file's length: bytes beyond it are cut off, and a position past
// the old end extends the file with zeros.
BOOL SetEndOfFile(HANDLE file) {
    auto f = FindFile(file);
    if (!f) return FALSE;
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return plat::FailFromErrno();
    return TRUE;
}

// Classifies the file system under a path by the type number statfs reports. Null and empty paths
// count as the current folder.
UINT GetDriveTypeA(LPCSTR rootPath) {
    // A drive letter or a lone separator stands for the file system the program runs on.
    std::string native = ".";
    if (rootPath && *rootPath) {
        std::string p(rootPath);
        const bool driveOnly = (p.size() == 2 || p.size() == 3) && p[1] == ':' && (p.size() == 2 || p[2] == '\\' || p[2] == '/');
        const bool sepOnly = p == "\\" || p == "/";
        if (!driveOnly && !sepOnly) native = plat::ResolvePath(rootPath);
    }
    // Code written for drive roots cuts its paths to three characters ("C:\\"); here such a
    // cut ("/ho") names no folder. A path that does not exist stands for the nearest folder
    // above it that does, on whose file system it would be.
    struct statfs fs;
    // Climbs one folder at a time while the path is missing. "/ho" becomes "/", and "a/b" becomes
    // "a" and then ".". Each step shortens the path until one of these two ends is reached, so the
    // loop ends.
    while (::statfs(native.c_str(), &fs) != 0) {
        // Only a missing path is worth climbing from; another error, such as a denied search,
        // would not be answered by the parent.
        if (errno != ENOENT && errno != ENOTDIR) return DRIVE_NO_ROOT_DIR;
        const size_t slash = native.find_last_of('/');
        if (native == "/" || native == ".") return DRIVE_NO_ROOT_DIR;
        native = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    }
    // The cast keeps type numbers with the top bit set, such as 0xFF534D42, equal to the unsigned
    // case labels even where f_type is a signed 32-bit field.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case CODA_SUPER_MAGIC:
    case 0x6B414653ul:  // AFS
    case 0x01021997ul:  // 9p
        return DRIVE_REMOTE;
    case ISOFS_SUPER_MAGIC:
    case 0x15013346ul:  // UDF
        return DRIVE_CDROM;
    default:
        return DRIVE_FIXED;  // every local file system, tmpfs and overlays included
    }
}
