// What other parts of the layer may ask about a named mutex beyond the Win32 calls: the
// process that created it first, so that a second start can ask that process to come to
// the front.
#pragma once

#include <sys/types.h>

#include <string>

namespace plat {

// The id of the process that holds the named mutex of this name (as given to CreateMutexA),
// or 0 when no process holds it. The calling process itself may be the holder.
pid_t NamedMutexOwnerPid(const char* name);

// The lock file that stands for a named mutex: a per-user folder (mode 0700, owned by the
// user, never followed through a link) and a file name made of the mutex name. Empty when
// no such folder can be made safely.
std::string NamedMutexLockPath(const char* name);

}  // namespace plat
