// Kernel services: errors, files and folders, the program path, time and sleep. Threads,
// synchronisation, handles to files, modules and the rest of the system area are declared
// in the sections below as they are built.
#pragma once

#include <cstdarg>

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

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 to 12
    WORD wDayOfWeek;  // 0 Sunday to 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

// The wall-clock time in the local time zone (never the test clock: it dates files).
void GetLocalTime(LPSYSTEMTIME time);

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
// Every kernel handle (file, event, mutex, thread) lives in one table: CloseHandle closes any
// kind, and a handle that was closed or never handed out fails with ERROR_INVALID_HANDLE.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define ERROR_HANDLE_EOF 38L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_NOT_SUPPORTED 50L

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;  // not supported: pass null

BOOL CloseHandle(HANDLE handle);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
// The kind of file system that holds the path. Null, a drive ("C:", "C:\\") or a lone
// separator mean the current directory's file system. Local file systems are DRIVE_FIXED,
// network ones DRIVE_REMOTE, optical ones DRIVE_CDROM. A path that does not exist (a
// Windows-style cut of a longer path, as "/ho") is judged by the folder above it that does.
UINT GetDriveTypeA(LPCSTR rootPath);


// ---- threads, events, mutexes and waits -----------------------------------------------------
// Waits take their time-outs from the real monotonic clock, never from a test clock: the
// sound library's threads keep their own pace while a test drives the game's time.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Threads: the handle is signalled when the thread has returned. Priorities are hints only
// (the call succeeds and GetThreadPriority reads the value back).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
HANDLE GetCurrentThread();  // a pseudo handle that needs no closing
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Events: manual reset stays signalled until ResetEvent; auto reset releases one waiter.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes are recursive: the owning thread may wait again and must release as often.
// A named mutex is also visible to other processes of the same user: the first creator
// holds it, and a later CreateMutexA of the same name (in any process) returns a handle with
// ERROR_ALREADY_EXISTS. Ownership through waits is shared within the process only.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);


// ---- modules, processor, process ------------------------------------------------------------
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
// Returns nothing here (Windows: INT_PTR) so that the casts to the real function types that
// every caller makes compile without cast-function-type warnings.
typedef void(WINAPI* FARPROC)();

// Modules: a name is first looked up among the modules the layer provides itself (as
// "DSOUND.DLL"), then as a shared object on the system's paths (current directory, then
// the program's folder). Each LoadLibraryA needs its FreeLibrary.
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PF_MMX_INSTRUCTIONS_AVAILABLE 3

typedef struct _SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

void GetSystemInfo(LPSYSTEM_INFO info);
// PF_MMX_INSTRUCTIONS_AVAILABLE: on x86 the CPUID test (the ID flag can change, leaf 0
// reaches leaf 1, leaf 1 EDX bit 23); other processors have what MMX was used for and
// report it present.
BOOL IsProcessorFeaturePresent(DWORD feature);

// wsprintf rules: %c %d %i %u %x %X %s %p and %% with the flags '-' '0' '#', a width, a
// precision and the sizes 'h', 'l' (32 bits, as LONG) and "I64"; no floating point and no
// '*'. At most 1024 characters including the terminator are stored; the result is the
// count stored without the terminator.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);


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


// ---- strings --------------------------------------------------------------------------------
// Comparison without regard to case by characters of the code page: single-byte letters
// fold, two-byte characters compare whole (as _stricmp). -1, 0 or 1.
int lstrcmpiA(LPCSTR a, LPCSTR b);
#define lstrcmpi lstrcmpiA

// ---- code pages -----------------------------------------------------------------------------
// Wide text is UTF-16, 16 bits a unit, as on Windows.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
#define CP_ACP 0
#define CP_UTF8 65001
// The system's code page (CP_ACP and 932 are CP932) or UTF-8 to UTF-16. length -1: up to and
// with the NUL. wideSize 0: the units needed. 0 on failure (too small a buffer, an unknown
// code page), as the count of units written otherwise.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
