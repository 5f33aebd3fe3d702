// MultiByteToWideChar: the system's code page or UTF-8 to UTF-16.
#include <string>

#include "Platform/Encoding.h"
#include "Platform/WinBase.h"

namespace {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence yields more units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The lead byte gives the length; 0 marks a stray continuation byte or an impossible lead.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 1) {
            cp = c;
        } else if (n && i + n <= s.size()) {
            // Keeps the lead's payload bits: for n = 3 the mask is 0x0F.
            cp = c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) {
                const unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d >> 6) != 2) {
                    // Stops before the offending byte so that it is decoded afresh: E3 41 42 gives
                    // U+FFFD, 'A', 'B'.
                    n = k;
                    cp = 0xFFFD;
                    break;
                }
                cp = (cp << 6) | (d & 0x3F);
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        } else {
            // A bad lead or a sequence cut off by the end consumes one byte, so a final E3 81
            // gives two U+FFFD.
            n = 1;
        }
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here and becomes the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideSize) {
    if (!text || length < -1 || wideSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminating NUL is part of the input and of the count, so "ab" returns 3; with
    // an explicit length no NUL is added.
    std::string_view in = length == -1 ? std::string_view(text, std::char_traits<char>::length(text) + 1)
                                       : std::string_view(text, size_t(length));
    std::u16string out;
    if (codePage == CP_ACP || codePage == 932) {
        // The NUL converts as itself, so the terminated form keeps it.
        out = Utf8ToUtf16(plat::Cp932ToUtf8(in));
    } else if (codePage == CP_UTF8) {
        out = Utf8ToUtf16(in);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF) return 0;
    // A size query, answered before wide is checked, so wide may be null.
    if (wideSize == 0) return int(out.size());
    // The size is checked before copying, so a short buffer is left untouched.
    if (!wide || out.size() > size_t(wideSize)) {
        SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
        return 0;
    }
    std::copy(out.begin(), out.end(), wide);
    return int(out.size());
}
