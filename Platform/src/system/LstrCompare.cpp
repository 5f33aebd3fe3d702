/*
 * Compares two strings without regard to case, giving exactly -1, 0 or 1, with null before any
 * string.
 */
#include "Platform/Crt.h"
#include "Platform/WinBase.h"

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int r = _stricmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
