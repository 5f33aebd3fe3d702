// wvsprintfA and wsprintfA with the Windows rules: integers, characters and strings only
// (no floating point, no '*'), 'l' meaning 32 bits as LONG does, and at most 1024
// characters including the terminator stored whatever the format asks for.
#include <cstdint>
#include <cstring>

#include "Platform/WinBase.h"

namespace {

constexpr size_t kLimit = 1024;  // characters stored, the terminator included

// Collects the output and silently drops what exceeds the limit. n_ stays at 1023 or below, so
// Finish has room for the terminator, and the length it returns counts stored characters, not
// wanted ones.
class Out {
public:
    explicit Out(char* buffer) : buffer_(buffer) {}
    void Put(char c) {
        if (n_ + 1 < kLimit) buffer_[n_++] = c;
    }
    // A zero or negative count writes nothing; the 'c' case relies on this when no width is given
    // and it passes -1.
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) Put(c);
    }
    int Finish() {
        buffer_[n_] = 0;
        return int(n_);
    }

private:
    char* buffer_;
    size_t n_ = 0;
};

// A width or precision; anything above the output bound means the same as the bound.
int ReadNumber(const char*& f) {
    int n = 0;
    for (; *f >= '0' && *f <= '9'; ++f) {
        // Digits past the bound are still consumed but no longer added, so a long number can't
        // overflow: "99999" stops at 9999, and 10239 is the largest result.
        if (n < int(kLimit)) n = n * 10 + (*f - '0');
    }
    return n;
}

}  // namespace

// Parses each directive as flags, width, precision, size and type, then fetches the matching
// argument. The arguments must agree with the format in number and type, as nothing here can check
// them.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
    if (!buffer) return 0;
    Out out(buffer);
    if (!format) return out.Finish();
    va_list ap;
    // Works on a copy, so the caller's own list is not advanced.
    va_copy(ap, args);
    for (const char* f = format; *f;) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        bool left = false, zero = false, alt = false;
        // Flags may come in any order. A leading zero is taken here and not as part of the width,
        // so "%05d" means zero padding and width 5.
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') zero = true;
            else if (*f == '#') alt = true;
            else break;
        }
        int width = ReadNumber(f), precision = -1;
        if (*f == '.') {
            ++f;
            precision = ReadNumber(f);
        }
        bool wide64 = false, half = false;
        if (*f == 'l' || *f == 'h' || *f == 'w') {
            half = *f == 'h';  // 'l' and 'w' change nothing: LONG is 32 bits
            ++f;
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            wide64 = true;
            f += 3;
        }
        const char type = *f;
        // The format ended inside a directive: the unfinished part is dropped, and leaving the
        // loop still reaches va_end.
        if (!type) break;
        ++f;
        char digits[32];
        int nd = 0;
        const char* text = nullptr;
        size_t textLen = 0;
        const char* prefix = "";
        bool negative = false;
        switch (type) {
        case '%': out.Put('%'); continue;
        case 'c':
        case 'C': {
            char c = char(va_arg(ap, int));
            if (!left) out.Repeat(' ', width - 1);
            out.Put(c);
            if (left) out.Repeat(' ', width - 1);
            continue;
        }
        case 's':
        case 'S': {
            text = va_arg(ap, const char*);
            if (!text) text = "(null)";
            textLen = std::strlen(text);
            // The precision is an upper bound for strings: "%.3s" writes "abc" from "abcdef".
            if (precision >= 0 && size_t(precision) < textLen) textLen = size_t(precision);
            int pad = width > int(textLen) ? width - int(textLen) : 0;
            if (!left) out.Repeat(zero ? '0' : ' ', pad);
            for (size_t i = 0; i < textLen; ++i) out.Put(text[i]);
            if (left) out.Repeat(' ', pad);
            continue;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            uint64_t v;
            const bool isSigned = type == 'd' || type == 'i';
            if (type == 'p') {
                v = uint64_t(uintptr_t(va_arg(ap, void*)));
                // Pads a pointer to its full width, 16 digits where pointers have 64 bits.
                if (precision < 0) precision = int(sizeof(void*) * 2);
            } else if (wide64) {
                int64_t s = va_arg(ap, int64_t);
                v = uint64_t(s);
                if (isSigned && s < 0) {
                    negative = true;
                    // Negating in unsigned arithmetic also works for the smallest int64_t, whose
                    // magnitude of 2^63 has no signed counterpart.
                    v = 0 - v;
                }
            } else {
                int32_t s = int32_t(va_arg(ap, int));
                // Cuts the value to 16 bits, then extends it by the type's sign: 0xFFFF becomes -1
                // for 'd' and 65535 for 'u'.
                if (half) s = isSigned ? int32_t(int16_t(s)) : int32_t(uint16_t(s));
                v = uint32_t(s);
                if (isSigned && s < 0) {
                    negative = true;
                    // Widened before the sign is turned, so -2147483648 gives 2147483648 without
                    // overflow.
                    v = uint64_t(-int64_t(s));
                }
            }
            const bool hex = type == 'x' || type == 'X' || type == 'p';
            const char* set = (type == 'x') ? "0123456789abcdef" : "0123456789ABCDEF";
            // Produces the digits in reverse, lowest first. The test at the end makes zero yield
            // one digit, and the longest 64-bit value needs 20 of the 32 places.
            do {
                digits[nd++] = set[hex ? (v & 15) : (v % 10)];
                v = hex ? v >> 4 : v / 10;
            } while (v);
            // An explicit precision of 0 prints the value zero as no digits at all, leaving just
            // the padding.
            if (precision == 0 && nd == 1 && digits[0] == '0') nd = 0;
            if (negative) prefix = "-";
            else if (alt && hex && type != 'p' && nd > 0) prefix = type == 'x' ? "0x" : "0X";
            int zeros = precision > nd ? precision - nd : 0;
            int len = int(std::strlen(prefix)) + zeros + nd;
            int pad = width > len ? width - len : 0;
            // Zero padding becomes part of the digits, behind the sign or prefix: "%05d" of -42
            // has length 3 and pad 2, giving "-0042". A '-' flag or a precision switches it off,
            // and the padding stays blanks.
            if (zero && !left && precision < 0) {
                zeros += pad;
                pad = 0;
            }
            if (!left) out.Repeat(' ', pad);
            for (const char* p = prefix; *p; ++p) out.Put(*p);
            out.Repeat('0', zeros);
            while (nd > 0) out.Put(digits[--nd]);
            if (left) out.Repeat(' ', pad);
            continue;
        }
        default:
            // An unknown type (floating point among them) is written as the character itself.
            out.Put(type);
            continue;
        }
    }
    va_end(ap);
    return out.Finish();
}

// Wraps the variable arguments into a list for wvsprintfA, so the same limits and result apply.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfA(buffer, format, ap);
    va_end(ap);
    return n;
}
