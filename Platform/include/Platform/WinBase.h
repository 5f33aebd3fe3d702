// Kernel services: errors, files and folders, the program path, time and sleep. Threads,
// synchronisation, handles to files, modules and the rest of the system area are declared
// in the sections below as they are built.
#pragma once

#include "Platform/WinTypes.h"

// ---- errors ------------------------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILE_EXISTS 80L
#define ERROR_MORE_DATA 234L

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- time --------------------------------------------------------------------------------
DWORD GetTickCount();
void Sleep(DWORD ms);

// ---- files and folders on system paths ------------------------------------------------------
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define MOVEFILE_REPLACE_EXISTING 0x00000001

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

DWORD GetFileAttributesA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL SetCurrentDirectoryA(LPCSTR path);
// The current directory as a system path ('/' separated), length without the NUL, or the
// size needed (with the NUL) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
// The program's own path (module null). Truncated to size - 1 characters when longer.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// ---- handles, file handles, drives ----------------------------------------------------------


// ---- threads, events, mutexes and waits -----------------------------------------------------


// ---- modules, processor, process ------------------------------------------------------------


// ---- directory search -----------------------------------------------------------------------
// A search lists the entries of one folder whose names match the last component of the
// pattern ('*' and '?', without regard to ASCII case; "*.*" matches every name), in name
// order, without "." and "..". Every regular file carries FILE_ATTRIBUTE_ARCHIVE. The search
// handle is the caller's until FindClose.
#define ERROR_NO_MORE_FILES 18L

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);


// ---- profile (INI) functions ----------------------------------------------------------------
// INI files as Windows reads and writes them: section and key names compare without regard
// to ASCII case, values are trimmed of surrounding blanks (and of one pair of matching
// quotes when read), and bytes are kept as they are (Shift-JIS stays Shift-JIS). A write
// rewrites the whole file through a temporary file and a rename; every other line stays in
// place, new keys go after the last key of their section, new sections at the end. The
// folder must exist. A line ending of the existing file is kept; new files get "\r\n".
//
// GetPrivateProfileStringA: with a null key, the section's key names; with a null section,
// the section names (each NUL-terminated, the list ended by a second NUL). The default
// (trailing blanks removed) when the key is absent. The result is the count of bytes copied
// without the terminator: size - 1 (size - 2 for lists) when the buffer was too small.
// GetPrivateProfileIntA: the value read as signed decimal (leading digits; no digits give 0),
// the default when the key is absent or its value empty.
// WritePrivateProfileStringA: a null value deletes the key, a null key the whole section.
// GetPrivateProfileSectionA: the section's lines "key=value", each NUL-terminated, ended by a
// second NUL. WritePrivateProfileSectionA: replaces the section's lines with the given
// list (same form); a null list deletes the section.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR fileName);

