// The picture slots: four background pictures on layer 1, each an image with a position, a
// spare script value and the base position a scroll starts from. The picture commands load,
// move and unload them; a background animation ("GANI" file) moves them by name from a
// per-frame task that keeps running while system screens are open. The compositor asks
// them whether the screen is covered, and save files keep them whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/WinTypes.h"

namespace plat {
class ByteReader;
}

class CArchive;
class CLayer;
class CSprite;
class CScriptEngine;
struct ScriptVm;

inline constexpr int SUBGRP_COUNT = 4;
// The longest slot or animation name: the save record's and the game state's 264 bytes
// with their NUL.
inline constexpr size_t SCENE_NAME_MAX = 263;

// The record base of picture slots and character slots.
class CSceneItem {
public:
    void SaveBasePos() {
        baseX = x;
        baseY = y;
    }
    void SetBasePos(int bx, int by) {
        baseX = bx;
        baseY = by;
    }
    void GetBasePos(int* bx, int* by) const {
        if (bx) *bx = baseX;
        if (by) *by = baseY;
    }

    // Puts the slot's part on a layer (before another part, or last) and takes it off again;
    // picture and character slots differ only in which sprite is their part.
    int AttachPart(CSprite* part, CLayer* onto, CSprite* before);
    int DetachPart(CSprite* part);

    // The fields that picture and character save records share: the name (cut to the
    // record, zero-filled), position, base position, attached and value. The rest is 0.
    template <class Record>
    void SaveCommon(Record* record) const {
        std::memset(record, 0, sizeof *record);
        std::memcpy(record->name, name.data(), std::min(name.size(), sizeof record->name - 1));
        record->x = x;
        record->y = y;
        record->baseX = baseX;
        record->baseY = baseY;
        record->attached = attached;
        record->value = value;
    }

    int32_t loaded = 0;    // 1 while an image (or character definition) is loaded
    int32_t attached = 0;  // 1 while the slot's part is on a layer
    int32_t value = 1;     // kept for the script and the save file
    int32_t x = 0, y = 0;
    int32_t baseX = 0, baseY = 0;  // the position a scroll started from
    CLayer* layer = nullptr;
    std::string name;  // the name the slot was loaded with; empty when unloaded
};

// One picture slot's part of a save file: 288 bytes, little-endian. A nonempty name means
// loaded; the loaded flag itself is not stored.
struct SubGrpSaveRecord {
    char name[264];  // NUL-terminated, zero-filled after the NUL
    int32_t x, y;
    int32_t baseX, baseY;
    int32_t attached;
    int32_t value;
};
static_assert(sizeof(SubGrpSaveRecord) == 288);
static_assert(offsetof(SubGrpSaveRecord, x) == 264);
static_assert(offsetof(SubGrpSaveRecord, baseX) == 272);
static_assert(offsetof(SubGrpSaveRecord, attached) == 280);
static_assert(offsetof(SubGrpSaveRecord, value) == 284);
inline constexpr size_t SUBGRP_SAVE_RECORD_SIZE = 288;

// The name field of a picture or character save record: read whole, then NUL-terminated,
// with the bytes after the NUL zero in every record whatever an old one held.
void ReadSaveRecordName(plat::ByteReader& r, char (&name)[264]);

// The stored bytes of a record and back; the name read is always NUL-terminated. Read
// answers 0 when fewer than 288 bytes are given.
void WriteSubGrpSaveRecord(const SubGrpSaveRecord& record, uint8_t out[SUBGRP_SAVE_RECORD_SIZE]);
int ReadSubGrpSaveRecord(const uint8_t* bytes, size_t size, SubGrpSaveRecord* record);

class CSubGrp : public CSceneItem {
public:
    CSubGrp() = default;
    ~CSubGrp();
    CSubGrp(const CSubGrp&) = delete;
    CSubGrp& operator=(const CSubGrp&) = delete;

    // A new sprite of the image, placed at the slot's position: 1, or 0 with the slot as it
    // was. It does not unload an image already loaded; callers unload first.
    int Load(CArchive* archive, const char* imageName);
    void Unload();
    // Onto the layer just below before (on top without it): 0 when already attached, when
    // nothing is loaded or when the layer refuses.
    int Attach(CLayer* onto, CSprite* before);
    int Detach();
    // Moves the slot. On the 2D display an attached sprite is taken off its layer and put
    // back in its place, so that its old and its new area are both drawn again.
    void SetPos(int newX, int newY);
    void GetRect(RECT* rect) const;
    int Save(SubGrpSaveRecord* record) const;

    CSprite* GetSprite() const { return sprite; }

private:
    CSprite* sprite = nullptr;  // owned; null when unloaded
};

extern CSubGrp* g_SubGrps[SUBGRP_COUNT];

int CreateSubGrps();
void DestroySubGrps();
// Four consecutive records of slots 0 to 3; 0 at the first failure.
int SaveSubGrps(SubGrpSaveRecord* records);
void SaveSubGrpBasePos();
void MoveSubGrpsBy(int64_t dx, int64_t dy);
// 1 when a loaded slot's picture overlaps the rectangle, attached or not.
int SubGrpCoversRect(int left, int top, int right, int bottom);

// The command bodies, also called by the text event scripts. Slots outside 0 to 3 answer 0.
int SubGrpLoad(int slot, const char* name, int unlock);
int SubGrpSetPos(int slot, int x, int y);
int SubGrpSetValue(int slot, int value);

// ---- background animation ------------------------------------------------------------------

// One "GANI" entry, 300 bytes in the file: type 1 moves the picture slot of that name.
struct GaniEntry {
    int32_t type;
    char name[280];  // NUL-terminated; matched without regard to case
    int32_t x, y;
    uint8_t reserved[8];
};
static_assert(sizeof(GaniEntry) == 300);
inline constexpr uint32_t GANI_MAGIC = 0x494E4147;  // "GANI"
inline constexpr uint32_t GANI_VERSION = 1;
inline constexpr size_t GANI_HEADER_SIZE = 16;
inline constexpr size_t GANI_ENTRY_SIZE = 300;

// The animation task's own record.
struct GaniPlayback {
    uint32_t count;    // entries in g_GaniEntries
    uint32_t perTick;  // entries played per frame
    uint32_t next;     // the first entry of the next frame
};

// The one loaded entry table (one animation at a time), or null.
extern GaniEntry* g_GaniEntries;
void FreeGaniEntries();

// Reads a whole "GANI" image: 1 with the table in g_GaniEntries and count and per-tick in
// the playback; 0 while a table is loaded or for a damaged image.
int ReadGaniImage(const uint8_t* bytes, size_t size, GaniPlayback* playback);
// The bytes of a "GANI" image of these entries (the writer for tools and tests).
void BuildGaniImage(const GaniEntry* entries, uint32_t count, uint32_t perTick, std::vector<uint8_t>& out);
// The file "./Data/<name>", else the graphics archive's entry of that name.
int LoadGaniFile(CArchive* archive, const char* name, GaniPlayback* playback);

int SubGrpAnimRegist(const char* name, int loop);  // the task id, or -1
int SubGrpAnimStart(const char* name, int loop);
int SubGrpAnimStop();
int32_t SubGrpAnimProc(int32_t id, int32_t* state, void* data);

// ---- commands ------------------------------------------------------------------------------

int32_t sys_SubGrpLoad(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SubGrpAnimRegist(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SubGrpAnimStop(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SubGrpSetValue(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SubGrpSetPos(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
