/*
 * Reads files by name from an archive, from an archive nested in an entry of another, or, with a
 * null handle, straight from disk. The caller asks for a handle size, supplies a block of that
 * size, and opening fills it with the checked directory, so lookups by name need no disk access.
 * An entry is then an index into that directory, or a file handle when there is no archive.
 * Entries of one archive, nested ones included, share a single file pointer: opening or seeking
 * one moves it for the rest, so a caller switching between entries must seek before reading.
 */
#include "Script/arc.h"

#include <cstring>
#include <string>

#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Platform/WinBase.h"

namespace {

// With a null archive handle, the entry number handed to callers is the system file handle itself;
// this turns it back.
HANDLE AsFile(INT_PTR entry) { return reinterpret_cast<HANDLE>(entry); }

// Other readers may hold the file open at the same time, but opening it for writing is refused
// while this handle lives.
HANDLE OpenForRead(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Names of plain files come from scripts: they must stay below the current directory.
HANDLE OpenPlain(const char* name) {
    if (!name || !plat::IsSafeRelativePath(name)) return INVALID_HANDLE_VALUE;
    return OpenForRead(name);
}

// A low half of 0xFFFFFFFF can be part of a real size, so only the last error tells it from a
// failure. It is cleared first because a success need not reset an older error.
int64_t SizeOf(HANDLE file) {
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
    return (int64_t(high) << 32) | low;
}

// A size as the int the interface hands out, -1 when it cannot be told.
int SizeResult(int64_t size) { return (size < 0 || size > INT32_MAX) ? -1 : int(size); }

// Succeeds only when all n bytes arrive. A short read at the end of the file counts as failure,
// although the buffer may be partly filled and the file pointer moved.
bool ReadAll(HANDLE file, void* buffer, size_t n) {
    if (n > 0xFFFFFFFFu) return false;
    DWORD got = 0;
    return ReadFile(file, buffer, DWORD(n), &got, nullptr) && got == n;
}

// Positions stop at INT32_MAX because the move is given as a signed 32-bit LONG with no high half.
// An entry that starts beyond that cannot be opened, even in a larger archive file.
bool SeekTo(HANDLE file, int64_t pos) {
    if (pos < 0 || pos > INT32_MAX) return false;
    return SetFilePointer(file, LONG(pos), nullptr, FILE_BEGIN) == DWORD(pos);
}

int64_t Tell(HANDLE file) {
    DWORD pos = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    return pos == INVALID_SET_FILE_POINTER ? -1 : int64_t(pos);
}

// The header of an archive (top-level or nested) held by a container of the given size:
// false for a wrong magic, a negative count or a directory that does not lie inside.
bool ParseHeader(const uint8_t (&h)[ARC_HEADER_SIZE], int64_t containerSize, int32_t& count,
                 uint32_t& directory) {
    if (std::memcmp(h, ARC_MAGIC, 4) != 0) return false;
    std::memcpy(&count, h + ARC_COUNT_OFFSET, 4);
    std::memcpy(&directory, h + ARC_DIRECTORY_OFFSET, 4);
    if (count < 0) return false;
    // The sum is made in 64 bits so that a huge count cannot wrap round to a small end. A
    // container size of -1, from a failed size query, refuses every header because the end is
    // never negative. The INT32_MAX limit also lets callers cast the directory offset and its byte
    // length to int. A count of 0 is valid.
    const int64_t end = int64_t(directory) + int64_t(count) * int64_t(ARC_ENTRY_SIZE);
    return end <= containerSize && end <= INT32_MAX;
}

// Cuts every name to 15 characters and refuses an entry whose bytes leave the container.
bool CheckEntries(ArcEntry* entries, int32_t count, int64_t containerSize) {
    for (int32_t i = 0; i < count; ++i) {
        // Stored names may fill their field without a terminator. Ending them here is what lets
        // the string functions run on them later.
        entries[i].name[ARC_NAME_MAX] = '\0';
        // Widening comes before the addition: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32
        // bits and pass. An empty entry placed exactly at the container's end is accepted.
        if (int64_t(entries[i].offset) + int64_t(entries[i].size) > containerSize) return false;
    }
    return true;
}

// Case is ignored. An asked name over 15 characters finds nothing, even if its first 15 equal a
// stored name that was cut.
bool SameName(const char* stored, const char* asked) {
    return std::strlen(asked) <= ARC_NAME_MAX && _strnicmp(stored, asked, ARC_NAME_SIZE) == 0;
}

// Scans in directory order, so of two entries with the same name the first is found.
int FindIn(const ArcEntry* entries, int32_t count, const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (SameName(entries[i].name, name)) return i;
    }
    return -1;
}

// The destination must have room for 15 characters and the terminator.
void CopyName(const ArcEntry& e, char* destination) {
    size_t n = strnlen(e.name, ARC_NAME_MAX);
    std::memcpy(destination, e.name, n);
    destination[n] = '\0';
}

// Serves both handle types, which each have count and entries. A handle whose opening failed has
// count 0 and so refuses every index.
template <class Handle>
const ArcEntry* EntryAt(Handle* handle, INT_PTR entry) {
    if (!handle || entry < 0 || entry >= handle->count) return nullptr;
    return &handle->entries[entry];
}

// One part of arcMatchWildcard: the candidate built from a pattern part against a name part.
std::string BuildPart(const char* p, const char* pEnd, const char* n, const char* nEnd) {
    std::string out;
    for (; p < pEnd; ++p) {
        // A star takes the whole rest of the name part and ends the work, so pattern characters
        // after it in the same part have no effect.
        if (*p == '*') {
            out.append(n, nEnd);
            break;
        }
        if (*p == '?') {
            // A question mark copies one name character, or nothing once the name part is used up,
            // so "ab?" also builds "ab" from "ab".
            if (n < nEnd) out += *n++;
        } else {
            // A literal goes in as the pattern has it and skips one name character. A difference
            // shows up only when the caller compares the finished candidate with the name.
            out += *p;
            if (n < nEnd) ++n;
        }
    }
    return out;
}

}  // namespace

// ---- opening and closing an archive ----------------------------------------------------

int arcGetHandleSize(const char* path) {
    // The result is the block size arcOpen needs for this archive. The file is opened and closed
    // again here, and only its header is read.
    if (!path) return -1;
    HANDLE file = OpenForRead(path);
    if (file == INVALID_HANDLE_VALUE) return -1;
    uint8_t header[ARC_HEADER_SIZE];
    int32_t count = 0;
    uint32_t directory = 0;
    const bool ok = ReadAll(file, header, sizeof header) &&
                    ParseHeader(header, SizeOf(file), count, directory);
    CloseHandle(file);
    return ok ? int(ARC_HANDLE_HEADER_SIZE + size_t(count) * ARC_ENTRY_SIZE) : -1;
}

// The returned handle is the caller's block itself, so the block must outlive it, and arcClose
// does not free it. The archive file stays open until arcClose.
ArcHandle* arcOpen(const char* path, void* block, int blockSize) {
    if (!path || !block) return nullptr;
    HANDLE file = OpenForRead(path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    ArcHandle* h = static_cast<ArcHandle*>(block);
    const int64_t fileSize = SizeOf(file);
    uint8_t header[ARC_HEADER_SIZE];
    int32_t count = 0;
    uint32_t directory = 0;
    // The block size is checked before anything is written to the block, since the directory read
    // below fills it up to the last entry.
    bool ok = ReadAll(file, header, sizeof header) && ParseHeader(header, fileSize, count, directory) &&
              int64_t(blockSize) >= int64_t(ARC_HANDLE_HEADER_SIZE) + int64_t(count) * int64_t(ARC_ENTRY_SIZE);
    if (ok) {
        h->file = file;
        h->openCount = 0;
        h->position = 0;
        h->count = count;
        ok = SeekTo(file, directory) && ReadAll(file, h->entries, size_t(count) * ARC_ENTRY_SIZE) &&
             CheckEntries(h->entries, count, fileSize);
    }
    if (!ok) {
        CloseHandle(file);
        // Even a failed opening leaves the block as a closed, empty handle, provided its fixed
        // part fits. A smaller block is not touched.
        if (int64_t(blockSize) >= int64_t(ARC_HANDLE_HEADER_SIZE)) {
            h->file = nullptr;
            h->count = 0;
        }
        return nullptr;
    }
    return h;
}

// Clearing the file makes a second close return 0 instead of closing a system handle twice.
int arcClose(ArcHandle* handle) {
    if (!handle || !handle->file) return 0;
    int result = CloseHandle(handle->file);
    handle->file = nullptr;
    return result;
}

// ---- entries --------------------------------------------------------------------------------

int arcFindEntry(ArcHandle* handle, const char* name) {
    return handle ? FindIn(handle->entries, handle->count, name) : -1;
}

// Without an archive the result is a new system handle that arcFileClose must close. With one, no
// new file is opened: the shared pointer moves to the entry's start and the open count goes up.
// Both ways report failure as -1.
INT_PTR arcFileOpen(ArcHandle* handle, const char* name) {
    if (!handle) {
        HANDLE file = OpenPlain(name);
        return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
    }
    int index = FindIn(handle->entries, handle->count, name);
    if (index < 0) return -1;
    const uint32_t offset = handle->entries[index].offset;
    if (!SeekTo(handle->file, offset)) return -1;
    ++handle->openCount;
    handle->position = int32_t(offset);
    return index;
}

int arcFileClose(ArcHandle* handle, INT_PTR entry) {
    // Only a plain file is really closed here. For an archive entry just the count drops, and the
    // archive file stays open for the others.
    if (!handle) return CloseHandle(AsFile(entry)) ? 1 : 0;
    if (!EntryAt(handle, entry)) return 0;
    --handle->openCount;
    return 1;
}

int arcFileSize(ArcHandle* handle, INT_PTR entry) {
    if (!handle) return SizeResult(SizeOf(AsFile(entry)));
    const ArcEntry* e = EntryAt(handle, entry);
    return e ? SizeResult(e->size) : -1;
}

int arcFileRead(ArcHandle* handle, INT_PTR entry, void* buffer, int n) {
    // The sign is checked before n is converted to size_t, where a negative value would become
    // huge. A null buffer is accepted for a read of 0 bytes.
    if (n < 0 || (!buffer && n > 0)) return 0;
    if (!handle) return ReadAll(AsFile(entry), buffer, size_t(n)) ? 1 : 0;
    if (!EntryAt(handle, entry)) return 0;
    return ReadAll(handle->file, buffer, size_t(n)) ? 1 : 0;
}

// The offset counts from the start of the entry, or of the file when there is no archive. The
// stored position changes only after the move has succeeded.
int arcFileSeek(ArcHandle* handle, INT_PTR entry, int offset) {
    if (!handle) return SeekTo(AsFile(entry), offset) ? 1 : 0;
    const ArcEntry* e = EntryAt(handle, entry);
    if (!e) return 0;
    const int64_t pos = int64_t(e->offset) + offset;
    if (!SeekTo(handle->file, pos)) return 0;
    handle->position = int32_t(pos);
    return 1;
}

int arcFileTell(ArcHandle* handle, INT_PTR entry) {
    if (!handle) return SizeResult(Tell(AsFile(entry)));
    const ArcEntry* e = EntryAt(handle, entry);
    if (!e) return -1;
    // The system is asked because reads advance the file pointer without updating the stored
    // position. With the pointer at 5000 and an entry starting at 4096, the result is 904.
    const int64_t pos = Tell(handle->file);
    return pos < 0 ? -1 : int(pos - int64_t(e->offset));
}

int arcGetFileName(ArcHandle* handle, int index, char* destination) {
    const ArcEntry* e = EntryAt(handle, index);
    if (!e || !destination) return 0;
    CopyName(*e, destination);
    return 1;
}

// For an archive the size comes from the directory in memory, so the shared file pointer stays
// where it is.
int arcGetFileSizeByName(ArcHandle* handle, const char* name) {
    if (!handle) {
        HANDLE file = OpenPlain(name);
        if (file == INVALID_HANDLE_VALUE) return -1;
        int size = SizeResult(SizeOf(file));
        CloseHandle(file);
        return size;
    }
    int index = FindIn(handle->entries, handle->count, name);
    return index < 0 ? -1 : SizeResult(handle->entries[index].size);
}

int arcFileExists(ArcHandle* handle, const char* name) {
    if (!handle) {
        HANDLE file = OpenPlain(name);
        if (file == INVALID_HANDLE_VALUE) return 0;
        CloseHandle(file);
        return 1;
    }
    return FindIn(handle->entries, handle->count, name) >= 0 ? 1 : 0;
}

// Returns how many matches were reported, including the one at which the callback returned 0 to
// stop. In an archive the callback may be null, which just counts; on disk it is required.
int arcFindFiles(ArcHandle* handle, const char* pattern, ArcFindCallback callback, void* user) {
    if (!pattern) return 0;
    int found = 0;
    if (handle) {
        for (int32_t i = 0; i < handle->count; ++i) {
            if (!arcMatchWildcard(pattern, handle->entries[i].name)) continue;
            ++found;
            if (callback && callback(handle, i, &handle->entries[i], user) == 0) break;
        }
        return found;
    }
    if (!callback || !plat::IsSafeRelativePath(pattern)) return 0;
    // The folder part of the pattern, kept as written, leads each found name.
    const char* cut = pattern;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '\\' || *c == '/') cut = c + 1;
    }
    const std::string folder(pattern, cut);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // Files without the archive attribute are passed over. In this loop continue still runs
        // the FindNextFileA condition, so the search moves on.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE)) continue;
        const std::string path = folder + data.cFileName;
        if (path.size() >= MAX_PATH) continue;
        ArcFoundFile record = {};
        // The record was zeroed, so a name cut at 15 characters still ends in a terminator. The
        // path keeps the full name and is the one used for opening.
        std::strncpy(record.entry.name, data.cFileName, ARC_NAME_MAX);
        std::memcpy(record.path, path.c_str(), path.size() + 1);
        HANDLE file = OpenForRead(record.path);
        int size = -1;
        if (file != INVALID_HANDLE_VALUE) {
            size = SizeResult(SizeOf(file));
            CloseHandle(file);
        }
        // A file whose size cannot be told is still reported, with size 0xFFFFFFFF.
        record.entry.size = uint32_t(size);
        record.entry.offset = 0;
        ++found;
        if (callback(nullptr, 0, &record.entry, user) == 0) break;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// Builds the name the pattern would give for this name, then compares the two without regard to
// case. Both are split at their first dot: "a*.dat" with "abc.dat" builds "abc" and "dat", which
// match. A plain "*" builds only "abc" and does not match "abc.dat".
int arcMatchWildcard(const char* pattern, const char* name, char* out, size_t outSize) {
    if (!pattern || !name) return 0;
    const char* pDot = std::strchr(pattern, '.');
    const char* pEnd = pattern + std::strlen(pattern);
    const char* nDot = std::strchr(name, '.');
    const char* nEnd = name + std::strlen(name);
    std::string candidate = BuildPart(pattern, pDot ? pDot : pEnd, name, nDot ? nDot : nEnd);
    if (pDot) {
        const char* nExt = nDot ? nDot + 1 : nEnd;
        std::string ext = BuildPart(pDot + 1, pEnd, nExt, nEnd);
        // The dot is added only when an extension was built, so "*.*" also matches a name without
        // a dot.
        if (!ext.empty()) candidate += '.' + ext;
    }
    // The candidate is handed out whether or not it matches. It is cut to fit the buffer, while
    // the comparison uses it whole.
    if (out && outSize > 0) {
        size_t n = candidate.size() < outSize - 1 ? candidate.size() : outSize - 1;
        std::memcpy(out, candidate.data(), n);
        out[n] = '\0';
    }
    return _stricmp(candidate.c_str(), name) == 0 ? 1 : 0;
}

// ---- archives nested in an entry ------------------------------------------------------------

namespace {

// Reads and checks the header of a nested archive at the start of the parent entry.
bool ReadSubHeader(ArcHandle* parent, INT_PTR parentEntry, int64_t& containerSize, int32_t& count,
                   uint32_t& directory) {
    // A failed size query gives -1, which the comparison with the header size refuses. A null
    // parent works too: the parent entry is then a plain file that holds the archive. The seek and
    // read move the parent's file pointer.
    containerSize = arcFileSize(parent, parentEntry);
    uint8_t header[ARC_HEADER_SIZE];
    return containerSize >= int64_t(ARC_HEADER_SIZE) && arcFileSeek(parent, parentEntry, 0) &&
           arcFileRead(parent, parentEntry, header, int(sizeof header)) &&
           ParseHeader(header, containerSize, count, directory);
}

// A parent entry of -1 marks a closed handle. It can be neither a directory index nor a valid file
// handle.
bool SubOpen(ArcSubHandle* h) { return h && h->parentEntry != -1; }

}  // namespace

int arcSubGetHandleSize(ArcHandle* parent, INT_PTR parentEntry) {
    int64_t containerSize = 0;
    int32_t count = 0;
    uint32_t directory = 0;
    if (!ReadSubHeader(parent, parentEntry, containerSize, count, directory)) return -1;
    return int(ARC_SUB_HANDLE_HEADER_SIZE + size_t(count) * ARC_ENTRY_SIZE);
}

// The parent entry must already be open. On success the nested handle takes it over, and
// arcSubClose releases it; on failure it stays open and remains the caller's to close.
ArcSubHandle* arcSubOpen(ArcHandle* parent, INT_PTR parentEntry, void* block, int blockSize) {
    if (!block) return nullptr;
    int64_t containerSize = 0;
    int32_t count = 0;
    uint32_t directory = 0;
    if (!ReadSubHeader(parent, parentEntry, containerSize, count, directory)) return nullptr;
    if (int64_t(blockSize) < int64_t(ARC_SUB_HANDLE_HEADER_SIZE) + int64_t(count) * int64_t(ARC_ENTRY_SIZE)) {
        return nullptr;
    }
    ArcSubHandle* h = static_cast<ArcSubHandle*>(block);
    h->parent = parent;
    h->parentEntry = parentEntry;
    h->openCount = 0;
    h->position = 0;
    h->count = count;
    const size_t dirBytes = size_t(count) * ARC_ENTRY_SIZE;
    // The directory offset counts from the start of the parent entry, and arcFileSeek adds the
    // entry's own place in the file. The casts to int fit because ParseHeader limited the
    // directory's end.
    if (!arcFileSeek(parent, parentEntry, int(directory)) ||
        (dirBytes && !arcFileRead(parent, parentEntry, h->entries, int(dirBytes))) ||
        !CheckEntries(h->entries, count, containerSize)) {
        h->parentEntry = -1;
        h->count = 0;
        return nullptr;
    }
    return h;
}

// Gives back the parent entry taken over by arcSubOpen: its count in the parent archive, or the
// file handle itself. The parent archive must therefore still be there. Clearing the entry
// afterwards keeps a second call from releasing it again.
int arcSubClose(ArcSubHandle* handle) {
    if (!SubOpen(handle)) return 0;
    if (handle->parent) {
        --handle->parent->openCount;
    } else {
        CloseHandle(AsFile(handle->parentEntry));
    }
    handle->parentEntry = -1;
    return 1;
}

int arcSubFindEntry(ArcSubHandle* handle, const char* name) {
    return handle ? FindIn(handle->entries, handle->count, name) : -1;
}

int arcSubFileOpen(ArcSubHandle* handle, const char* name) {
    if (!SubOpen(handle)) return -1;
    int index = FindIn(handle->entries, handle->count, name);
    if (index < 0) return -1;
    const uint32_t offset = handle->entries[index].offset;
    // The cast fits because CheckEntries kept the offset within the container, whose size is at
    // most INT32_MAX.
    if (!arcFileSeek(handle->parent, handle->parentEntry, int(offset))) return -1;
    ++handle->openCount;
    handle->position = int32_t(offset);
    return index;
}

int arcSubFileClose(ArcSubHandle* handle, int entry) {
    if (!EntryAt(handle, entry)) return 0;
    --handle->openCount;
    return 1;
}

// Needs only the directory in the block, so it also answers after arcSubClose, unlike reading,
// seeking and telling.
int arcSubFileSize(ArcSubHandle* handle, int entry) {
    const ArcEntry* e = EntryAt(handle, entry);
    return e ? SizeResult(e->size) : -1;
}

int arcSubFileRead(ArcSubHandle* handle, int entry, void* buffer, int n) {
    if (!SubOpen(handle) || !EntryAt(handle, entry)) return 0;
    return arcFileRead(handle->parent, handle->parentEntry, buffer, n);
}

int arcSubFileSeek(ArcSubHandle* handle, int entry, int offset) {
    const ArcEntry* e = SubOpen(handle) ? EntryAt(handle, entry) : nullptr;
    if (!e) return 0;
    // The position is relative to the nested archive, not to the file on disk. The range is
    // checked before the cast because arcFileSeek takes an int.
    const int64_t pos = int64_t(e->offset) + offset;
    if (pos < 0 || pos > INT32_MAX) return 0;
    if (!arcFileSeek(handle->parent, handle->parentEntry, int(pos))) return 0;
    handle->position = int32_t(pos);
    return 1;
}

int arcSubFileTell(ArcSubHandle* handle, int entry) {
    const ArcEntry* e = SubOpen(handle) ? EntryAt(handle, entry) : nullptr;
    if (!e) return -1;
    // Each level takes off its own start. With the file pointer at 4400, a parent entry at 4096
    // and this entry at 256 inside it, the parent reports 304 and the result is 48.
    const int pos = arcFileTell(handle->parent, handle->parentEntry);
    return pos < 0 ? -1 : int(int64_t(pos) - int64_t(e->offset));
}

int arcSubGetFileName(ArcSubHandle* handle, int index, char* destination) {
    const ArcEntry* e = EntryAt(handle, index);
    if (!e || !destination) return 0;
    CopyName(*e, destination);
    return 1;
}

int arcSubGetFileSizeByName(ArcSubHandle* handle, const char* name) {
    if (!handle) return -1;
    int index = FindIn(handle->entries, handle->count, name);
    return index < 0 ? -1 : SizeResult(handle->entries[index].size);
}

int arcSubFileExists(ArcSubHandle* handle, const char* name) {
    if (!handle) return 0;
    return FindIn(handle->entries, handle->count, name) >= 0 ? 1 : 0;
}

// Works like the archive branch of arcFindFiles: a null callback only counts, and a callback
// returning 0 stops after its entry has been counted.
int arcSubFindFiles(ArcSubHandle* handle, const char* pattern, ArcSubFindCallback callback, void* user) {
    if (!handle || !pattern) return 0;
    int found = 0;
    for (int32_t i = 0; i < handle->count; ++i) {
        if (!arcMatchWildcard(pattern, handle->entries[i].name)) continue;
        ++found;
        if (callback && callback(handle, i, &handle->entries[i], user) == 0) break;
    }
    return found;
}
