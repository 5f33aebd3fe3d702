// The case-blind comparisons of names: the system's file and image names are Shift-JIS, so
// only single-byte letters fold, and a two-byte character (whose second byte may look like
// an ASCII letter) compares whole, as the platform compares characters of the code page.
// Every case-blind lookup of names goes through here.
#include <cstddef>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"

namespace {
// Compares byte by byte as unsigned values, folding only A to Z, and returns the difference of the
// first unequal pair.
inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

int _strnicmp(const char* a, const char* b, size_t count) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (p[i] == q[i] && plat::IsCp932LeadByte(p[i])) {
            // The same lead byte on both sides: the second byte is part of the character and
            // compares exactly. A count that ends between the two bytes stops here.
            if (++i == count) return 0;
            const int d = int(p[i]) - int(q[i]);
            if (d != 0 || p[i] == 0) return d;
            continue;
        }
        const int d = Fold(p[i]) - Fold(q[i]);
        if (d != 0 || p[i] == 0) return d;
    }
    return 0;
}

// The largest count leaves the terminator as the limit.
int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, size_t(-1)); }
