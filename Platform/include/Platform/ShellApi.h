// ShellExecute and the folder browser (system area).
#pragma once

#include "Platform/WinTypes.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Starts a program: verb "open" (or null), the program file (relative to the working
// directory when one is given), its parameters split into arguments by the Windows
// command-line rules and handed over as an argument vector, never through a shell. A
// program named "x.exe" that does not exist as written is looked for as "x". The show
// state is ignored. Returns a value above 32 on success, else one of the SE_ERR_ codes.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
