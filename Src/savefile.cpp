/*
 * Writes the running game into one flat block of bytes and brings a game back from such a block.
 * BuildSaveFile appends the sections one after another and ParseSaveFile reads them in the same
 * order, so a change to one needs the matching change in the other. Loading has two phases: the
 * file is first parsed whole into a SaveImage and a separate log, then Restore resets the game and
 * copies the image into the globals. A failure in the first phase gives LOAD_FAILED with the
 * running game untouched; one in the second gives LOAD_BROKEN, as the old game is gone by then.
 */
#include "Src/savefile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/FileUtil.h"
#include "Script/yxsnapshot.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/control.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/messagelog.h"
#include "Src/objectwindow.h"
#include "Src/particle.h"
#include "Src/setup_game.h"
#include "Src/tasklist.h"
#include "Src/transition.h"
#include "Draw/Graphic.h"
#include "Draw/GraphicCache.h"

namespace {

constexpr char kScriptArchive[] = "./Data/SCR.ARC";
constexpr char kEntryScript[] = "main";

// The scroll bases of the game state: the four picture slots, then the nine characters.
constexpr int kCharacterScrollBase = SUBGRP_COUNT;

// The field is zeroed first, so a short comment is followed by zeros rather than stack bytes in
// the file; a null comment gives an all-zero field.
void CopyComment(char (&out)[SAVE_COMMENT_SIZE], const char* comment) {
    std::memset(out, 0, sizeof out);
    if (comment) std::memcpy(out, comment, strnlen(comment, SAVE_COMMENT_MAX));
}

// A whole file of at most SAVE_FILE_MAX bytes.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    if (!path) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The test for a negative size comes before the cast: a failed ftell gives -1, which as
    // uint64_t would be a huge number. The limit is checked before the resize, so an oversized
    // file costs no memory.
    ok = ok && size >= 0 && uint64_t(size) <= SAVE_FILE_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            out.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // A read that comes up short counts as a failure, and the caller then gets an empty vector
    // rather than part of a file.
    ok = ok && std::fread(out.data(), 1, out.size(), file) == out.size();
    std::fclose(file);
    if (!ok) out.clear();
    return ok;
}

// Magic and version take 4 bytes each and the eight time words 16, so the comment starts at byte
// 24. WriteSaveComment overwrites it in place through SAVE_COMMENT_OFFSET, which has to agree with
// this layout.
void PutHeader(std::vector<uint8_t>& out, const char* comment) {
    plat::PutBytes(out, SAVE_FILE_MAGIC, 4);
    plat::PutU32(out, uint32_t(SAVE_FILE_VERSION));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    for (WORD w : {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
                   now.wMilliseconds})
        plat::PutU16(out, w);
    char text[SAVE_COMMENT_SIZE];
    CopyComment(text, comment);
    plat::PutBytes(out, text, sizeof text);
}

// Reads what PutHeader wrote, with the time words in the same order. Another magic, another
// version or too few bytes give false; h may then be partly filled, so callers use it only after
// true.
bool ReadHeader(plat::ByteReader& r, SaveFileHeader& h) {
    h = SaveFileHeader{};
    if (!r.bytes(h.magic, 4) || std::memcmp(h.magic, SAVE_FILE_MAGIC, 4) != 0) return false;
    if (!r.i32(h.version) || h.version != SAVE_FILE_VERSION) return false;
    SYSTEMTIME& t = h.saved;
    for (WORD* w : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds})
        if (!r.u16(*w)) return false;
    if (!r.bytes(h.comment, sizeof h.comment)) return false;
    // The comment comes from a file and may lack its zero byte, so the last byte is forced to
    // zero.
    h.comment[sizeof h.comment - 1] = '\0';
    return true;
}

bool ReadChannels(plat::ByteReader& r, SoundChannel* channels, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = r.view(SOUND_CHANNEL_SIZE);
        if (!p) return false;
        ReadSoundChannel(p, &channels[i]);
    }
    return true;
}

// The particle emitters as save files hold them.
void PutParticles(std::vector<uint8_t>& out) {
    static_assert(SAVE_PARTICLES_SIZE == PARTICLE_BLOCK_SIZE);
    uint8_t block[PARTICLE_BLOCK_SIZE];
    WriteParticleBlock(block);
    plat::PutBytes(out, block, sizeof block);
}

// ---- restoring, once the file has been read whole ---------------------------------------

// The saved position of a slot: its scroll base while a scroll ran, else the record's.
void SavedPos(const GameState& state, int scrollSlot, int32_t x, int32_t y, int* outX, int* outY) {
    // With a scroll running, the record's x and y are passed over. A slot recorded at x 140 whose
    // scroll base is 100 comes back at 100.
    if (state.scrollState == 1) {
        *outX = state.scrollBase[scrollSlot].x;
        *outY = state.scrollBase[scrollSlot].y;
    } else {
        *outX = x;
        *outY = y;
    }
}

// Works in two passes: the first loads and places each character by slot, the second attaches them
// by drawing order. g_GameState must already hold the saved state, because SavedPos reads its
// scroll fields.
bool RestoreCharacters(const SaveImage& image) {
    for (int slot = 0; slot < CHARACTER_COUNT; ++slot) {
        CCharacter* c = g_Characters[slot];
        const CharacterSaveRecord& rec = image.characters[slot];
        if (!c) return false;
        if (rec.name[0] && !c->Load(g_GrpArchive, rec.name)) return false;
        // Characters follow the four picture slots in the scroll bases, so character 2 uses entry
        // 4 + 2 = 6.
        int x, y;
        SavedPos(g_GameState, kCharacterScrollBase + slot, rec.x, rec.y, &x, &y);
        c->SetPos(x, y);
        c->SetBasePos(rec.baseX, rec.baseY);
        c->value = rec.value;
    }
    LoadCharacterOrder(image.characterOrder);
    // Back to front, so that each attach puts the character in front of those before it.
    for (int position = 0; position < CHARACTER_COUNT; ++position) {
        const int32_t slot = image.characterOrder[position];
        // The order is read from the file without a range check, so an entry that is no valid slot
        // is skipped here before it can index the arrays.
        if (slot < 0 || slot >= CHARACTER_COUNT) continue;
        const CharacterSaveRecord& rec = image.characters[slot];
        if (!rec.name[0]) continue;
        CCharacter* c = g_Characters[slot];
        // The attached test keeps a slot that the order names twice from being attached a second
        // time.
        if (rec.attached && !c->attached) c->Attach(g_Layer2, nullptr);
        if (rec.eyePlaying) c->SetBlink(1);
        else c->SetEyeFrame(rec.eyeFrame);
    }
    return true;
}

// Pictures have no stored order: they are attached in slot order within the single pass. A slot
// without a name still gets its position and value back.
bool RestoreSubGrps(const SaveImage& image) {
    for (int slot = 0; slot < SUBGRP_COUNT; ++slot) {
        CSubGrp* s = g_SubGrps[slot];
        const SubGrpSaveRecord& rec = image.subGrps[slot];
        if (!s) return false;
        int x, y;
        SavedPos(g_GameState, slot, rec.x, rec.y, &x, &y);
        s->SetPos(x, y);
        s->SetBasePos(rec.baseX, rec.baseY);
        s->value = rec.value;
        if (rec.name[0]) {
            if (!s->Load(g_GrpArchive, rec.name)) return false;
            if (rec.attached) s->Attach(g_Layer1, nullptr);
        }
    }
    return true;
}

void RestoreSound(const SaveImage& image) {
    for (int i = 0; i < SOUND_CHANNELS; ++i) {
        const SoundChannel& se = image.se[i];
        sebuf_SetPan(i, se.pan);
        sebuf_SetVolume(i, se.volume);
        sebuf_SetFadeMode(i, se.fadeMode);
        if (se.name[0]) sebuf_SetName(i, se.name);  // sound effects are not played again
    }
    for (int i = 0; i < SOUND_CHANNELS; ++i) {
        const SoundChannel& bgm = image.bgm[i];
        bgmbuf_SetPan(i, bgm.pan);
        bgmbuf_SetVolume(i, bgm.volume);
        bgmbuf_SetFadeMode(i, bgm.fadeMode);
        if (!bgm.name[0]) continue;
        bgmbuf_SetName(i, bgm.name);
        // A fade-in plays on at the channel's volume; a fade-out had as good as ended.
        if (bgm.playing && (bgm.fadeMode == SOUND_FADE_NONE || bgm.fadeMode == SOUND_FADE_IN)) {
            // The saved fade-in mode was set a few lines above; it is cleared before playing so
            // that the fade does not begin again.
            bgmbuf_SetFadeMode(i, SOUND_FADE_NONE);
            bgmbuf_Play(i, 0);
        }
    }
    // The saved voice is not played again: the voice stays silent.
}

int Restore(const SaveImage& image, CMessageLog& log) {
    // The reset must come first: it ends by clearing g_GameState and would wipe out the saved
    // state copied in below.
    if (!ResetGame()) return LOAD_BROKEN;
    g_MessageLog.TakeEntries(log);
    g_GameState = image.state;
    // The saved state carries both modes as they were at the time of saving; a loaded game starts
    // with them off.
    g_GameState.skipMode = 0;
    g_GameState.autoMode = 0;
    RestoreFadeLayers();  // the bottom layer as the saved fill mode has it
    if (!RestoreCharacters(image)) return LOAD_BROKEN;
    if (!RestoreSubGrps(image)) return LOAD_BROKEN;
    RestoreSound(image);
    if (g_GameState.subGrpAnimName[0]) SubGrpAnimRegist(g_GameState.subGrpAnimName, g_GameState.subGrpAnimLoop);
    // Particles that fail to come back leave the game without them; the load goes on.
    RestoreParticles(image.particles, sizeof image.particles);
    g_ScriptEngine.Close();
    // Opens the entry script with the saved state, which ParseSaveFile has already checked with
    // CheckSavedState.
    if (!g_ScriptEngine.Open(kScriptArchive, kEntryScript, image.scriptState.data())) return LOAD_BROKEN;
    g_FrameInterrupt = 1;  // the waits of this frame end
    return LOAD_DONE;
}

}  // namespace

// Reads just the header, so a list of saves need not load whole files. The caller's header is
// blanked first and filled only on success.
int ReadSaveFileHeader(const char* path, SaveFileHeader* header) {
    if (!header) return 0;
    *header = SaveFileHeader{};
    if (!path) return 0;
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    uint8_t bytes[SAVE_HEADER_SIZE];
    const size_t n = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // The reader covers the n bytes really read, so a file shorter than the header fails in
    // ReadHeader instead of exposing unset bytes.
    plat::ByteReader r(bytes, n);
    SaveFileHeader h;
    if (!ReadHeader(r, h)) return 0;
    *header = h;
    return 1;
}

// The contents of out are a usable save only when this returns 1. Sections in order: header, game
// state, character order, characters, pictures, voice, sound effects, music, particles, script
// state with its size in front, message log.
int BuildSaveFile(const char* comment, std::vector<uint8_t>& out) {
    out.clear();
    try {
        out.reserve(SAVE_SCRIPT_OFFSET + size_t(VM_SNAPSHOT_SIZE));
        PutHeader(out, comment);

        uint8_t state[GAMESTATE_SIZE];
        WriteGameState(g_GameState, state);
        plat::PutBytes(out, state, sizeof state);

        int32_t order[CHARACTER_COUNT];
        SaveCharacterOrder(order);
        for (int32_t slot : order) plat::PutU32(out, uint32_t(slot));

        CharacterSaveRecord characters[CHARACTER_COUNT];
        if (!SaveCharacters(characters)) return 0;
        for (const CharacterSaveRecord& rec : characters) {
            uint8_t bytes[CHARACTER_SAVE_RECORD_SIZE];
            WriteCharacterSaveRecord(rec, bytes);
            plat::PutBytes(out, bytes, sizeof bytes);
        }
        SubGrpSaveRecord subGrps[SUBGRP_COUNT];
        if (!SaveSubGrps(subGrps)) return 0;
        for (const SubGrpSaveRecord& rec : subGrps) {
            uint8_t bytes[SUBGRP_SAVE_RECORD_SIZE];
            WriteSubGrpSaveRecord(rec, bytes);
            plat::PutBytes(out, bytes, sizeof bytes);
        }

        uint8_t voice[SOUND_CHANNEL_SIZE];
        uint8_t se[SOUND_TABLE_SIZE];
        uint8_t bgm[SOUND_TABLE_SIZE];
        if (!voicebuf_Save(voice) || !sebuf_Save(se) || !bgmbuf_Save(bgm)) return 0;
        plat::PutBytes(out, voice, sizeof voice);
        plat::PutBytes(out, se, sizeof se);
        plat::PutBytes(out, bgm, sizeof bgm);
        PutParticles(out);

        // The call with null yields the size alone. The second call must report the same size, or
        // the length already written would not match the bytes behind it.
        const int size = g_ScriptEngine.SaveState(nullptr);
        if (size <= 0) return 0;
        plat::PutU32(out, uint32_t(size));
        const size_t at = out.size();
        out.resize(at + size_t(size));
        // The data pointer is taken after the resize, which may have moved the buffer.
        if (g_ScriptEngine.SaveState(out.data() + at) != size) return 0;

        // The log is written without a length, and the reader gives it everything that remains. It
        // therefore has to stay the last section.
        const std::vector<uint8_t> log = g_MessageLog.Serialize();
        plat::PutBytes(out, log.data(), log.size());
    } catch (const std::bad_alloc&) {
        out.clear();
        return 0;
    }
    return 1;
}

int WriteSaveFile(const char* path, const char* comment) {
    if (!path) return 0;
    std::vector<uint8_t> bytes;
    if (!BuildSaveFile(comment, bytes)) return 0;
    return plat::ReplaceFileContents(path, bytes.data(), bytes.size()) ? 1 : 0;
}

// Replaces the comment and writes the whole file back; the saved time and all other bytes stay as
// they were. The size check ensures that the comment field exists before it is overwritten.
int WriteSaveComment(const char* path, const char* comment) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() < SAVE_HEADER_SIZE) return 0;
    char text[SAVE_COMMENT_SIZE];
    CopyComment(text, comment);
    std::memcpy(bytes.data() + SAVE_COMMENT_OFFSET, text, sizeof text);
    return plat::ReplaceFileContents(path, bytes.data(), bytes.size()) ? 1 : 0;
}

// Fills only the image and log it is given and changes no global, so a damaged file can be refused
// at any point while the game runs on. After a 0 both may be partly filled.
int ParseSaveFile(const uint8_t* data, size_t size, SaveImage* image, CMessageLog* log) {
    if (!image || !log) return 0;
    plat::ByteReader r(data, size);
    SaveImage& im = *image;
    if (!ReadHeader(r, im.header)) return 0;

    const uint8_t* p = r.view(GAMESTATE_SIZE);
    if (!p || !ReadGameState(p, GAMESTATE_SIZE, &im.state)) return 0;
    for (int32_t& slot : im.characterOrder)
        if (!r.i32(slot)) return 0;
    for (CharacterSaveRecord& rec : im.characters) {
        p = r.view(CHARACTER_SAVE_RECORD_SIZE);
        if (!p || !ReadCharacterSaveRecord(p, CHARACTER_SAVE_RECORD_SIZE, &rec)) return 0;
    }
    for (SubGrpSaveRecord& rec : im.subGrps) {
        p = r.view(SUBGRP_SAVE_RECORD_SIZE);
        if (!p || !ReadSubGrpSaveRecord(p, SUBGRP_SAVE_RECORD_SIZE, &rec)) return 0;
    }
    if (!ReadChannels(r, &im.voice, 1) || !ReadChannels(r, im.se, SOUND_CHANNELS) ||
        !ReadChannels(r, im.bgm, SOUND_CHANNELS))
        return 0;
    if (!r.bytes(im.particles, sizeof im.particles)) return 0;

    uint32_t stateSize;
    // The stored size is compared with the bytes left before it is used, so a damaged length
    // cannot lead to a read or an allocation beyond the file.
    if (!r.u32(stateSize) || stateSize > r.left()) return 0;
    p = r.view(stateSize);
    // The script engine would refuse a damaged state only after the game had been reset:
    // refusing it here keeps the running game.
    if (!CScriptEngine::CheckSavedState(p, stateSize)) return 0;
    try {
        im.scriptState.assign(p, p + stateSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The remaining count is taken beforehand because view moves the reader on, and the order in
    // which call arguments are evaluated is not fixed.
    const size_t rest = r.left();
    return log->Deserialize(r.view(rest), rest, nullptr);
}

int LoadSaveFile(const char* path) {
    std::unique_ptr<SaveImage> image(new (std::nothrow) SaveImage);
    std::unique_ptr<CMessageLog> log(new (std::nothrow) CMessageLog);
    if (!image || !log) return LOAD_FAILED;
    {
        // The inner block releases the raw file bytes before Restore runs; the image holds its own
        // copy of the script state.
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) return LOAD_FAILED;
        if (!ParseSaveFile(bytes.data(), bytes.size(), image.get(), log.get())) return LOAD_FAILED;
    }
    return Restore(*image, *log);
}

// Tears down first, then builds the fresh start: effects, sprites, windows and tasks go before the
// layers' lists are cleared and GameCleanup runs. It returns 0 when the message window cannot be
// loaded, else what GameInitialize returns. Restore relies on it for an empty game to fill.
int ResetGame() {
    FreeGaniEntries();
    ParticleRelease();
    // The choice buttons are taken off layer 3 here, but the sprite objects themselves are kept.
    for (CButtonSprite* sprite : g_ChoiceSprites)
        if (sprite && g_Layer3) g_Layer3->RemoveObject(sprite);
    DeleteAllObjectWindows();
    // The script windows are gone, and with them what the window waits knew of them.
    g_GalleryWindowOpen = 0;
    g_MusicWatch = 0;
    g_TaskList.Clear();
    for (CTextArea* text : {&g_NameText, &g_MessageText}) {
        text->Clear();
        text->ClearDrawnText();
        text->SetHold(0);
    }
    // The message task went with the task list: what it kept of its page stops goes too.
    MsgForgetPageStops();
    for (CTextArea& text : g_ChoiceTexts) {
        text.Clear();
        text.ClearDrawnText();
        text.SetHold(0);
    }
    for (CLayer* layer : {g_Layer1, g_Layer2, g_Layer3, g_Layer4, g_Layer5}) {
        if (!layer) continue;
        layer->GetRedrawList()->Clear();
        layer->GetCoverageList()->Clear();
    }
    if (g_Layer4 && g_Layer4->GetSurface()) g_Layer4->GetSurface()->Fill(0, nullptr);
    if (g_Compositor) {
        g_Compositor->SetCurrentBuffer(0);
        g_Compositor->FillBuffer(0, 0);
    }
    GameCleanup();
    // The message window's images come through the graphic cache, which the start makes
    // with the display; without it (a start that has not made the display) there is no
    // window to make again.
    if (g_GraphicCache) {
        // DeleteAllObjectWindows removed the message window with the rest, so it is loaded and
        // shown again here.
        if (!LoadObjectWindow(g_GrpArchive, WINDOW_MESSAGE)) return 0;
        ShowObjectWindow(WINDOW_MESSAGE, 1);
    }
    ResetGameState(&g_GameState);
    // A fade to a colour moved the bottom layer up; the fresh state shows the pictures again.
    RestoreFadeLayers();
    // Runs last, on the cleared state and the restored layers.
    return GameInitialize();
}
