// The character slots: nine characters on layer 2, each built from a character definition
// (".cdd"): a body image, eyes that blink by themselves and a mouth that follows the voice,
// the two animations hung as children of the body. A z-order of the nine slots decides who
// stands in front; the character commands load, place and order them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Src/sprite.h"
#include "Src/subgrp.h"

inline constexpr int CHARACTER_COUNT = 9;

inline constexpr uint32_t CDD_MAGIC = 0x00444443;  // "CDD" and a zero byte
inline constexpr uint32_t CDD_VERSION = 1;
inline constexpr size_t CDD_HEADER_SIZE = 156;  // bytes 8 to 163
inline constexpr size_t CDD_FRAME_SIZE = 20;

struct CddHeader {
    char name[32];   // the definition name; FindCharacter matches it
    char body[32];   // image file names, relative to the character's folder
    char eyes[32];   // empty: no eyes
    char mouth[32];  // empty: no mouth
    int32_t bodyX, bodyY;
    int32_t eyeX, eyeY;
    int32_t mouthX, mouthY;
    int32_t restFlag;
};
struct CddRecord {
    CddHeader header;
    std::vector<AnimFrame> eyeFrames;
    std::vector<AnimFrame> mouthFrames;
};

// A whole ".cdd" image: 1, or 0 for a damaged one. Names always end inside their fields.
int ReadCddImage(const uint8_t* bytes, size_t size, CddRecord* record);
void BuildCddImage(const CddRecord& record, std::vector<uint8_t>& out);

// One character slot's part of a save file: 296 bytes, little-endian.
struct CharacterSaveRecord {
    char name[264];
    int32_t x, y;
    int32_t baseX, baseY;
    int32_t attached;
    int32_t value;
    int32_t eyePlaying;
    int32_t eyeFrame;
};
static_assert(sizeof(CharacterSaveRecord) == 296);
static_assert(offsetof(CharacterSaveRecord, attached) == 280);
static_assert(offsetof(CharacterSaveRecord, eyeFrame) == 292);
inline constexpr size_t CHARACTER_SAVE_RECORD_SIZE = 296;
void WriteCharacterSaveRecord(const CharacterSaveRecord& record, uint8_t out[CHARACTER_SAVE_RECORD_SIZE]);
int ReadCharacterSaveRecord(const uint8_t* bytes, size_t size, CharacterSaveRecord* record);

class CCharacter : public CSceneItem {
public:
    CCharacter() = default;
    ~CCharacter();
    CCharacter(const CCharacter&) = delete;
    CCharacter& operator=(const CCharacter&) = delete;

    int Load(CArchive* archive, const char* characterName);
    void Unload();
    int Attach(CLayer* onto, CSprite* before);
    int Detach();
    void SetPos(int newX, int newY);

    int SetBlink(int on);
    void EyeRestA();
    void EyeRestB();
    void EyeResume();
    void SetEyeFrame(int frame);
    void SetMouth(int on);
    int IsBlinkPlaying() const { return eyes ? eyes->IsPlaying() : 0; }
    int IsMouthPlaying() const { return mouth ? mouth->IsPlaying() : 0; }
    int Save(CharacterSaveRecord* record) const;
    void PauseBlinkTimer();
    void ResumeBlinkTimer();
    int IsBlinkTimerPaused() const;

    CSprite* GetBody() const { return body; }
    CAnimSprite* GetEyes() const { return eyes; }
    CAnimSprite* GetMouth() const { return mouth; }

    std::string definitionName;
    int32_t bodyX = 0, bodyY = 0;
    int32_t eyeX = 0, eyeY = 0;
    int32_t mouthX = 0, mouthY = 0;
    int32_t eyeMode = 0;  // 1 blinking, 2 stopped, 3 resting on A, 4 resting on B
    int32_t restA = 0, restB = 0;

private:
    void PlaceParts();
    void FreeParts();
    void EyeRest(int frame, int mode);

    CSprite* body = nullptr;      // owned
    CAnimSprite* eyes = nullptr;  // owned; a child of the body
    CAnimSprite* mouth = nullptr; // owned; a child of the body
};

extern CCharacter* g_Characters[CHARACTER_COUNT];
extern int32_t g_CharacterOrder[CHARACTER_COUNT];  // position 0 at the back

int CreateCharacters();
void DestroyCharacters();
void ResetCharacterOrder();
int SaveCharacters(CharacterSaveRecord* records);
void SaveCharacterOrder(int32_t order[CHARACTER_COUNT]);
void LoadCharacterOrder(const int32_t order[CHARACTER_COUNT]);
void SaveCharacterBasePos();
void MoveCharactersBy(int64_t dx, int64_t dy);

int GetCharacterDepth(int slot);
int GetBottomCharacter();
int GetTopCharacter();
int GetCharacterAtDepth(int position);
int MoveCharacterOrder(int reference, int slot, int above);
void SetCharacterDepth(int slot, int n);
CSprite* FindCharacterAnchor(int position);
CCharacter* FindCharacter(const char* definitionName);

void StopCharacterBlinks();
void StartCharacterBlinks();
// Every character's eyes skip their next frame advance.
void HoldCharacterBlinks();
void StopCharacterMouths();
int IsAnyBlinkPlaying();
int IsAnyMouthPlaying();
// The main window pauses the pauses between blinks while it is inactive.
void PauseCharacterBlinkTimers();
void ResumeCharacterBlinkTimers();
int IsCharacterBlinkTimerPaused();
// A voiced line's speaker (a full-width definition name): the eyes stop blinking and the
// mouth moves with the voice. CreateCharacters hands this and the calls above to the
// message window.
void CharacterStartLipSync(const char* definitionName);

int CharacterSlotLoad(int slot, const char* name);
int CharacterLoad(int slot, const char* name);
int CharacterSlotSetPos(int slot, int x, int y);
int CharacterSetPos(int slot, int x, int y);
int CharacterSlotSetOrder(int slot, int type, int reference, int reattach);
int CharacterSetOrder(int slot, int type, int reference);
int CharacterSetValue(int slot, int value);
int CharacterEyeOp(int slot, int op);
int CharacterPut(int slot, const char* name, int x, int position);

int32_t sys_CharacterLoad(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CharacterSetPos(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CharacterSetOrder(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CharacterSetValue(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CharacterEyeOp(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CharacterPut(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
