// Mutexes, plain and named. A named mutex is shared within the process through a table of
// names, and across the user's processes through a lock file: the first process holds an
// exclusive flock on it for as long as its mutex lives, and writes its pid into it.
#include "system/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "Platform/WinBase.h"
#include "system/Errors.h"
#include "system/Sync.h"

namespace {

class NamedMutexObject : public plat::MutexObject {
public:
    ~NamedMutexObject() override;
    std::string name;
    int fd = -1;  // holds the flock when this process created the mutex first
};

struct Names {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<NamedMutexObject>> byName;
};
Names& GetNames() {
    static Names* n = new Names;
    return *n;
}

NamedMutexObject::~NamedMutexObject() {
    if (fd >= 0) ::close(fd);  // drops the flock; the file stays for the next holder
    Names& n = GetNames();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.byName.find(name);
    if (it != n.byName.end() && it->second.expired()) n.byName.erase(it);
}

// A folder only this user can use: made with mode 0700, then checked to be a real folder
// (not a link) owned by the user and closed to everyone else.
bool SafeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st;
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
            std::string dir = std::string(runtime) + "/sunpetal3";
            if (SafeFolder(dir)) return dir;
        }
    }
    std::string dir = "/tmp/sunpetal3-" + std::to_string(::getuid());
    return SafeFolder(dir) ? dir : std::string();
}

// Letters, digits, '.', '_' and '-' stay; every other byte becomes %XX, so that any name
// (Shift-JIS, separators) makes one plain file name. Long names end in a hash.
std::string FileNameFor(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            (c == '.' && !out.empty())) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > 200) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 150) + tail;
    }
    return out + ".lock";
}

}  // namespace

namespace plat {

std::string NamedMutexLockPath(const char* name) {
    if (!name) return std::string();
    std::string dir = LockFolder();
    return dir.empty() ? dir : dir + "/" + FileNameFor(name);
}

pid_t NamedMutexOwnerPid(const char* name) {
    const std::string path = NamedMutexLockPath(name);
    if (path.empty()) return 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    pid_t pid = 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);  // nobody holds it
    } else {
        char text[32] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        if (n > 0) {
            long v = std::strtol(text, nullptr, 10);
            if (v > 0 && v < long(INT32_MAX)) pid = pid_t(v);
        }
    }
    ::close(fd);
    return pid;
}

}  // namespace plat

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    const DWORD self = plat::CurrentThreadId();
    if (!name) {
        auto mutex = std::make_shared<plat::MutexObject>();
        if (initialOwner) mutex->Acquire(self);
        SetLastError(ERROR_SUCCESS);
        return plat::AddHandle(mutex);
    }

    Names& names = GetNames();
    std::lock_guard<std::mutex> g(names.lock);
    if (auto existing = names.byName[name].lock()) {  // opened again in this process
        SetLastError(ERROR_ALREADY_EXISTS);
        return plat::AddHandle(existing);
    }

    const std::string path = plat::NamedMutexLockPath(name);
    if (path.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        plat::FailFromErrno();
        return nullptr;
    }
    bool first = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            plat::FailFromErrno();
            ::close(fd);
            return nullptr;
        }
        first = false;  // another process holds it
        ::close(fd);
        fd = -1;
    } else {
        char text[32];
        int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, size_t(n), 0) != n) {
            // The pid is only a courtesy for a second start; the lock itself holds.
        }
    }

    auto mutex = std::make_shared<NamedMutexObject>();
    mutex->name = name;
    mutex->fd = fd;
    if (initialOwner && first) {
        std::lock_guard<std::mutex> s(plat::Sync().lock);
        mutex->Acquire(self);
    }
    names.byName[name] = mutex;
    HANDLE h = plat::AddHandle(mutex);
    SetLastError(first ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}
