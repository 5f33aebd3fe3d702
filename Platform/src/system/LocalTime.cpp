// GetLocalTime on the C library's clock and time zone.
#include <time.h>

#include "Platform/WinBase.h"

void GetLocalTime(LPSYSTEMTIME out) {
    if (!out) return;
    timespec now{};
    // Both parts of the result come from this one reading, so the milliseconds belong to the same
    // second. tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    out->wYear = WORD(local.tm_year + 1900);
    out->wMonth = WORD(local.tm_mon + 1);
    out->wDayOfWeek = WORD(local.tm_wday);
    out->wDay = WORD(local.tm_mday);
    out->wHour = WORD(local.tm_hour);
    out->wMinute = WORD(local.tm_min);
    out->wSecond = WORD(local.tm_sec);
    out->wMilliseconds = WORD(now.tv_nsec / 1000000);
}
