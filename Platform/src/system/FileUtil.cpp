#include "Platform/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Path.h"

namespace plat {

namespace {

// The temporary files are named after the file they replace: its name, ".tmp" and the
// six characters that mkstemp puts in place of the X's.
const char kTempSuffix[] = ".tmpXXXXXX";
const size_t kTempSuffixLength = sizeof kTempSuffix - 1;
const size_t kTempMarkLength = 4;  // ".tmp"

bool IsTempName(const char* name, const std::string& base) {
    const size_t n = std::strlen(name);
    if (n != base.size() + kTempSuffixLength) return false;
    if (base.compare(0, base.size(), name, base.size()) != 0) return false;
    if (std::memcmp(name + base.size(), kTempSuffix, kTempMarkLength) != 0) return false;
    for (size_t i = base.size() + kTempMarkLength; i < n; ++i) {
        const char c = name[i];
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// A process that ended between making its temporary file and the rename (killed, or the
// machine went down) left the file behind; the next replacement of the same file clears
// them away, so that they cannot pile up in the folder.
void RemoveLeftovers(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTempName(e->d_name, base)) continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size) {
    if (!systemPath || (!data && size)) return false;
    const std::string target = ResolvePath(systemPath);
    // The new file keeps the mode of the one it replaces. A file that its owner may not
    // write is not replaced, as opening it for writing would fail; the mode bits decide,
    // since a check of access rights says yes to everything when run as root.
    mode_t mode = 0644;
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
        if (!(old.st_mode & S_IWUSR)) return false;
        mode = old.st_mode & 0777;
    }
    RemoveLeftovers(target);
    std::string tmp = target + kTempSuffix;
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += w;
        left -= size_t(w);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace plat
