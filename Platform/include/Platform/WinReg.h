// The registry (system area).
//
// There is no system registry here: the current user's hive is a text file of our own,
// found at $SP_REGISTRY_FILE when that is set (tests point it at a file of their own), else
// $XDG_CONFIG_HOME/sunpetal3/registry, else ~/.config/sunpetal3/registry. It is UTF-8 and
// holds keys below HKEY_CURRENT_USER as sections, and their values:
//
//   [Software\Palvesk\Sunpetal3]
//   path=/home/player/Games/Sunpetal3      a string (REG_SZ), handed out in the system's
//                                          code page with its terminating NUL
//   data=hex:41,42,00                      bytes as written (REG_BINARY)
//   count=dword:0000002a                   a 32-bit number (REG_DWORD)
//
// Key and value names match without regard to ASCII case; "@" names the default value;
// lines starting with ';' or '#' are comments. The file is only read.
#pragma once

#include "Platform/WinTypes.h"

SP_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001
#define KEY_READ 0x20019

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

// Opens a key below HKEY_CURRENT_USER (the only hive there is) for reading.
// ERROR_FILE_NOT_FOUND when the file or the key is missing, ERROR_ACCESS_DENIED for access
// other than reading.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Reads a value: its type into *type, its bytes into data (at most *size bytes; the needed
// size goes to *size). ERROR_MORE_DATA when data is too small, ERROR_FILE_NOT_FOUND when
// the value is missing.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
LSTATUS RegCloseKey(HKEY key);
