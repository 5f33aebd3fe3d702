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


// ---- profile (INI) functions ----------------------------------------------------------------

