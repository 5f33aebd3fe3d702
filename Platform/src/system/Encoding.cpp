#include "Platform/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace plat {
namespace {

// iconv descriptors are not thread-safe; one pair guarded by a lock serves the process.
// Each is made on first use and never closed: static objects of the system convert paths
// in their destructors (the unlock flags are written when the script engine goes, after
// main has returned), so a converter must outlive every one of them.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

std::string Convert(Converter& c, std::string_view in, std::string_view replacement, size_t unit) {
    std::string out;
    if (in.empty()) return out;
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.cd == (iconv_t)-1) return std::string(in);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, size_t(dst - buf));
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace the offending unit and go on after it.
            out.append(replacement);
            size_t step = unit;
            if (unit == 0) {  // UTF-8 input: skip one whole (possibly broken) sequence
                step = 1;
                while (step < srcLeft && (static_cast<unsigned char>(src[step]) & 0xC0) == 0x80) ++step;
            } else if (unit == 2 && !IsCp932LeadByte(static_cast<unsigned char>(*src))) {
                step = 1;
            }
            if (step > srcLeft) step = srcLeft;
            src += step;
            srcLeft -= step;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    // Plain ASCII is by far the common case (paths, log names): no conversion needed.
    bool ascii = true;
    for (unsigned char c : cp932) ascii &= c < 0x80;
    if (ascii) return std::string(cp932);
    static Converter* const c = new Converter("UTF-8", "CP932");
    return Convert(*c, cp932, "\xEF\xBF\xBD", 2);
}

std::string Utf8ToCp932(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii &= c < 0x80;
    if (ascii) return std::string(utf8);
    static Converter* const c = new Converter("CP932", "UTF-8");
    return Convert(*c, utf8, "?", 0);
}

}  // namespace plat
