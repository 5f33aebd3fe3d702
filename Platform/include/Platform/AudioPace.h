// The period wait of the sound library's own threads (streaming, mixing, decoding).
// Normally it is WaitForMultipleObjects(count, handles, FALSE, ms). Under the test's null
// backend (Platform/NullAudio.h) a thread runs one pass only when the test grants it one:
// the wait then returns at once with what the handles show at that moment, while the first
// handle (the thread's quit event) ends the wait at any time.
#pragma once

#include "Platform/WinTypes.h"

namespace plat {

DWORD AudioThreadWait(const char* threadName, DWORD count, const HANDLE* handles, DWORD ms);

}  // namespace plat
