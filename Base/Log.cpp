/*
 * Appends formatted text to two log files, reopening the file for each call.
 */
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
