// The folder browser: the desktop's own chooser program, started without a shell, or the
// test's answer. The item list handed out is the chosen path in the system's code page,
// allocated by the shell's allocator below.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/ShellApi.h"
#include "Platform/WinBase.h"

extern char** environ;

namespace {

// Hands the C heap out through the IMalloc interface. The single static instance isn't counted:
// AddRef and Release answer 1 and do nothing, so an extra Release by a caller does no harm.
class ShellMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }   // one allocator for the process
    ULONG Release() override { return 1; }
    // A request for zero bytes is raised to one, so that null means failure. In Realloc the same
    // step avoids realloc with size 0, which may free the block.
    void* Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
    void* Realloc(void* p, SIZE_T size) override { return std::realloc(p, size ? size : 1); }
    void Free(void* p) override { std::free(p); }
    // The C heap offers no standard way to ask for a block's size or owner, so this and DidAlloc
    // answer -1, "not known".
    SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
    int DidAlloc(void*) override { return -1; }
    void HeapMinimize() override {}
};

ShellMalloc g_malloc;

// Walks the colon-separated PATH and returns the first match, or an empty string. For
// "/usr/bin:/bin" the start goes 0, 9 and then 14, past the length of 13, which ends the loop.
// Empty elements are skipped, not taken as the current folder.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            struct stat st;
            // The regular-file test matters because folders usually carry execute permission as
            // well and would pass access.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Runs a chooser and reads the folder it prints. False on Cancel or when none can run.
bool RunChooser(const std::string& title, std::string* chosen) {
    std::vector<std::string> args;
    std::string program = FindOnPath("zenity");
    if (!program.empty()) {
        args = {program, "--file-selection", "--directory", "--title=" + title};
    } else if (!(program = FindOnPath("kdialog")).empty()) {
        const char* home = std::getenv("HOME");
        args = {program, "--title", title, "--getexistingdirectory", home ? home : "/"};
    } else {
        return false;
    }
    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that the dup2 action
    // makes as descriptor 1 doesn't inherit the flag, so the chooser's output still arrives.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The pointers refer into args, which must not change until posix_spawn has returned. The null
    // entry marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        // Blocks until the chooser closes its output. End of file can come because the parent has
        // closed its own write end above; otherwise this loop would wait forever.
        for (;;) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(out[0]);
    if (rc != 0) return false;
    int status = 0;
    // The child has to be collected even when it printed nothing, or it would remain as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A non-zero exit status is taken as Cancel, whatever was printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return false;
    *chosen = text;
    return true;
}

void LogBrowser(const char* log, UINT flags, const std::string& title) {
    std::string line = std::to_string(flags) + "\t" + title + "\n";
    int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

}  // namespace

// Tells the callback that the browser opened, gets a folder from the test variable or a chooser,
// and returns it as an allocated CP932 string. Null means Cancel or failure. The caller owns the
// result and frees it through the allocator from SHGetMalloc.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!info) return nullptr;
    std::string title = plat::Cp932ToUtf8(info->lpszTitle ? info->lpszTitle : "");
    if (const char* log = std::getenv("SP_TEST_FOLDER_LOG"); log && *log) LogBrowser(log, info->ulFlags, title);
    // The browser has no window of its own that messages could reach; the callback is still
    // told that it opened, as the callers set their first selection from there.
    static int browserTag;
    // The address of a static serves as a window handle that is not null. The call comes before
    // the chooser starts, and what the callback returns is ignored.
    if (info->lpfn) info->lpfn(reinterpret_cast<HWND>(&browserTag), BFFM_INITIALIZED, 0, info->lParam);
    std::string chosen;
    // A variable that is set but empty plays the user's Cancel; an unset one lets the real chooser
    // run.
    if (const char* answer = std::getenv("SP_TEST_FOLDER_ANSWER")) {
        if (!*answer) return nullptr;
        chosen = answer;
    } else if (!RunChooser(title, &chosen)) {
        return nullptr;
    }
    std::string path = plat::Utf8ToCp932(chosen);
    if (info->pszDisplayName) {
        size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // strncpy leaves out the terminator when the name fills the given length, so the last byte
        // is set separately.
        std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
        info->pszDisplayName[MAX_PATH - 1] = '\0';
    }
    auto* list = static_cast<char*>(g_malloc.Alloc(path.size() + 1));
    if (!list) return nullptr;
    std::memcpy(list, path.c_str(), path.size() + 1);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(list);
}

// Reads the list as the plain string that SHBrowseForFolderA allocated, so item lists of another
// origin don't fit here. A path that would not go into MAX_PATH bytes with its terminator yields
// an empty string and FALSE.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path) {
    if (!list || !path) return FALSE;
    const char* p = reinterpret_cast<const char*>(list);
    size_t n = std::strlen(p);
    if (n >= MAX_PATH) {
        path[0] = '\0';
        return FALSE;
    }
    std::memcpy(path, p, n + 1);
    return TRUE;
}

HRESULT SHGetMalloc(IMalloc** out) {
    if (!out) return E_INVALIDARG;
    *out = &g_malloc;
    return S_OK;
}
