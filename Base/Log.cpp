#include "Base/Log.h"

#include <cstdarg>
#include <cstring>

#include "Platform/Win32.h"

void ReportClear() {
    FILE* f = fopen(REPORT_LOG_NAME, "wt");
    if (f) fclose(f);
}

void ReportPrintf(const char* format, ...) {
    FILE* f = fopen(REPORT_LOG_NAME, "a+t");
    if (!f) return;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fflush(f);
    fclose(f);
}

void ErrorLogPrintf(const char* format, ...) {
    // wvsprintfA writes at most 1024 bytes including the terminator, which is exactly this buffer.
    char text[1024] = {};
    va_list ap;
    va_start(ap, format);
    wvsprintfA(text, format, ap);
    va_end(ap);
    FILE* f = fopen(ERROR_LOG_NAME, "a+t");
    if (!f) return;
    // Written as plain bytes, so a % in the finished text is not formatted again.
    fwrite(text, 1, strlen(text), f);
    fflush(f);
    fclose(f);
}

const char* SourcePath(const char* file) {
    if (!file) return "";
    // Every file of one build is named the same way: this file's own name shows the part
    // that stands for the tree's root (a folder, "../../" through the compiler cache, or
    // nothing).
    static const size_t kRootLength = [] {
        constexpr char kSelf[] = "Base/Log.cpp";
        const size_t n = std::strlen(__FILE__), self = sizeof kSelf - 1;
        return n >= self && std::strcmp(__FILE__ + n - self, kSelf) == 0 ? n - self : 0;
    }();
    if (kRootLength && std::strncmp(file, __FILE__, kRootLength) == 0) return file + kRootLength;
    // A name relative to some other folder: without its leading "./" and "../" steps.
    while (file[0] == '.') {
        if (file[1] == '/')
            file += 2;
        else if (file[1] == '.' && file[2] == '/')
            file += 3;
        else
            break;
    }
    return file;
}
