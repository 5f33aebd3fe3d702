// The script archive reader: free functions over a block of memory that the caller
// allocates (arcGetHandleSize, then arcOpen into the block). Every entry operation also
// works without an archive: given no handle, the name is a file path and the value that
// stands for an open entry is the system's file handle.
//
// All entries of one archive share one file position: read each entry whole between its
// open and its close. Nothing here reports or logs; every failure is a return value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/WinTypes.h"
#include "Script/ArcFormat.h"

// An open archive. The block holds this header followed by the whole directory.
struct ArcHandle {
    HANDLE file;        // the archive file, open for reading
    int32_t openCount;  // entries opened and not yet closed; bookkeeping only
    int32_t position;   // absolute file position set by the last entry open or seek
    int32_t count;      // number of entries
    ArcEntry entries[];
};
inline constexpr size_t ARC_HANDLE_HEADER_SIZE = offsetof(ArcHandle, entries);

// An archive of the same layout stored inside an entry of an open archive (parent) or
// inside a plain file (no parent; parentEntry is then that file's handle).
struct ArcSubHandle {
    ArcHandle* parent;
    INT_PTR parentEntry;  // entry index in the parent, or the plain file's handle; -1 once closed
    int32_t openCount;
    int32_t position;     // relative to the start of the parent entry
    int32_t count;
    ArcEntry entries[];
};
inline constexpr size_t ARC_SUB_HANDLE_HEADER_SIZE = offsetof(ArcSubHandle, entries);

// Without a handle, the entry handed to the callback is the entry member of this record:
// the name cut to 15 characters, the size (-1 when the file cannot be opened), offset 0,
// and the file's full path.
struct ArcFoundFile {
    ArcEntry entry;
    char path[MAX_PATH];
};

// Called for each match; a result of 0 stops the walk.
typedef int (*ArcFindCallback)(ArcHandle* handle, int index, const ArcEntry* entry, void* user);
typedef int (*ArcSubFindCallback)(ArcSubHandle* handle, int index, const ArcEntry* entry, void* user);

// ---- opening and closing an archive ----------------------------------------------------
// The size of the block arcOpen needs for this archive, or -1 when the file cannot be
// opened, its header is short or wrong, or its directory lies outside the file.
int arcGetHandleSize(const char* path);
// Opens the archive into the block: the block, or null on any failure (no file stays open).
ArcHandle* arcOpen(const char* path, void* block, int blockSize);
// Closes the file; the system's result (0 for no handle).
int arcClose(ArcHandle* handle);

// ---- entries (handle or none) ---------------------------------------------------------------
int arcFindEntry(ArcHandle* handle, const char* name);
INT_PTR arcFileOpen(ArcHandle* handle, const char* name);
int arcFileClose(ArcHandle* handle, INT_PTR entry);
int arcFileSize(ArcHandle* handle, INT_PTR entry);
int arcFileRead(ArcHandle* handle, INT_PTR entry, void* buffer, int n);
int arcFileSeek(ArcHandle* handle, INT_PTR entry, int offset);
int arcFileTell(ArcHandle* handle, INT_PTR entry);
// Copies the name into a destination of at least ARC_NAME_SIZE bytes.
int arcGetFileName(ArcHandle* handle, int index, char* destination);
int arcGetFileSizeByName(ArcHandle* handle, const char* name);
int arcFileExists(ArcHandle* handle, const char* name);
int arcFindFiles(ArcHandle* handle, const char* pattern, ArcFindCallback callback, void* user);

// Whether name matches pattern ('?' and '*', base part and extension taken separately);
// the candidate built from the pattern goes to out when given, cut to outSize - 1 bytes.
int arcMatchWildcard(const char* pattern, const char* name, char* out = nullptr, size_t outSize = 0);

// ---- archives nested in an entry ------------------------------------------------------------
int arcSubGetHandleSize(ArcHandle* parent, INT_PTR parentEntry);
ArcSubHandle* arcSubOpen(ArcHandle* parent, INT_PTR parentEntry, void* block, int blockSize);
int arcSubClose(ArcSubHandle* handle);
int arcSubFindEntry(ArcSubHandle* handle, const char* name);
int arcSubFileOpen(ArcSubHandle* handle, const char* name);
int arcSubFileClose(ArcSubHandle* handle, int entry);
int arcSubFileSize(ArcSubHandle* handle, int entry);
int arcSubFileRead(ArcSubHandle* handle, int entry, void* buffer, int n);
int arcSubFileSeek(ArcSubHandle* handle, int entry, int offset);
int arcSubFileTell(ArcSubHandle* handle, int entry);
int arcSubGetFileName(ArcSubHandle* handle, int index, char* destination);
int arcSubGetFileSizeByName(ArcSubHandle* handle, const char* name);
int arcSubFileExists(ArcSubHandle* handle, const char* name);
int arcSubFindFiles(ArcSubHandle* handle, const char* pattern, ArcSubFindCallback callback, void* user);
