// The background animation: a "GANI" file of slot moves, played a fixed number of entries per
// frame by a task that keeps running while system screens are open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Archive.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Src/GameState.h"
#include "Src/appinitialize.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"

// Allocated with calloc and released through FreeGaniEntries. While it is not null, ReadGaniImage
// refuses another table, so resetting it to null is what allows the next animation.
GaniEntry* g_GaniEntries = nullptr;

void FreeGaniEntries() {
    free(g_GaniEntries);
    g_GaniEntries = nullptr;
}

int ReadGaniImage(const uint8_t* bytes, size_t size, GaniPlayback* playback) {
    if (g_GaniEntries || !playback) return 0;  // one animation at a time
    plat::ByteReader r(bytes, size);
    uint32_t magic, version, count, perTick;
    if (!r.u32(magic) || magic != GANI_MAGIC) return 0;
    if (!r.u32(version) || version != GANI_VERSION) return 0;
    if (!r.u32(count) || count == 0) return 0;
    if (!r.u32(perTick) || perTick == 0) return 0;
    // The product is taken in 64 bits: 20,000,000 entries need 6,000,000,000 bytes, which would
    // wrap in 32 bits and pass. This check is also why the reads in the loop ignore their results.
    // Bytes beyond the last entry are accepted.
    if (uint64_t(count) * GANI_ENTRY_SIZE > r.left()) return 0;  // shorter than its entries
    GaniEntry* entries = static_cast<GaniEntry*>(calloc(count, sizeof(GaniEntry)));
    if (!entries) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        GaniEntry& e = entries[i];
        r.i32(e.type);
        r.bytes(e.name, sizeof e.name);
        // The task compares this name as a C string, so a field filled to its last byte must still
        // end.
        e.name[sizeof e.name - 1] = '\0';
        r.i32(e.x);
        r.i32(e.y);
        r.skip(sizeof e.reserved);
    }
    playback->count = count;
    playback->perTick = perTick;
    playback->next = 0;
    g_GaniEntries = entries;
    return 1;
}

void BuildGaniImage(const GaniEntry* entries, uint32_t count, uint32_t perTick, std::vector<uint8_t>& out) {
    out.clear();
    plat::PutU32(out, GANI_MAGIC);
    plat::PutU32(out, GANI_VERSION);
    plat::PutU32(out, count);
    plat::PutU32(out, perTick);
    for (uint32_t i = 0; entries && i < count; ++i) {
        const GaniEntry& e = entries[i];
        plat::PutU32(out, uint32_t(e.type));
        char name[sizeof e.name] = {};
        // Only the text up to the NUL is copied into the zeroed buffer, so leftover bytes after it
        // never reach the image.
        std::memcpy(name, e.name, strnlen(e.name, sizeof name - 1));
        plat::PutBytes(out, name, sizeof name);
        plat::PutU32(out, uint32_t(e.x));
        plat::PutU32(out, uint32_t(e.y));
        plat::PutBytes(out, e.reserved, sizeof e.reserved);
    }
}

namespace {

// size bytes of a stream; false on a short read.
bool ReadStream(FILE* file, uint64_t size, std::vector<uint8_t>& out) {
    out.resize(size_t(size));
    return size == 0 || fread(out.data(), 1, out.size(), file) == out.size();
}

// The largest file taken: a header and more entries than any animation has.
constexpr uint64_t kGaniFileMax = GANI_HEADER_SIZE + uint64_t(GANI_ENTRY_SIZE) * 1000000;

}  // namespace

// A file under ./Data takes precedence over the archive entry of the same name. Once that file
// opens, a failure to read it answers 0 and the archive is not tried.
int LoadGaniFile(CArchive* archive, const char* name, GaniPlayback* playback) {
    if (!name || !*name || !plat::IsSafeRelativePath(name)) return 0;
    char path[MAX_PATH];
    // snprintf returns the length the full path would have had, so a result of MAX_PATH or more
    // means the path was cut.
    if (snprintf(path, sizeof path, "./Data/%s", name) >= int(sizeof path)) return 0;
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path, "rb")) {
        bool ok = fseek(file, 0, SEEK_END) == 0;
        const long end = ok ? ftell(file) : -1;
        ok = end >= 0 && uint64_t(end) <= kGaniFileMax && fseek(file, 0, SEEK_SET) == 0 &&
             ReadStream(file, uint64_t(end), bytes);
        fclose(file);
        if (!ok) return 0;
    } else {
        FILE* stream = nullptr;
        DWORD size = 0;
        if (!archive || !archive->Find(name, &stream, &size) || !stream) return 0;
        if (size > kGaniFileMax || !ReadStream(stream, size, bytes)) return 0;
    }
    return ReadGaniImage(bytes.data(), bytes.size(), playback);
}

// Plays one frame's share of entries. With 10 entries and 4 per tick, the frames play 0 to 3, 4 to
// 7, then 8 and 9; the last one does not wrap round to fill up, and a loop starts from entry 0 on
// the next frame.
int32_t SubGrpAnimProc(int32_t, int32_t* state, void* data) {
    GaniPlayback* play = static_cast<GaniPlayback*>(data);
    bool over = !play || !g_GaniEntries;
    if (!over) {
        // The end is computed in 64 bits, since next plus a large perTick could wrap in 32 and
        // skip the entries.
        for (uint64_t entry = play->next, end = uint64_t(play->next) + play->perTick;
             entry < end && entry < play->count; ++entry) {
            const GaniEntry& e = g_GaniEntries[entry];
            if (e.type != 1) continue;
            // Slots 0 to 3 in order; an empty name is that of the first unloaded slot.
            for (CSubGrp* slot : g_SubGrps) {
                if (slot && _stricmp(slot->name.c_str(), e.name) == 0) {
                    slot->SetPos(e.x, e.y);
                    break;
                }
            }
        }
        const uint64_t next = uint64_t(play->next) + play->perTick;
        if (next >= play->count) {
            play->next = 0;
            over = g_GameState.subGrpAnimLoop == 0;
        } else {
            play->next = uint32_t(next);
        }
    }
    // An empty name is the stop signal from SubGrpAnimStop. It is tested after the moves, so the
    // run that notices it still plays its entries.
    if (over || g_GameState.subGrpAnimName[0] == '\0') {
        FreeGaniEntries();
        *state = TASK_END;
    }
    return 1;
}

int SubGrpAnimRegist(const char* name, int loop) {
    if (!name || strnlen(name, SCENE_NAME_MAX + 1) > SCENE_NAME_MAX) return -1;
    GaniPlayback* play = static_cast<GaniPlayback*>(calloc(1, sizeof(GaniPlayback)));
    if (!play) return -1;
    // Loading comes before registering because the task ends itself when it finds no table. While
    // an earlier table is still loaded this fails, even straight after SubGrpAnimStop, until that
    // table has been freed.
    if (!LoadGaniFile(g_GrpArchive, name, play)) {
        free(play);
        return -1;
    }
    const int id = g_TaskList.Regist(SubGrpAnimProc, play, TASK_RUN, TASK_NOPAUSE);
    if (id < 0) {
        LogTaskRegistFailure("SubGrpAnimRegist");
        free(play);
        FreeGaniEntries();
        return -1;
    }
    // The name may be the field itself (a load restarts the saved animation): moved, not
    // cleared before it is read.
    const size_t length = strlen(name);
    // The name has to be in place before the task first runs, or the task would take the empty
    // field for a stop.
    std::memmove(g_GameState.subGrpAnimName, name, length);
    std::memset(g_GameState.subGrpAnimName + length, 0, sizeof g_GameState.subGrpAnimName - length);
    g_GameState.subGrpAnimLoop = loop;
    return id;
}

int SubGrpAnimStart(const char* name, int loop) { return SubGrpAnimRegist(name, loop); }

// Frees nothing itself: the task sees the empty name on its next run, releases the table and ends.
// The answer is 1 even when no animation is running.
int SubGrpAnimStop() {
    std::memset(g_GameState.subGrpAnimName, 0, sizeof g_GameState.subGrpAnimName);
    return 1;
}
