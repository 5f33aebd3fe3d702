// The script archive (SCR.ARC): a damaged archive opened, its entries listed, looked up, read
// and sought, and an archive nested in an entry opened the same way.
#include <vector>

#include "FuzzSupport.h"
#include "Script/arc.h"

namespace {

// Takes a script archive through its whole life: size query, open, listing, reading of entries by
// name, close. The caller supplies the memory for each handle, and a nested archive is opened and
// closed while its entry is still open. Both callbacks count into the same int through the user
// pointer.
int CountEntry(ArcHandle*, int, const ArcEntry*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}
int CountSubEntry(ArcSubHandle*, int, const ArcEntry*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("SCR.ARC", data, size);
    const int need = arcGetHandleSize("SCR.ARC");
    if (need <= 0) return 0;
    std::vector<uint64_t> block(size_t(need) / 8 + 1);
    ArcHandle* arc = arcOpen("SCR.ARC", block.data(), need);
    if (!arc) return 0;
    int found = 0;
    arcFindFiles(arc, "*.*", &CountEntry, &found);
    char name[ARC_NAME_SIZE];
    std::vector<uint8_t> buffer;
    // The count comes from the input, so the limit of 64 keeps a run short.
    for (int i = 0; i < arc->count && i < 64; ++i) {
        arcGetFileName(arc, i, name);
        const INT_PTR entry = arcFileOpen(arc, name);
        if (entry < 0) continue;
        const int length = arcFileSize(arc, entry);
        // The length is also taken from the archive; entries above 1 MB (1 << 20) are not read,
        // which bounds the buffer.
        if (length > 0 && length <= 1 << 20) {
            buffer.resize(size_t(length));
            arcFileRead(arc, entry, buffer.data(), length);
            arcFileSeek(arc, entry, length / 2);
            arcFileTell(arc, entry);
            // This asks for more than is left: with 100 bytes the position is 50, and 100 are
            // requested. The buffer still has room for all of them.
            arcFileRead(arc, entry, buffer.data(), length);
        }
        // An entry may itself be an archive.
        const int subNeed = arcSubGetHandleSize(arc, entry);
        // An entry that gives no positive size is not opened as an archive.
        if (subNeed > 0 && subNeed <= 1 << 20) {
            std::vector<uint64_t> subBlock(size_t(subNeed) / 8 + 1);
            if (ArcSubHandle* sub = arcSubOpen(arc, entry, subBlock.data(), subNeed)) {
                arcSubFindFiles(sub, "*", &CountSubEntry, &found);
                for (int k = 0; k < sub->count && k < 16; ++k) {
                    arcSubGetFileName(sub, k, name);
                    const int e = arcSubFileOpen(sub, name);
                    if (e < 0) continue;
                    const int n = arcSubFileSize(sub, e);
                    if (n > 0 && n <= 1 << 20) {
                        buffer.resize(size_t(n));
                        arcSubFileRead(sub, e, buffer.data(), n);
                    }
                    arcSubFileClose(sub, e);
                }
                arcSubClose(sub);
            }
        }
        arcFileClose(arc, entry);
    }
    arcGetFileSizeByName(arc, "main.YX");
    // Differs from the name above only in case, so the lookup meets both spellings.
    arcFileExists(arc, "MAIN.yx");
    arcClose(arc);
    return 0;
}
