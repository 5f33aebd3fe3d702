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

constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kTemporaryLetters = 6;  // mkstemp's XXXXXX

bool IsTemporaryLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes the temporary files of earlier replacements of target that never came to their
// rename (the process was killed between the two): "name.tmpXXXXXX" beside it.
void RemoveLeftovers(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        if (length != prefix.size() + kTemporaryLetters || std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        bool letters = true;
        for (size_t i = prefix.size(); i < length; ++i) letters = letters && IsTemporaryLetter(e->d_name[i]);
        if (!letters) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

}  // namespace

bool ReplaceFileContents(const char* systemPath, const void* data, size_t size) {
    if (!systemPath || (!data && size)) return false;
    const std::string target = ResolvePath(systemPath);
    // An existing file keeps its mode; one that its owner may not write is not replaced,
    // as opening it for writing would fail. The mode bits decide, whoever runs the program.
    mode_t mode = 0644;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return false;
        }
        mode = st.st_mode & 07777;
    }
    RemoveLeftovers(target);
    std::string tmp = target + kTemporaryMark + std::string(kTemporaryLetters, 'X');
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
