// The read-message data (MSKIP.DAT) from bytes, then every block asked for an id.
#include <cstring>

#include "Src/messageskip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMessageSkipData skip;
    skip.Deserialize(data, size);
    for (int i = 0; i < skip.GetCount(); ++i) {
        const MessageSkipBlock* b = skip.GetBlock(size_t(i));
        if (std::strlen(b->script) >= sizeof b->script) __builtin_trap();
        skip.TestRead(b->script, i, 1);
    }
    return 0;
}
