// Until the window area builds its dialogs, a dialog cannot be shown: -1, as Windows answers
// for a template it cannot make. The window area's own definition replaces this one.
#include "Platform/WinUser.h"

__attribute__((weak)) INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
