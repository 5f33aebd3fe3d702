// The Microsoft runtime's case-blind comparisons in the default locale.
#include <cstddef>

#include "Platform/Crt.h"

namespace {
// Compares byte by byte as unsigned values, folding only A to Z, and returns the difference of the
// first unequal pair.
inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

int _strnicmp(const char* a, const char* b, size_t count) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        int d = Fold(p[i]) - Fold(q[i]);
        // With no difference, a zero here ends both strings.
        if (d != 0 || p[i] == 0) return d;
    }
    return 0;
}

// The largest count leaves the terminator as the limit.
int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, size_t(-1)); }
