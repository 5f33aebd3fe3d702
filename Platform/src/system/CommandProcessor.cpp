// The built-in command processor and its recursive copy.
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/Command.h"
#include "Platform/Encoding.h"
#include "Platform/Path.h"

namespace fs = std::filesystem;

namespace {

// Switches of one xcopy run. Xcopy fills them in and Copier keeps its own copy, so they stay fixed
// while the tree is walked.
struct CopyOptions {
    bool subfolders = false;  // /S
    bool empty = false;       // /E
    bool goOn = false;        // /C
    bool show = false;        // /F
    bool hidden = false;      // /H
    bool readOnly = false;    // /R
};

// Windows wildcard matching without regard to case; "*.*" matches every name, as there.
bool Matches(const char* pattern, const char* name) {
    // Taken literally, this pattern would demand a dot and pass over a name such as "readme"; the
    // shortcut lets it through.
    if (std::string(pattern) == "*.*") return true;
    for (;;) {
        if (!*pattern) return !*name;
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            // The star tries each tail of the name in turn: for "*.dat" against "a.b.dat", the
            // tails "a.b.dat", ".b.dat", "b.dat" fail and ".dat" matches.
            for (const char* n = name; *n; ++n)
                if (Matches(pattern, n)) return true;
            return Matches(pattern, "");
        }
        // Pattern characters remain but the name is used up, so "a?" does not match "a": a
        // question mark has to consume something.
        if (!*name) return false;
        char a = *pattern, b = *name;
        // Only the ASCII letters are folded; other bytes must be equal.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != '?' && a != b) return false;
        ++pattern;
        ++name;
    }
}

// Walks a source tree and copies its files. The bool methods answer "carry on?", not "did it
// work?": under /C a failed step still returns true, and only failed() remembers it.
class Copier {
public:
    Copier(const CopyOptions& o) : o_(o) {}

    // Copies the matching names of one folder, and its subfolders when asked for.
    // False once an error ends the copy (without /C).
    bool Folder(const fs::path& from, const fs::path& to, const std::string& pattern) {
        std::error_code ec;
        fs::directory_iterator it(from, ec), end;
        if (ec) return Fail(from, ec);
        // The listing is finished before anything is copied, so files the copy creates cannot turn
        // up in the walk when source and destination are the same folder.
        std::vector<fs::directory_entry> entries;
        for (; it != end; it.increment(ec)) {
            if (ec) return Fail(from, ec);
            entries.push_back(*it);
        }
        for (const fs::directory_entry& e : entries) {
            std::string name = e.path().filename().string();
            // A leading dot marks a name as hidden here; without /H this skips whole folders as
            // well as files.
            if (!o_.hidden && !name.empty() && name[0] == '.') continue;
            std::error_code sec;
            fs::file_status st = e.status(sec);  // follows links, as a copy reads through them
            if (sec) {
                if (!Fail(e.path(), sec)) return false;
                continue;
            }
            if (fs::is_regular_file(st)) {
                // The pattern filters files only. Folders are entered whatever their name, so
                // "*.dat" with /S still finds matches further down.
                if (!Matches(pattern.c_str(), name.c_str())) continue;
                if (!File(e.path(), to / e.path().filename())) return false;
            } else if (fs::is_directory(st) && (o_.subfolders || o_.empty)) {
                // A linked folder is not entered: a link back up would never end.
                if (e.is_symlink(sec)) continue;
                fs::path sub = to / e.path().filename();
                // With /E the folder is made before its contents are looked at, so empty ones
                // appear too. With /S alone it is made by File, once a file in it is about to be
                // copied.
                if (o_.empty && !MakeFolder(sub)) return false;
                if (!Folder(e.path(), sub, pattern)) return false;
            }
        }
        return true;
    }

    // Creates missing parents as well; a folder that already exists counts as success.
    bool MakeFolder(const fs::path& p) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) return true;
        fs::create_directories(p, ec);
        if (ec) return Fail(p, ec);
        return true;
    }

    size_t copied() const { return copied_; }
    bool failed() const { return failed_; }

private:
    bool File(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        if (!MakeFolder(to.parent_path())) return false;
        // Compares the files themselves rather than their names, so a second spelling of the path
        // or a link to the same file is caught too.
        if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
            std::fprintf(stderr, "File cannot be copied onto itself: %s\n", from.c_str());
            return Fail();
        }
        if (fs::exists(to, ec) && !fs::is_regular_file(to, ec)) {
            std::fprintf(stderr, "Cannot overwrite %s\n", to.c_str());
            return Fail();
        }
        fs::file_status st = fs::status(to, ec);
        const bool exists = !ec && fs::exists(st);
        // Read-only means that the owner's write bit is clear. Without /R such a target is
        // refused; with /R the bit is set first so that the overwrite can open it.
        if (exists && (st.permissions() & fs::perms::owner_write) == fs::perms::none) {
            if (!o_.readOnly) {
                std::fprintf(stderr, "Access denied: %s\n", to.c_str());
                return Fail();
            }
            fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
            if (ec) return Fail(to, ec);
        }
        if (o_.show) std::printf("%s -> %s\n", from.c_str(), to.c_str());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail(to, ec);
        // The copy does not keep the read-only mark of its source.
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
        // Reached only after a successful copy, so refused and failed files stay out of the count.
        ++copied_;
        return true;
    }

    bool Fail(const fs::path& p, const std::error_code& ec) {
        std::fprintf(stderr, "%s: %s\n", p.c_str(), ec.message().c_str());
        return Fail();
    }
    // Every failure ends up here: it is recorded for the exit code, and the result says whether /C
    // lets the walk continue.
    bool Fail() {
        failed_ = true;
        return o_.goOn;
    }

    CopyOptions o_;
    size_t copied_ = 0;
    bool failed_ = false;
};

// Compares whole path components, so "/a/bc" is not within "/a/b". Equal paths do count as within.
bool Within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin(), o = outer.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Checks the arguments, resolves both ends and runs the Copier. Returns 0 when files were copied,
// 1 when none matched, 4 for unusable arguments or paths, 5 when any error occurred.
int Xcopy(const std::vector<std::string>& args) {
    // The paths come first and are taken as they are: a path may begin with '/' here.
    if (args.size() < 3 || args[1].empty() || args[2].empty()) {
        std::fprintf(stderr, "Invalid number of parameters\n");
        return 4;
    }
    std::vector<std::string> paths = {args[1], args[2]};
    CopyOptions o;
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Setting bit 0x20 folds case: 'E' (0x45) becomes 'e' (0x65). Anything but a slash and one
        // character gives 0 and is rejected below, so "/se" is invalid.
        char k = a.size() == 2 && a[0] == '/' ? static_cast<char>(a[1] | 0x20) : 0;
        switch (k) {
        case 'e': o.empty = true; break;
        case 's': o.subfolders = true; break;
        case 'c': o.goOn = true; break;
        case 'f': o.show = true; break;
        case 'h': o.hidden = true; break;
        case 'r': o.readOnly = true; break;
        // Accepted without effect, since existing files are overwritten without a question anyway.
        case 'y': break;
        default: std::fprintf(stderr, "Invalid switch - %s\n", a.c_str()); return 4;
        }
    }
    // The source: a folder, or a folder and a name pattern.
    std::string source = paths[0];
    std::string pattern = "*.*";
    fs::path from;
    std::error_code ec;
    const bool wild = source.find_first_of("*?") != std::string::npos;
    if (wild) {
        size_t sep = source.find_last_of("/\\");
        // "data\*.dat" splits into the folder "data\" and the pattern "*.dat"; without a separator
        // the folder is ".". The pattern becomes UTF-8 because it is compared with names read from
        // the file system.
        pattern = plat::Cp932ToUtf8(sep == std::string::npos ? source : source.substr(sep + 1));
        std::string folder = sep == std::string::npos ? std::string(".") : source.substr(0, sep + 1);
        // Wildcards are allowed in the last component only.
        if (folder.find_first_of("*?") != std::string::npos) {
            std::fprintf(stderr, "Invalid path\n");
            return 4;
        }
        from = plat::ResolvePath(folder.c_str());
    } else {
        from = plat::ResolvePath(source.c_str());
    }
    fs::file_status st = fs::status(from, ec);
    if (ec || !fs::is_directory(st)) {
        std::fprintf(stderr, "File not found - %s\n", plat::Cp932ToUtf8(source).c_str());
        return 4;
    }
    fs::path to = plat::ResolvePath(paths[1].c_str());
    // Nothing here asks whether a missing destination is meant as a folder: a folder that
    // is not there is refused, rather than made and filled as though it had been.
    if (!fs::is_directory(to, ec)) {
        std::fprintf(stderr, "Invalid path - %s\n", plat::Cp932ToUtf8(paths[1]).c_str());
        return 4;
    }
    // Full names, as the file list shows them.
    from = fs::absolute(from, ec).lexically_normal();
    to = fs::absolute(to, ec).lexically_normal();
    fs::path fromAbs = fs::weakly_canonical(from, ec);
    fs::path toAbs = fs::weakly_canonical(to, ec);
    // Copying /a into /a/b with subfolders would descend into its own output. Identical folders
    // pass this test, and File then refuses each file as a copy onto itself.
    if ((o.subfolders || o.empty) && fromAbs != toAbs && Within(toAbs, fromAbs)) {
        std::fprintf(stderr, "Cannot perform a cyclic copy\n");
        return 4;
    }
    Copier c(o);
    bool finished = c.Folder(from, to, pattern);
    std::printf("%zu File(s) copied\n", c.copied());
    std::fflush(stdout);
    // Both are needed in meaning: failed() also covers errors that /C stepped over, where the walk
    // itself finished.
    if (c.failed() || !finished) return 5;
    return c.copied() ? 0 : 1;
}

}  // namespace

namespace plat {

// args[0] is the command name, matched without regard to case, and the result is the command's
// exit code. An empty list does nothing and succeeds; an unknown name gives 9009.
int RunCommand(const std::vector<std::string>& args) {
    if (args.empty()) return 0;
    if (strcasecmp(args[0].c_str(), "xcopy") == 0 || strcasecmp(args[0].c_str(), "xcopy.exe") == 0)
        return Xcopy(args);
    std::fprintf(stderr, "'%s' is not recognized as an internal or external command.\n", args[0].c_str());
    return 9009;
}

}  // namespace plat
