// How the system's paths ("./Data/GRP.ARC", ".\\Movie\\op.mpg", Shift-JIS names) meet the
// Linux file system: '\' and '/' both separate, a drive prefix is ignored, and a component
// that does not exist as written is matched without regard to ASCII case, since players'
// data comes from Windows. The result is a UTF-8 path for the C library.
#pragma once

#include <string>

namespace plat {

// The native path for a system path. Components that do not exist are kept as written so
// that the result can be created.
std::string ResolvePath(const char* systemPath);

// True for a relative path that stays below the folder it is taken from: not empty, no
// drive, no leading separator, no ".." component. Paths from scripts and saves must pass.
bool IsSafeRelativePath(const char* systemPath);

}  // namespace plat
