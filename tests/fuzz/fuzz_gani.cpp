// A background animation ("GANI") from bytes; the table it loads is freed again.
#include "Src/subgrp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GaniPlayback playback{};
    if (ReadGaniImage(data, size, &playback)) {
        for (uint32_t i = 0; i < playback.count; ++i)
            if (g_GaniEntries[i].name[sizeof g_GaniEntries[i].name - 1] != 0) __builtin_trap();
    }
    FreeGaniEntries();
    return 0;
}
