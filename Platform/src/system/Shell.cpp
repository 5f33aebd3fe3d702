// ShellExecuteA over posix_spawn: the program and an argument vector, no shell between.
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/Path.h"
#include "Platform/ShellApi.h"
#include "Platform/WinBase.h"
#include "system/Shell.h"

extern char** environ;

namespace plat {

// The Windows command-line rules: blanks separate arguments, double quotes group, a run of
// 2n backslashes before a quote gives n backslashes and the quote's meaning, 2n+1 gives n
// and a literal quote, other backslashes stay. Inside quotes "" is a literal quote.
std::vector<std::string> SplitCommandLine(const char* text) {
    std::vector<std::string> args;
    if (!text) return args;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') ++n, ++p;
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace plat

namespace {

bool IsProgram(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

bool Exists(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); }

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
    if (!file || !*file) return Result(SE_ERR_FNF);
    if (verb && *verb && strcasecmp(verb, "open") != 0) return Result(SE_ERR_NOASSOC);

    const bool hasDir = directory && *directory;
    const std::string dir = hasDir ? plat::ResolvePath(directory) : std::string(".");
    if (hasDir && !Exists(dir)) return Result(SE_ERR_PNF);

    const bool absolute = file[0] == '\\' || file[0] == '/' || (file[0] && file[1] == ':');
    std::string systemPath = (hasDir && !absolute) ? std::string(directory) + "\\" + file : std::string(file);
    std::string program = plat::ResolvePath(systemPath.c_str());
    if (!IsProgram(program) && systemPath.size() > 4 &&
        strcasecmp(systemPath.c_str() + systemPath.size() - 4, ".exe") == 0) {
        std::string bare = plat::ResolvePath(systemPath.substr(0, systemPath.size() - 4).c_str());
        if (IsProgram(bare) || !Exists(program)) program = bare;
    }
    if (!Exists(program)) return Result(SE_ERR_FNF);
    if (!IsProgram(program)) return Result(SE_ERR_ACCESSDENIED);
    // Absolute, since the child changes its directory before the program is opened.
    if (char* real = ::realpath(program.c_str(), nullptr)) {
        program = real;
        std::free(real);
    }

    // Arguments: the program, then the parameters in the file system's encoding.
    std::vector<std::string> args;
    args.push_back(program);
    for (std::string& a : plat::SplitCommandLine(parameters)) args.push_back(plat::Cp932ToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (hasDir) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing of ours leaks into it
#endif
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Result(rc == ENOMEM ? SE_ERR_OOM : rc == ENOENT ? SE_ERR_FNF : SE_ERR_ACCESSDENIED);

    // Collect the child's end so that it leaves no zombie behind.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Result(42);
}
