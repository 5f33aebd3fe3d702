// The sound library's REPORT.log writer, used from the game thread and the library's own
// threads alike: each call opens, appends and closes the file by itself.
#include <cstdarg>
#include <cstdio>

#include "Platform/Crt.h"
#include "Sound/Sound.h"

void sndReport(const char* format, ...) {
    if (!format) return;
    // The line buffer holds 256 bytes; a longer line is cut there (the library's own lines
    // are far shorter).
    char line[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0) return;
    FILE* f = fopen("REPORT.log", "a+t");
    if (!f) return;
    std::fputs(line, f);
    std::fflush(f);
    std::fclose(f);
}
