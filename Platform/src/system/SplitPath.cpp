// _splitpath and _makepath as the Microsoft runtime does them under code page 932: '\'
// and '/' both separate, and the second byte of a Shift-JIS character (which may be 0x5C,
// the byte of '\') is never taken for a separator or a dot.
#include <cstring>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"

namespace {

void CopyPart(char* out, size_t limit, const char* from, size_t length) {
    if (!out) return;
    if (length > limit - 1) length = limit - 1;
    std::memcpy(out, from, length);
    out[length] = 0;
}

}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    if (!path) path = "";
    const char* p = path;
    if (p[0] && p[1] == ':') {
        CopyPart(drive, _MAX_DRIVE, p, 2);
        p += 2;
    } else {
        CopyPart(drive, _MAX_DRIVE, p, 0);
    }
    // One walk finds the last separator and the last dot, stepping over two-byte characters.
    const char* lastSep = nullptr;
    const char* lastDot = nullptr;
    for (const char* q = p; *q; ++q) {
        if (plat::IsCp932LeadByte(static_cast<unsigned char>(*q)) && q[1]) {
            ++q;
            continue;
        }
        if (*q == '\\' || *q == '/') lastSep = q;
        else if (*q == '.') lastDot = q;
    }
    const char* name = lastSep ? lastSep + 1 : p;
    CopyPart(dir, _MAX_DIR, p, size_t(name - p));
    const char* end = p + std::strlen(p);
    const char* dot = (lastDot && lastDot >= name) ? lastDot : end;
    CopyPart(fname, _MAX_FNAME, name, size_t(dot - name));
    CopyPart(ext, _MAX_EXT, dot, size_t(end - dot));
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
    if (!path) return;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < _MAX_PATH) path[n++] = c;
    };
    auto puts = [&](const char* s) {
        for (; s && *s; ++s) put(*s);
    };
    if (drive && *drive) {
        put(drive[0]);
        put(':');
    }
    if (dir && *dir) {
        puts(dir);
        // Ends with a separator unless its last byte is the second byte of a character.
        size_t len = std::strlen(dir);
        bool endsInSep = false;
        for (size_t i = 0; i < len; ++i) {
            if (plat::IsCp932LeadByte(static_cast<unsigned char>(dir[i])) && i + 1 < len) {
                ++i;
                endsInSep = false;
                continue;
            }
            endsInSep = dir[i] == '\\' || dir[i] == '/';
        }
        if (!endsInSep) put('\\');
    }
    puts(fname);
    if (ext && *ext) {
        if (*ext != '.') put('.');
        puts(ext);
    }
    path[n] = 0;
}
