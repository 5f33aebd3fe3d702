// The Windows error code for a C library error, shared by the system area's functions.
#pragma once

#include "Platform/WinTypes.h"

namespace plat {

DWORD ErrorFromErrno(int e);
// Sets the thread's last error from errno and returns FALSE, for "return Fail();".
BOOL FailFromErrno();

}  // namespace plat
