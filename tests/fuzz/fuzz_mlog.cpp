// The message-log block ("MLOG") of a save, read from bytes, then walked both ways.
#include "Src/messagelog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMessageLog log;
    size_t used = 0;
    if (log.Deserialize(data, size, &used) && used > size) __builtin_trap();
    int pos[2] = {-1, 0};
    MessageLogEntry* e = nullptr;
    while (log.StepBack(pos, &e)) {}
    while (log.StepForward(pos, &e)) {}
    return 0;
}
