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

// ---- the folder browser ----------------------------------------------------------------
// The desktop's folder chooser (zenity or kdialog, whichever is found on PATH, started with
// an argument vector). A test answers it through SP_TEST_FOLDER_ANSWER: unset, the chooser
// is shown; empty, the player cancels; else the folder chosen (UTF-8). SP_TEST_FOLDER_LOG
// names a file that receives one line per browser: its flags, a tab, its title (UTF-8).

typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;

typedef int (CALLBACK* BFFCALLBACK)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH bytes: the chosen folder's own name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *PBROWSEINFOA, *LPBROWSEINFOA;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTIONA (0x0400 + 102)  // WM_USER + 102

// The shell's allocator, through which the item lists handed out are freed.
struct IMalloc {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(SIZE_T size) = 0;
    virtual void* Realloc(void* p, SIZE_T size) = 0;
    virtual void Free(void* p) = 0;
    virtual SIZE_T GetSize(void* p) = 0;
    virtual int DidAlloc(void* p) = 0;
    virtual void HeapMinimize() = 0;
};
typedef IMalloc* LPMALLOC;

// Null when the player cancels.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info);
// The folder of an item list as a system path of at most MAX_PATH bytes with its NUL.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path);
HRESULT SHGetMalloc(IMalloc** out);
