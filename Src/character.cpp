/*
 * Reads character definitions (.cdd), builds a body sprite with optional eye and mouth animations
 * from each, and keeps nine character slots with a drawing order from bottom to top. A script
 * command reads its arguments and calls a command body, which checks the slot number and then
 * drives the CCharacter in that slot. Showing a character runs Load, Attach and SetBlink in that
 * sequence, because blinking is refused while the slot is detached. The slot array and the order
 * array are shared by all of this; the order must stay a permutation of 0 to 8, since its entries
 * index the slots directly. The message code reaches mouths and blinks through a table of hooks
 * that is set while the slots exist.
 */
#include "Src/character.h"

#include "Src/ScriptEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Base/Archive.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Script/yx.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/message.h"

CCharacter* g_Characters[CHARACTER_COUNT] = {};
int32_t g_CharacterOrder[CHARACTER_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// ---- the definition file -------------------------------------------------------------------

namespace {

// A count of zero or less is valid and leaves the list empty. A positive count is compared with
// the bytes left before the list is resized, so a damaged count cannot ask for a huge allocation.
bool ReadFrames(plat::ByteReader& r, std::vector<AnimFrame>& frames) {
    int32_t count;
    if (!r.i32(count)) return false;
    if (count <= 0) return true;
    if (uint64_t(count) * CDD_FRAME_SIZE > r.left()) return false;
    frames.resize(size_t(count));
    for (AnimFrame& f : frames) {
        int32_t v[5];
        for (int32_t& x : v) r.i32(x);
        f.rect = RECT{v[0], v[1], v[2], v[3]};
        f.duration = v[4];
    }
    return true;
}

void PutFrames(std::vector<uint8_t>& out, const std::vector<AnimFrame>& frames) {
    plat::PutU32(out, uint32_t(frames.size()));
    for (const AnimFrame& f : frames) {
        for (int32_t v : {f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.duration})
            plat::PutU32(out, uint32_t(v));
    }
}

// Copies at most 31 characters into a zeroed field, so the written name always ends in a zero and
// carries no stray bytes behind it.
void PutName(std::vector<uint8_t>& out, const char (&name)[32]) {
    char field[32] = {};
    std::memcpy(field, name, strnlen(name, sizeof field - 1));
    plat::PutBytes(out, field, sizeof field);
}

}  // namespace

// Everything is read into a local record that is moved to the caller's at the very end, so a
// failure at any point leaves the caller's record as it was.
int ReadCddImage(const uint8_t* bytes, size_t size, CddRecord* record) {
    if (!record) return 0;
    plat::ByteReader r(bytes, size);
    uint32_t magic, version;
    if (!r.u32(magic) || magic != CDD_MAGIC || !r.u32(version) || version != CDD_VERSION) return 0;
    // One check covers the whole fixed header; this is why the results of the reads below are not
    // tested one by one.
    if (r.left() < CDD_HEADER_SIZE) return 0;
    CddRecord out{};
    CddHeader& h = out.header;
    for (char* name : {h.name, h.body, h.eyes, h.mouth}) {
        r.bytes(name, 32);
        // A name that fills all 32 bytes in the file loses its last character here, so that the
        // later string functions find an end.
        name[31] = '\0';
    }
    for (int32_t* v : {&h.bodyX, &h.bodyY, &h.eyeX, &h.eyeY, &h.mouthX, &h.mouthY, &h.restFlag}) r.i32(*v);
    if (!ReadFrames(r, out.eyeFrames) || !ReadFrames(r, out.mouthFrames)) return 0;
    *record = std::move(out);
    return 1;
}

// The fields must go out in exactly the sequence in which ReadCddImage takes them in; a change to
// one needs the same change in the other.
void BuildCddImage(const CddRecord& record, std::vector<uint8_t>& out) {
    out.clear();
    plat::PutU32(out, CDD_MAGIC);
    plat::PutU32(out, CDD_VERSION);
    const CddHeader& h = record.header;
    PutName(out, h.name);
    PutName(out, h.body);
    PutName(out, h.eyes);
    PutName(out, h.mouth);
    for (int32_t v : {h.bodyX, h.bodyY, h.eyeX, h.eyeY, h.mouthX, h.mouthY, h.restFlag})
        plat::PutU32(out, uint32_t(v));
    PutFrames(out, record.eyeFrames);
    PutFrames(out, record.mouthFrames);
}

namespace {

// 16 MiB (16,777,216 bytes), checked before the buffer is sized.
constexpr uint64_t kCddFileMax = 16u << 20;

bool ReadAll(FILE* file, uint64_t size, std::vector<uint8_t>& out) {
    if (size > kCddFileMax) return false;
    out.resize(size_t(size));
    // An empty file counts as read; ReadCddImage then refuses it because it has no magic number.
    return size == 0 || fread(out.data(), 1, out.size(), file) == out.size();
}

// The archive entry of the path, else the file ".\Data\<path>".
int ReadCddFile(CArchive* archive, const char* path, CddRecord* record) {
    std::vector<uint8_t> bytes;
    FILE* stream = nullptr;
    DWORD size = 0;
    // Once the archive has the entry, a failed read is final: the loose file is tried only when
    // the entry is not found. The loose file is closed here, the archive's stream is not.
    if (archive && archive->Find(path, &stream, &size) && stream) {
        if (!ReadAll(stream, size, bytes)) return 0;
    } else {
        char file[MAX_PATH];
        if (snprintf(file, sizeof file, ".\\Data\\%s", path) >= int(sizeof file)) return 0;
        FILE* f = fopen(file, "rb");
        if (!f) return 0;
        bool ok = fseek(f, 0, SEEK_END) == 0;
        const long end = ok ? ftell(f) : -1;
        ok = end >= 0 && fseek(f, 0, SEEK_SET) == 0 && ReadAll(f, uint64_t(end), bytes);
        fclose(f);
        if (!ok) return 0;
    }
    return ReadCddImage(bytes.data(), bytes.size(), record);
}

// "<character>\<file>", refused when it does not fit or leaves the character's folder.
bool PartPath(char (&out)[MAX_PATH], const char* character, const char* file) {
    return snprintf(out, sizeof out, "%s\\%s", character, file) < int(sizeof out) &&
           plat::IsSafeRelativePath(out);
}

}  // namespace

// ---- the save record -----------------------------------------------------------------------

void WriteCharacterSaveRecord(const CharacterSaveRecord& record, uint8_t out[CHARACTER_SAVE_RECORD_SIZE]) {
    // Clearing first gives the name its ending zero and makes the unused bytes the same in each
    // save.
    std::memset(out, 0, CHARACTER_SAVE_RECORD_SIZE);
    std::memcpy(out, record.name, strnlen(record.name, sizeof record.name - 1));
    uint8_t* p = out + sizeof record.name;
    for (int32_t v : {record.x, record.y, record.baseX, record.baseY, record.attached, record.value,
                      record.eyePlaying, record.eyeFrame}) {
        // Lowest byte first, whatever the machine: 300 is written as 2C 01 00 00 and -2 as FE FF
        // FF FF.
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(uint32_t(v) >> (8 * i));
    }
}

int ReadCharacterSaveRecord(const uint8_t* bytes, size_t size, CharacterSaveRecord* record) {
    if (!record || !bytes || size < CHARACTER_SAVE_RECORD_SIZE) return 0;
    plat::ByteReader r(bytes, CHARACTER_SAVE_RECORD_SIZE);
    CharacterSaveRecord out{};
    ReadSaveRecordName(r, out.name);
    for (int32_t* v : {&out.x, &out.y, &out.baseX, &out.baseY, &out.attached, &out.value, &out.eyePlaying,
                       &out.eyeFrame})
        r.i32(*v);
    *record = out;
    return 1;
}

// ---- one slot ------------------------------------------------------------------------------

CCharacter::~CCharacter() { Unload(); }

// Deletes the children before the body that holds them. It does not take the body off a layer, so
// an attached character must go through Unload, which does that first.
void CCharacter::FreeParts() {
    delete eyes;
    delete mouth;
    delete body;
    eyes = mouth = nullptr;
    body = nullptr;
}

// The body is put so that its point (bodyX, bodyY) lies on the character's position; eyes and
// mouth are offset from where the body then reports itself. With x = 400, bodyX = 150 and eyeX =
// 60, the body goes to 250 and the eyes to 310.
void CCharacter::PlaceParts() {
    if (!body) return;
    // The offsets come from the .cdd as any int32: the sums are taken in 64 bits.
    body->SetPos(int64_t(x) - bodyX, int64_t(y) - bodyY);
    if (eyes) eyes->SetPos(int64_t(body->GetX()) + eyeX, int64_t(body->GetY()) + eyeY);
    if (mouth) mouth->SetPos(int64_t(body->GetX()) + mouthX, int64_t(body->GetY()) + mouthY);
}

// The definition is read before the old character is dropped, so a missing or damaged .cdd leaves
// the slot unchanged. A picture that fails to load after that leaves it empty. Position and value
// are not touched in either case.
int CCharacter::Load(CArchive* archive, const char* characterName) {
    if (!characterName || !*characterName || strnlen(characterName, SCENE_NAME_MAX + 1) > SCENE_NAME_MAX ||
        !plat::IsSafeRelativePath(characterName))
        return 0;
    char path[MAX_PATH];
    if (snprintf(path, sizeof path, "%s\\%s.cdd", characterName, characterName) >= int(sizeof path)) return 0;
    CddRecord cdd;
    if (!ReadCddFile(archive, path, &cdd)) return 0;
    if (body) Unload();  // callers unload first; a second load must not lose the first
    const CddHeader& h = cdd.header;
    definitionName = h.name;
    bodyX = h.bodyX;
    bodyY = h.bodyY;
    eyeX = h.eyeX;
    eyeY = h.eyeY;
    mouthX = h.mouthX;
    mouthY = h.mouthY;

    char part[MAX_PATH];
    body = new (std::nothrow) CSprite;
    bool ok = body && PartPath(part, characterName, h.body) && body->Load(archive, part);
    if (ok && h.eyes[0]) {
        eyes = new (std::nothrow) CAnimSprite;
        ok = eyes && PartPath(part, characterName, h.eyes) && eyes->Load(archive, part, cdd.eyeFrames);
        if (ok) {
            // The two rest frames are frame 0 and the middle frame, and restFlag says which is
            // which. With 8 eye frames, flag 0 gives restA = 4 and restB = 0; any other flag gives
            // restA = 0 and restB = 4.
            const int half = int(cdd.eyeFrames.size() / 2);
            restA = h.restFlag ? 0 : half;
            restB = h.restFlag ? half : 0;
            eyeMode = 2;
            eyes->SetBlinkMode(1);
            body->AddChild(eyes);
        }
    }
    if (ok && h.mouth[0]) {
        mouth = new (std::nothrow) CAnimSprite;
        ok = mouth && PartPath(part, characterName, h.mouth) && mouth->Load(archive, part, cdd.mouthFrames);
        if (ok) {
            mouth->SetLipSync();
            body->AddChild(mouth);
        }
    }
    if (!ok) {
        FreeParts();
        definitionName.clear();
        bodyX = bodyY = eyeX = eyeY = mouthX = mouthY = 0;
        eyeMode = restA = restB = 0;
        return 0;
    }
    PlaceParts();
    name = characterName;
    loaded = 1;
    return 1;
}

// The body leaves its layer before it is deleted, or the layer would keep a dangling pointer. x, y
// and value stay, so a character loaded next appears at the same place.
void CCharacter::Unload() {
    if (attached) {
        if (layer && body) layer->RemoveObject(body);
        attached = 0;
    }
    name.clear();
    definitionName.clear();
    bodyX = bodyY = eyeX = eyeY = mouthX = mouthY = 0;
    eyeMode = restA = restB = 0;
    FreeParts();
    loaded = 0;
}

int CCharacter::Attach(CLayer* onto, CSprite* before) { return AttachPart(body, onto, before); }
int CCharacter::Detach() { return DetachPart(body); }

void CCharacter::SetPos(int newX, int newY) {
    x = newX;
    y = newY;
    // Without a body the position is just stored; Load applies it through PlaceParts.
    if (!body) return;
    // In this mode an attached body is taken off its layer for the move. RemoveObject gives the
    // sprite that followed it, and adding the body before that one restores its place in the
    // drawing order.
    if (g_SysConfig.DrawMode != 0 && attached && layer) {
        CSprite* following = layer->RemoveObject(body);
        PlaceParts();
        layer->AddObject(following, body);
    } else {
        PlaceParts();
    }
}

// Both directions are refused when restB is 0. Starting also needs an attached character, while
// stopping does not; a stop lets the animation end at frame 0. eyeMode becomes 1 for blinking and
// 2 for stopped.
int CCharacter::SetBlink(int on) {
    if (!eyes || restB == 0) return 0;
    if (on) {
        if (!attached) return 0;
        eyes->Play();
        eyeMode = 1;
    } else {
        eyes->StopAtEnd(0);
        eyeMode = 2;
    }
    return 1;
}

// StopAtEnd acts on a running animation, so stopped eyes are started first. The mode is kept for
// EyeResume: 3 for rest A, 4 for rest B.
void CCharacter::EyeRest(int frame, int mode) {
    if (!eyes || !attached) return;
    if (!eyes->IsPlaying()) eyes->Play();
    eyes->ClearBlinkWait();  // move on to the rest frame now, not after the pause
    eyes->StopAtEnd(frame);
    eyeMode = mode;
}

void CCharacter::EyeRestA() { EyeRest(restA, 3); }
void CCharacter::EyeRestB() { EyeRest(restB, 4); }

// Chooses the stop frame from the eyeMode that SetBlink or EyeRest left, and does not change that
// mode. Mode 2 requests no stop frame.
void CCharacter::EyeResume() {
    if (!eyes || !attached) return;
    if (!eyes->IsPlaying()) eyes->Play();
    eyes->ClearBlinkWait();
    switch (eyeMode) {
    case 1:
        // Eyes past the middle of their last blink blink once more before they stop.
        if (eyes->GetFrame() >= eyes->GetFrameCount() / 2 && eyes->GetBlinksLeft() == 1) eyes->SetBlinksLeft(2);
        eyes->StopAtEnd(0);
        break;
    case 3: eyes->StopAtEnd(restA); break;
    case 4: eyes->StopAtEnd(restB); break;
    default: break;
    }
}

// A frame outside the loaded animation is ignored, so a number that belongs to other eyes does no
// harm.
void CCharacter::SetEyeFrame(int frame) {
    if (eyes && frame >= 0 && frame < eyes->GetFrameCount()) eyes->SetFrame(frame);
}

void CCharacter::SetMouth(int on) {
    if (!mouth) return;
    if (on) {
        if (attached) mouth->Play();
    } else {
        mouth->StopAtEnd(0);
    }
}

int CCharacter::Save(CharacterSaveRecord* record) const {
    if (!record) return 0;
    SaveCommon(record);
    // A character without eyes saves 0 for both values.
    record->eyePlaying = eyes ? eyes->IsPlaying() : 0;
    record->eyeFrame = eyes ? eyes->GetFrame() : 0;
    return 1;
}

namespace {

// The entries are positional and must follow the member order of MsgCharacterHooks.
const MsgCharacterHooks kMessageHooks = {StopCharacterMouths, StartCharacterBlinks, IsAnyMouthPlaying,
                                         CharacterStartLipSync};

}  // namespace

void CCharacter::PauseBlinkTimer() {
    if (eyes) eyes->GetIntervalWatch().Pause();
}

void CCharacter::ResumeBlinkTimer() {
    if (eyes) eyes->GetIntervalWatch().Resume();
}

int CCharacter::IsBlinkTimerPaused() const { return eyes ? eyes->GetIntervalWatch().IsPaused() : 0; }

// ---- the nine slots and their order --------------------------------------------------------

int CreateCharacters() {
    // Slots that exist are kept, so a second call fills gaps only. After a failed allocation the
    // slots already made remain for DestroyCharacters, and the hooks are not set.
    for (CCharacter*& slot : g_Characters) {
        if (slot) continue;
        slot = new (std::nothrow) CCharacter;
        if (!slot) return 0;
    }
    ResetCharacterOrder();
    SetMsgCharacterHooks(&kMessageHooks);
    return 1;
}

void DestroyCharacters() {
    // The hooks go first, so that no message call arrives while slots are being deleted. Deleting
    // an attached character calls its layer, which must therefore still exist.
    SetMsgCharacterHooks(nullptr);
    for (CCharacter*& slot : g_Characters) {
        delete slot;
        slot = nullptr;
    }
}

void ResetCharacterOrder() {
    for (int i = 0; i < CHARACTER_COUNT; ++i) g_CharacterOrder[i] = i;
}

// Stops at the first missing slot; the records before it have been filled by then, so a result of
// 0 means the array is not usable as a whole.
int SaveCharacters(CharacterSaveRecord* records) {
    if (!records) return 0;
    for (int i = 0; i < CHARACTER_COUNT; ++i)
        if (!g_Characters[i] || !g_Characters[i]->Save(&records[i])) return 0;
    return 1;
}

void SaveCharacterOrder(int32_t order[CHARACTER_COUNT]) {
    std::memcpy(order, g_CharacterOrder, sizeof g_CharacterOrder);
}

void LoadCharacterOrder(const int32_t order[CHARACTER_COUNT]) {
    // A damaged save must not break the order's being a permutation of the nine slots.
    bool seen[CHARACTER_COUNT] = {};
    for (int i = 0; i < CHARACTER_COUNT; ++i) {
        // The range is tested before the value is used as an index into seen. One bad or repeated
        // entry drops the whole saved order: 0, 1, 1 fails at the third entry and gives 0 to 8
        // again.
        if (order[i] < 0 || order[i] >= CHARACTER_COUNT || seen[order[i]]) return ResetCharacterOrder();
        seen[order[i]] = true;
    }
    std::memcpy(g_CharacterOrder, order, sizeof g_CharacterOrder);
}

void SaveCharacterBasePos() {
    for (CCharacter* c : g_Characters)
        if (c) c->SaveBasePos();
}

// Moves from the stored base position, not from the current one, so calls do not add up: with a
// base x of 100, dx = 5 and then dx = 8 give 105 and then 108. SaveCharacterBasePos must have run
// before.
void MoveCharactersBy(int64_t dx, int64_t dy) {
    for (CCharacter* c : g_Characters)
        if (c) c->SetPos(ClampScreenPos(c->baseX + dx), ClampScreenPos(c->baseY + dy));
}

// The reverse lookup of g_CharacterOrder. An invalid slot also gives 0, the bottom position, so
// callers have to check the slot themselves.
int GetCharacterDepth(int slot) {
    if (slot < 0 || slot >= CHARACTER_COUNT) return 0;
    for (int p = 0; p < CHARACTER_COUNT; ++p)
        if (g_CharacterOrder[p] == slot) return p;
    return 0;
}

int GetBottomCharacter() { return g_CharacterOrder[0]; }
int GetTopCharacter() { return g_CharacterOrder[CHARACTER_COUNT - 1]; }
int GetCharacterAtDepth(int position) {
    return position >= 0 && position < CHARACTER_COUNT ? g_CharacterOrder[position] : 0;
}

// t is the index after the slot has been taken out, which shifts the entries above it down by one.
// From 0 to 8 in sequence, slot 5 above reference 2 gives t = 3 and 0 1 2 5 3 4 6 7 8; slot 2
// above reference 5 gives t = 5 and 0 1 3 4 5 2 6 7 8. A slot given as its own reference moves one
// step, and stays put at the end of the list.
int MoveCharacterOrder(int reference, int slot, int above) {
    if (reference < 0 || reference >= CHARACTER_COUNT || slot < 0 || slot >= CHARACTER_COUNT) return 0;
    const int r = GetCharacterDepth(reference), s = GetCharacterDepth(slot);
    int t;
    if (above) {
        t = r < s ? r + 1 : r > s ? r : std::min(r + 1, CHARACTER_COUNT - 1);
    } else {
        t = r > s ? r - 1 : r < s ? r : std::max(r - 1, 0);
    }
    std::vector<int32_t> order(g_CharacterOrder, g_CharacterOrder + CHARACTER_COUNT);
    order.erase(order.begin() + s);
    order.insert(order.begin() + t, slot);
    std::copy(order.begin(), order.end(), g_CharacterOrder);
    return 1;
}

// Here n counts from the top: n = 0 is position 8. The two slots trade places and the others stay,
// unlike MoveCharacterOrder, which shifts them. Sprites already on a layer are not rearranged.
void SetCharacterDepth(int slot, int n) {
    if (slot < 0 || slot >= CHARACTER_COUNT || n < 0 || n >= CHARACTER_COUNT) return;
    const int a = GetCharacterDepth(slot), b = CHARACTER_COUNT - 1 - n;
    std::swap(g_CharacterOrder[a], g_CharacterOrder[b]);
}

// Finds the body of the nearest attached character above the position, for Attach to insert
// before. Null means that no attached character lies above.
CSprite* FindCharacterAnchor(int position) {
    if (position < 0 || position >= CHARACTER_COUNT - 1) return nullptr;
    for (int p = position + 1; p < CHARACTER_COUNT; ++p) {
        const CCharacter* c = g_Characters[g_CharacterOrder[p]];
        if (c && c->attached) return c->GetBody();
    }
    return nullptr;
}

// Compares the name inside the .cdd, not the folder name given to Load, and ignores case. When
// several slots hold the same definition, the highest slot number wins.
CCharacter* FindCharacter(const char* definitionName) {
    if (!definitionName) return nullptr;
    CCharacter* found = nullptr;
    for (CCharacter* c : g_Characters)
        if (c && _stricmp(c->definitionName.c_str(), definitionName) == 0) found = c;
    return found;
}

void StopCharacterBlinks() {
    for (CCharacter* c : g_Characters)
        if (c) c->SetBlink(0);
}
void StartCharacterBlinks() {
    for (CCharacter* c : g_Characters)
        if (c) c->SetBlink(1);
}
// Goes to the eyes directly, past SetBlink, so eyeMode keeps its value.
void HoldCharacterBlinks() {
    for (CCharacter* c : g_Characters)
        if (c && c->GetEyes()) c->GetEyes()->Hold();
}
void StopCharacterMouths() {
    for (CCharacter* c : g_Characters)
        if (c) c->SetMouth(0);
}
int IsAnyBlinkPlaying() {
    for (const CCharacter* c : g_Characters)
        if (c && c->IsBlinkPlaying()) return 1;
    return 0;
}
int IsAnyMouthPlaying() {
    for (const CCharacter* c : g_Characters)
        if (c && c->IsMouthPlaying()) return 1;
    return 0;
}

void PauseCharacterBlinkTimers() {
    for (CCharacter* c : g_Characters)
        if (c) c->PauseBlinkTimer();
}
void ResumeCharacterBlinkTimers() {
    for (CCharacter* c : g_Characters)
        if (c) c->ResumeBlinkTimer();
}
int IsCharacterBlinkTimerPaused() {
    for (const CCharacter* c : g_Characters)
        if (c && c->IsBlinkTimerPaused()) return 1;
    return 0;
}

// Eyes stop blinking while the mouth moves; StartCharacterBlinks, another of the hooks, can start
// them again. An unknown name does nothing.
void CharacterStartLipSync(const char* definitionName) {
    if (CCharacter* c = FindCharacter(definitionName)) {
        c->SetBlink(0);
        c->SetMouth(1);
    }
}

// ---- command bodies ------------------------------------------------------------------------

namespace {

CCharacter* Slot(int slot) { return slot >= 0 && slot < CHARACTER_COUNT ? g_Characters[slot] : nullptr; }

}  // namespace

// The old character is unloaded before the new one is tried, so a failed load leaves the slot
// empty. An empty name just unloads, and gives 0 when nothing was loaded.
int CharacterSlotLoad(int slot, const char* name) {
    CCharacter* c = Slot(slot);
    if (!c) return 0;
    if (name && *name) {
        if (c->loaded) {
            c->Detach();
            c->Unload();
        }
        if (!c->Load(g_GrpArchive, name)) return 0;
        // The anchor comes from the slot's current depth, so the order must be settled before this
        // call.
        c->Attach(g_Layer2, FindCharacterAnchor(GetCharacterDepth(slot)));
        c->SetBlink(1);
        return 1;
    }
    if (!c->loaded) return 0;
    c->Detach();
    c->Unload();
    return 1;
}

int CharacterLoad(int slot, const char* name) { return CharacterSlotLoad(slot, name) ? 1 : 0; }

int CharacterSlotSetPos(int slot, int x, int y) {
    CCharacter* c = Slot(slot);
    if (!c) return 0;
    c->SetPos(x, y);
    return 1;
}

int CharacterSetPos(int slot, int x, int y) { return CharacterSlotSetPos(slot, x, y) ? 1 : 0; }

// The body is off the layer while the order changes and goes back at its new depth. Without
// reattach only the order array changes. The reference must be valid even for types 2 and 3, which
// replace it with the top or bottom slot.
int CharacterSlotSetOrder(int slot, int type, int reference, int reattach) {
    CCharacter* c = Slot(slot);
    if (!c || reference < 0 || reference >= CHARACTER_COUNT) return 0;
    const bool wasAttached = c->attached != 0;
    if (reattach && wasAttached) c->Detach();
    switch (type) {
    case 0: MoveCharacterOrder(reference, slot, 1); break;
    case 1: MoveCharacterOrder(reference, slot, 0); break;
    case 2: MoveCharacterOrder(GetTopCharacter(), slot, 1); break;
    case 3: MoveCharacterOrder(GetBottomCharacter(), slot, 0); break;
    default: break;
    }
    if (reattach && wasAttached) return c->Attach(g_Layer2, FindCharacterAnchor(GetCharacterDepth(slot)));
    return 1;
}

int CharacterSetOrder(int slot, int type, int reference) {
    return CharacterSlotSetOrder(slot, type, reference, 1) ? 1 : 0;
}

int CharacterSetValue(int slot, int value) {
    CCharacter* c = Slot(slot);
    if (!c) return 0;
    c->value = value;
    return 1;
}

// Note the crossing: op 0 is rest B and op 1 is rest A. An unknown op does nothing and still gives
// 1.
int CharacterEyeOp(int slot, int op) {
    CCharacter* c = Slot(slot);
    if (!c) return 0;
    switch (op) {
    case 0: c->EyeRestB(); break;
    case 1: c->EyeRestA(); break;
    case 2: c->EyeResume(); break;
    case 3: c->SetBlink(1); break;
    default: break;
    }
    return 1;
}

// Position and order are set first because loading uses both; this is also why no reattach is
// asked for. With position 3, a slot from below ends at 3 and one from above at 4. The result is 1
// even when the load fails.
int CharacterPut(int slot, const char* name, int x, int position) {
    if (!Slot(slot)) return 0;
    CharacterSlotSetPos(slot, x, 0);
    CharacterSlotSetOrder(slot, 0, GetCharacterAtDepth(position), 0);
    CharacterSlotLoad(slot, name);
    return 1;
}

// ---- script commands -----------------------------------------------------------------------

int32_t sys_CharacterLoad(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    const int slot = g_ScriptArgs[0];
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[1], name);
    return CommandResult(CharacterLoad(slot, name));
}

int32_t sys_CharacterSetPos(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(CharacterSetPos(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]));
}

int32_t sys_CharacterSetOrder(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(CharacterSetOrder(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]));
}

int32_t sys_CharacterSetValue(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(CharacterSetValue(g_ScriptArgs[0], g_ScriptArgs[1]));
}

int32_t sys_CharacterEyeOp(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CommandResult(CharacterEyeOp(g_ScriptArgs[0], g_ScriptArgs[1]));
}

// Arguments: slot, name, x, position. The character's y is set to 0 by CharacterPut.
int32_t sys_CharacterPut(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    const int slot = g_ScriptArgs[0], x = g_ScriptArgs[2], position = g_ScriptArgs[3];
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[1], name);
    return CommandResult(CharacterPut(slot, name, x, position));
}
