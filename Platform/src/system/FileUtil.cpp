/*
 * Replaces a file's contents by writing a temporary file beside it and renaming that over the
 * target, so that a reader opening the path finds either the old contents or the new. A failure on
 * the way removes the temporary and leaves the target as it was.
 */
#include "Platform/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Platform/Path.h"

namespace plat {

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size) {
    if (!systemPath || (!data && size)) return false;
    const std::string target = ResolvePath(systemPath);
    std::string tmp = target + ".tmpXXXXXX";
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
    // mkstemp creates the file with mode 0600, so the usual permissions are set by hand. The data
    // is synced before the rename gives it the target's name.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace plat
