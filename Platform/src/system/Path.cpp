/*
 * Turns a Windows path in the system code page into a UTF-8 path for the POSIX file calls.
 * ResolvePath drops the drive, splits on both separators and rebuilds the path component by
 * component, matching names case-blind against the directory entries on disk. IsSafeRelativePath
 * is a separate test on the text alone and touches no disk. No state is kept between calls.
 */
#include "Platform/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"

namespace plat {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Splits on both separators; empty components (doubled separators) are dropped.
std::vector<std::string> Components(std::string_view p) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && IsSep(p[i])) ++i;
        size_t j = i;
        while (j < p.size() && !IsSep(p[j])) ++j;
        if (j > i) parts.emplace_back(p.substr(i, j - i));
        i = j;
    }
    return parts;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The directory entry of dir that equals name as the system compares names (the case of
// single-byte letters aside), if any.
bool FindFolded(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    const std::string wanted = Utf8ToCp932(name);
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (_stricmp(Utf8ToCp932(e->d_name).c_str(), wanted.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

std::string ResolvePath(const char* systemPath) {
    if (!systemPath) return std::string();
    // Converted before splitting, because the second byte of a Shift-JIS character can be 0x5C and
    // would otherwise split a name in two.
    std::string utf8 = Cp932ToUtf8(systemPath);
    std::string_view p(utf8);
    if (HasDrive(p)) p.remove_prefix(2);
    const bool absolute = !p.empty() && IsSep(p[0]);
    std::vector<std::string> parts = Components(p);

    std::string out = absolute ? "/" : "";
    bool exact = true;  // once a component is missing, the rest cannot exist either
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string base = out;
        std::string candidate = base + part;
        // An exact match wins over a folded one and spares the directory scan. A missing name
        // stays as given, so a file about to be created keeps its spelling.
        if (exact && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindFolded(base, part, found)) {
                candidate = base + found;
            } else {
                exact = false;
            }
        }
        out = candidate;
        if (i + 1 < parts.size()) out += '/';
    }
    // An empty path or a bare drive such as "C:" becomes ".", the current directory.
    if (out.empty()) out = absolute ? "/" : ".";
    return out;
}

bool IsSafeRelativePath(const char* systemPath) {
    if (!systemPath || !*systemPath) return false;
    std::string_view p(systemPath);
    if (HasDrive(p) || IsSep(p[0])) return false;
    for (const std::string& part : Components(p)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace plat
