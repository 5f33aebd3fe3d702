// The directory search: FindFirstFileA, FindNextFileA, FindClose over one folder listing
// taken when the search starts.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"
#include "Platform/Path.h"
#include "Platform/WinBase.h"

namespace {

struct Found {
    std::string name;  // CP932
    DWORD attributes;
    uint64_t size;
    uint64_t writeTime;  // FILETIME units
};

// A search is a snapshot: the matches are gathered and sorted once, and next is the index of the
// entry that FindNextFileA hands out. The object's address serves as the handle.
struct Search {
    std::vector<Found> found;
    size_t next = 0;
};

// Guards the set of open searches and also each search's next. A handle is valid exactly while its
// pointer is in the set.
std::mutex g_searchLock;
std::set<Search*> g_searches;

// Length in bytes of the character that starts at s.
size_t CharLen(const char* s) { return (plat::IsCp932LeadByte((unsigned char)s[0]) && s[1]) ? 2 : 1; }

bool SameChar(const char* a, const char* b, size_t len) { return _strnicmp(a, b, len) == 0; }

// '*' any run of characters, '?' one character; the rest compares without ASCII case.
bool Match(const char* p, const char* n) {
    while (*p) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            // Tries the rest of the pattern at every character start, the empty end included:
            // "*.txt" on "a.txt" fails at "a.txt" and matches at ".txt". Stepping by CharLen keeps
            // a trail byte from being taken for a character.
            for (const char* s = n;; s += CharLen(s)) {
                if (Match(p, s)) return true;
                if (!*s) return false;
            }
        }
        // The name has run out but the pattern still wants a character, as with "a?" on "a". A
        // trailing '*' has already returned true above.
        if (!*n) return false;
        const size_t nl = CharLen(n);
        if (*p == '?') {
            ++p;
        } else {
            const size_t pl = CharLen(p);
            if (pl != nl || !SameChar(p, n, pl)) return false;
            p += pl;
        }
        n += nl;
    }
    return !*n;
}

uint64_t ToFileTime(const struct timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    const uint64_t epochDelta = 11644473600ull;
    // The epoch itself (tv_sec 0) gives 116444736000000000; 250 nanoseconds add 2, the remainder
    // being dropped.
    return (uint64_t(t.tv_sec) + epochDelta) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

// Copies the name with its terminating zero and no length check; FindFirstFileA keeps only names
// shorter than MAX_PATH.
void Fill(const Found& f, LPWIN32_FIND_DATAA data) {
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = f.attributes;
    FILETIME t = {DWORD(f.writeTime), DWORD(f.writeTime >> 32)};
    data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = t;
    data->nFileSizeHigh = DWORD(f.size >> 32);
    data->nFileSizeLow = DWORD(f.size);
    std::memcpy(data->cFileName, f.name.c_str(), f.name.size() + 1);
}

// The caller must hold g_searchLock. The handle is only compared as a pointer, not dereferenced,
// so an unknown value yields null.
Search* Lookup(HANDLE h) {
    Search* s = static_cast<Search*>(h);
    return g_searches.count(s) ? s : nullptr;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data || !*pattern) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const char* cut = pattern;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '\\' || *c == '/') cut = c + 1;
    }
    // The folder keeps its separator: "data\*.txt" splits into "data\" and "*.txt".
    std::string folder(pattern, cut);
    std::string namePattern(cut);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Match would demand a real dot for "*.*", which would leave out names such as "README".
    if (namePattern == "*.*") namePattern = "*";
    const std::string dir = plat::ResolvePath(folder.empty() ? "." : folder.c_str());

    Search* search = new Search;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            std::string name = plat::Utf8ToCp932(e->d_name);
            if (name.size() >= MAX_PATH || !Match(namePattern.c_str(), name.c_str())) continue;
            struct stat st;
            // Uses the name as readdir gave it, not the CP932 form. stat follows links, so a link
            // is listed as its target and a dangling one is skipped.
            if (::stat((dir + "/" + e->d_name).c_str(), &st) != 0) continue;
            Found f;
            f.name = name;
            if (S_ISDIR(st.st_mode)) {
                f.attributes = FILE_ATTRIBUTE_DIRECTORY;
                f.size = 0;
            } else if (S_ISREG(st.st_mode)) {
                // Read-only means that no write bit is set for anyone: 0444 has the flag, 0644
                // does not.
                f.attributes = FILE_ATTRIBUTE_ARCHIVE | ((st.st_mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY);
                f.size = uint64_t(st.st_size);
            } else {
                continue;
            }
            f.writeTime = ToFileTime(st.st_mtim);
            search->found.push_back(std::move(f));
        }
        ::closedir(d);
    } else {
        delete search;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (search->found.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // readdir promises no order; sorting by bytes makes the listing repeatable, with "B" before
    // "a".
    std::sort(search->found.begin(), search->found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    Fill(search->found[0], data);
    search->next = 1;
    // The lock is needed only from here, as no other thread can reach the search before it is in
    // the set.
    std::lock_guard<std::mutex> lock(g_searchLock);
    g_searches.insert(search);
    return search;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    std::lock_guard<std::mutex> lock(g_searchLock);
    Search* s = Lookup(handle);
    if (!s || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reaching the end leaves the search open; FindClose is still needed to free it.
    if (s->next >= s->found.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(s->found[s->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_searchLock);
    Search* s = Lookup(handle);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_searches.erase(s);
    delete s;
    return TRUE;
}
