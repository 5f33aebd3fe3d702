// The chunked archive (GRP.ARC, SND.ARC): a damaged archive opened, entries looked up and
// read whole through the stream the reader hands out.
#include <vector>

#include "Base/Archive.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("Data/GRP.ARC", data, size);
    CArchive archive;
    if (archive.Open("./Data/GRP.ARC")) {
        std::vector<uint8_t> buffer;
        for (const char* name : {"a.bmp", "DIR\\B.PNG", "missing", ""}) {
            FILE* file = nullptr;
            DWORD length = 0;
            if (archive.Find(name, &file, &length) && file) {
                // The entry lies inside the file: all of it can be read.
                buffer.resize(length);
                if (std::fread(buffer.data(), 1, length, file) != length) __builtin_trap();
            }
        }
        archive.Close();
    }
    fuzz::DropLogs();
    return 0;
}
