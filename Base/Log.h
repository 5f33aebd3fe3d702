// The two text logs in the current directory: REPORT.log, the run report, emptied at start
// and appended line by line; ERRORLOG.TXT, the error log, deleted at start. Each call opens,
// writes, flushes and closes its file, so nothing is held open between lines and a deleted
// file is simply made again. A log that cannot be opened is skipped without a word.
#pragma once

#define REPORT_LOG_NAME "REPORT.log"
#define ERROR_LOG_NAME "ERRORLOG.TXT"

// Leaves REPORT.log empty.
void ReportClear();
// Formats like printf and appends the text to REPORT.log.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats with the wsprintf rules (no floating point, at most 1023 characters) and appends
// the text to ERRORLOG.TXT. Callers end their format with "\n".
void ErrorLogPrintf(const char* format, ...);

// The path of a source file as the logs name it: relative to the source tree
// ("Src/appinitialize.cpp"), whether the compiler was handed it absolute or relative to the
// build folder ("../../Src/appinitialize.cpp"). Takes __FILE__.
const char* SourcePath(const char* file);

// A logged step of a cleanup: "<source path>(<line>)[<where>]: <text>\n", with the line of
// the statement that logs it.
#define REPORT_STEP(where, text) ReportPrintf("%s(%d)[" where "]: %s\n", SourcePath(__FILE__), __LINE__, (text))
