/*
 * Keeps pictures in the fixed slots of g_SubGrps and carries them from script command to layer and
 * to save record. A command hands its arguments to a body function, which looks up the slot, loads
 * a sprite into it and puts that sprite on g_Layer1. CreateSubGrps has to run first, because a
 * slot that is still null makes the command bodies answer 0. The slot owns its sprite while the
 * layer only refers to it, so a sprite is taken off its layer before it is deleted. Scrolling
 * takes two steps: SaveSubGrpBasePos notes where the slots stand, then MoveSubGrpsBy places them
 * relative to that.
 */
#include "Src/subgrp.h"

#include "Src/ScriptEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/ByteReader.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/extraflags.h"
#include "Src/layer.h"
#include "Src/sprite.h"
#include "Script/yx.h"

CSubGrp* g_SubGrps[SUBGRP_COUNT] = {};

// ---- the save record -----------------------------------------------------------------------

void WriteSubGrpSaveRecord(const SubGrpSaveRecord& record, uint8_t out[SUBGRP_SAVE_RECORD_SIZE]) {
    std::memset(out, 0, SUBGRP_SAVE_RECORD_SIZE);
    const size_t len = strnlen(record.name, sizeof record.name - 1);
    std::memcpy(out, record.name, len);
    const int32_t fields[6] = {record.x, record.y, record.baseX, record.baseY, record.attached, record.value};
    uint8_t* p = out + sizeof record.name;
    for (int32_t v : fields) {
        const uint32_t u = uint32_t(v);
        // Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 00 00, and
        // -2, through the unsigned copy, as FE FF FF FF.
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(u >> (8 * i));
    }
}

void ReadSaveRecordName(plat::ByteReader& r, char (&name)[264]) {
    r.bytes(name, sizeof name);
    name[sizeof name - 1] = '\0';
    const size_t len = strnlen(name, sizeof name);
    std::memset(name + len, 0, sizeof name - len);
}

int ReadSubGrpSaveRecord(const uint8_t* bytes, size_t size, SubGrpSaveRecord* record) {
    if (!record || !bytes || size < SUBGRP_SAVE_RECORD_SIZE) return 0;
    plat::ByteReader r(bytes, SUBGRP_SAVE_RECORD_SIZE);
    // The size check above covers the whole record, so the reads below cannot run short. The
    // caller's record is written only on success.
    SubGrpSaveRecord out{};
    ReadSaveRecordName(r, out.name);
    r.i32(out.x);
    r.i32(out.y);
    r.i32(out.baseX);
    r.i32(out.baseY);
    r.i32(out.attached);
    r.i32(out.value);
    *record = out;
    return 1;
}

// ---- one slot ------------------------------------------------------------------------------

CSubGrp::~CSubGrp() { Unload(); }

// The new sprite is loaded in full before the slot is touched, so a failure leaves the old picture
// in place. A name of 263 characters passes and one of 264 is refused, so that a save record can
// hold it uncut.
int CSubGrp::Load(CArchive* archive, const char* imageName) {
    if (!imageName || strnlen(imageName, SCENE_NAME_MAX + 1) > SCENE_NAME_MAX) return 0;
    CSprite* made = new (std::nothrow) CSprite;
    if (!made) return 0;
    if (!made->Load(archive, imageName)) {
        delete made;
        return 0;
    }
    // A previous image would be lost here; callers unload first, and so does this.
    if (sprite) Unload();
    sprite = made;
    sprite->SetPos(x, y);
    name = imageName;
    loaded = 1;
    return 1;
}

void CSubGrp::Unload() {
    if (attached) {
        // The layer must let go of the sprite before the delete below, or it would keep a pointer
        // to freed memory. Position, base position and value survive, so the next Load places its
        // picture where this one stood.
        if (layer && sprite) layer->RemoveObject(sprite);
        attached = 0;
    }
    delete sprite;
    sprite = nullptr;
    name.clear();
    loaded = 0;
}

int CSceneItem::AttachPart(CSprite* part, CLayer* onto, CSprite* before) {
    if (attached || !onto || !part) return 0;
    if (!onto->AddObject(before, part)) return 0;
    layer = onto;
    attached = 1;
    return 1;
}

// The layer pointer keeps its old value afterwards; attached alone tells whether the part is on a
// layer.
int CSceneItem::DetachPart(CSprite* part) {
    if (!attached) return 0;
    if (layer && part) layer->RemoveObject(part);
    attached = 0;
    return 1;
}

int CSubGrp::Attach(CLayer* onto, CSprite* before) { return AttachPart(sprite, onto, before); }
int CSubGrp::Detach() { return DetachPart(sprite); }

void CSubGrp::SetPos(int newX, int newY) {
    x = newX;
    y = newY;
    if (!sprite) return;
    if (g_SysConfig.DrawMode != 0 && attached && layer) {
        // The object that followed the sprite is passed back to AddObject as the one to go before,
        // which keeps the drawing order. Without it the sprite would land on top.
        CSprite* following = layer->RemoveObject(sprite);
        sprite->SetPos(x, y);
        layer->AddObject(following, sprite);
    } else {
        sprite->SetPos(x, y);
    }
}

void CSubGrp::GetRect(RECT* rect) const {
    if (!rect) return;
    *rect = sprite ? sprite->GetRect() : RECT{0, 0, 0, 0};
}

int CSubGrp::Save(SubGrpSaveRecord* record) const {
    if (!record) return 0;
    SaveCommon(record);
    return 1;
}

// ---- the four slots ------------------------------------------------------------------------

int CreateSubGrps() {
    for (CSubGrp*& slot : g_SubGrps) {
        if (slot) continue;  // made already: a second start keeps what is there
        slot = new (std::nothrow) CSubGrp;
        // Slots made before a failure stay, and a further call fills only the empty ones.
        if (!slot) return 0;
    }
    return 1;
}

void DestroySubGrps() {
    for (CSubGrp*& slot : g_SubGrps) {
        if (!slot) continue;
        slot->Unload();
        delete slot;
        slot = nullptr;
    }
}

// An unloaded slot is saved too, with an empty name. A null slot ends the save with 0 after the
// records before it have been written.
int SaveSubGrps(SubGrpSaveRecord* records) {
    if (!records) return 0;
    for (int i = 0; i < SUBGRP_COUNT; ++i)
        if (!g_SubGrps[i] || !g_SubGrps[i]->Save(&records[i])) return 0;
    return 1;
}

void SaveSubGrpBasePos() {
    for (CSubGrp* slot : g_SubGrps)
        if (slot) slot->SaveBasePos();
}

// Offsets count from the base position, not from the last move: with baseX 100, calls with dx 30
// and then 60 give 130 and 160. The sums are formed in 64 bits, so they cannot wrap before the
// clamp.
void MoveSubGrpsBy(int64_t dx, int64_t dy) {
    for (CSubGrp* slot : g_SubGrps)
        if (slot) slot->SetPos(ClampScreenPos(slot->baseX + dx), ClampScreenPos(slot->baseY + dy));
}

int SubGrpCoversRect(int left, int top, int right, int bottom) {
    if (left >= right || top >= bottom) return 0;
    for (const CSubGrp* slot : g_SubGrps) {
        if (!slot || slot->loaded != 1) continue;
        RECT r;
        slot->GetRect(&r);
        if (r.left >= r.right || r.top >= r.bottom) continue;
        // Edges that only touch do not overlap: a picture from 0 to 800 misses a rectangle whose
        // left is 800.
        if (r.left < right && left < r.right && r.top < bottom && top < r.bottom) return 1;
    }
    return 0;
}

// ---- command bodies ------------------------------------------------------------------------

namespace {

CSubGrp* Slot(int slot) { return slot >= 0 && slot < SUBGRP_COUNT ? g_SubGrps[slot] : nullptr; }

void Clear(CSubGrp* s) {
    if (s->attached) s->Detach();
    s->Unload();
}

}  // namespace

int SubGrpLoad(int slot, const char* name, int unlock) {
    CSubGrp* s = Slot(slot);
    if (!s) return 0;
    // The picture counts as seen even when it cannot be shown.
    if (unlock)
        if (CExtraFlags* flags = g_ScriptEngine.GetExtraFlags()) flags->Set(name, 1);
    if (!name || !*name) {
        Clear(s);
        return 1;
    }
    if (s->loaded) Clear(s);
    // The old picture is gone by now, so a failed load leaves the slot empty.
    if (!s->Load(g_GrpArchive, name)) return 0;
    // Below the highest-numbered attached slot above this one, else on top of the layer.
    CSprite* anchor = nullptr;
    // The loop runs on after a match: for slot 0 with slots 1 and 3 attached, the anchor ends as
    // the sprite of slot 3. For slot 3 it never runs and the anchor stays null.
    for (int i = slot + 1; i < SUBGRP_COUNT; ++i)
        if (g_SubGrps[i] && g_SubGrps[i]->attached) anchor = g_SubGrps[i]->GetSprite();
    return s->Attach(g_Layer1, anchor);
}

int SubGrpSetPos(int slot, int x, int y) {
    CSubGrp* s = Slot(slot);
    if (!s) return 0;
    s->SetPos(x, y);
    return 1;
}

int SubGrpSetValue(int slot, int value) {
    CSubGrp* s = Slot(slot);
    if (!s) return 0;
    s->value = value;
    return 1;
}

// ---- script commands -----------------------------------------------------------------------

int32_t sys_SubGrpLoad(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    const int slot = g_ScriptArgs[0], unlock = g_ScriptArgs[2];
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[1], name);
    return CommandResult(SubGrpLoad(slot, name, unlock));
}

int32_t sys_SubGrpAnimRegist(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    const int loop = g_ScriptArgs[1];
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[0], name);
    // Task id 0 is a success, so the id is turned into 1 or 0 here instead of being passed on.
    return CommandResult(SubGrpAnimStart(name, loop) >= 0 ? 1 : 0);
}

int32_t sys_SubGrpAnimStop(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return CommandResult(SubGrpAnimStop()); }

int32_t sys_SubGrpSetValue(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(SubGrpSetValue(g_ScriptArgs[0], g_ScriptArgs[1]));
}

int32_t sys_SubGrpSetPos(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(SubGrpSetPos(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]));
}
