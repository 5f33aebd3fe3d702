// The message path: a line of the scenario (from the script or a text event script) with an
// optional speaker name, voice and lip-sync names is recorded as read, coloured by whether
// it was read before, shown in the message window's text areas and revealed by the
// per-frame MessageTask at the player's speed. Page stops wait for a click, the auto-mode
// delay or nothing in skip mode; each released page goes into the message log; at the end
// the script goes on. Also the states of the message window's four system buttons and the
// eight choice plates.
#pragma once

#include <cstdint>
#include <string>

#include "Base/Timing.h"
#include "Src/textarea.h"

class CArchive;
class CButtonSprite;
class CLayer;
class CScriptEngine;
struct ScriptVm;

// The message window's system buttons (elements of window 100).
#define MSG_BUTTON_POPUP 1100
#define MSG_BUTTON_LOG 1101
#define MSG_BUTTON_SKIP 1102
#define MSG_BUTTON_AUTO 1103

#define MSG_VOICE_NAME_SIZE 264
#define MSG_LIP_NAMES_SIZE 1024
#define CHOICE_COUNT 8
#define CHOICE_IMAGE "SELECT.PNG"

extern CTextArea g_MessageText;
extern CTextArea g_NameText;
extern int32_t g_MsgStepCounter;
extern CStopwatch g_MsgAutoStopwatch;
extern char g_MsgVoiceName[MSG_VOICE_NAME_SIZE];
extern char g_MsgLipNames[MSG_LIP_NAMES_SIZE];
extern int32_t g_MsgNameClearPending;
extern int32_t g_MsgPageFullStop;
extern CButtonSprite* g_ChoiceSprites[CHOICE_COUNT];
extern CTextArea g_ChoiceTexts[CHOICE_COUNT];

// Where the voice channel and the character slots meet the message path. Their modules
// install them; without them a message shows without voice and no mouth moves.
struct MsgVoiceChannel {
    void (*setName)(const char* name);
    void (*setFadeMode)(int mode);
    int (*play)(CArchive* archive);  // 1 when the voice started
    int (*isPlaying)();
    void (*stop)();
};
struct MsgCharacterHooks {
    void (*stopMouths)();
    void (*startBlinks)();
    int (*isMouthPlaying)();                // 1 while any character's mouth moves
    void (*startLipSync)(const char* name);  // full-width name: blink off, mouth on
};
void SetMsgVoiceChannel(const MsgVoiceChannel* channel);
void SetMsgCharacterHooks(const MsgCharacterHooks* hooks);
// The archive voices are looked up in (the sound archive).
void SetMsgSoundArchive(CArchive* archive);

// mode: the argument index of the text (0 text, 1 name and text, 3 voice, lips, name and
// text). Voice, lips and name may be null. The task id, or -1.
int SetupMsgPut(int mode, const char* voice, const char* lips, const char* name, const char* text);
int MsgPutText(const char* text);
int MsgPutNameText(const char* name, const char* text);
int MsgPutVoiceText(const char* voice, const char* lips, const char* name, const char* text);
int MsgClear();
// Forgets the page stops of a message whose task is gone (the game reset clears the task
// list): the next message neither clears the name of its speaker at its end nor the area at
// its first page release on account of a page of the game that was left.
void MsgForgetPageStops();
int MsgLogClear();
int Nop3A();

int32_t MessageTask(int32_t id, int32_t* state, void* data);
int MsgTextStep(int* counter, int speed, int skip);
// 1 when "./Voice/<name>.wav" is a file or "<name>.wav" an entry of the archive. A name
// that would leave the Voice folder is never found.
int FindVoiceFile(CArchive* archive, const char* name);
// Starts the mouths of the characters named in the list (commas and blanks between names).
void StartLipSync(char* names);
void MsgNormalizeText(std::string& out, const char* text);

void SkipModeOn();
void SkipModeOff();
void AutoModeOn();
void AutoModeOff();
void MsgButtonsPopupOpen();
void MsgButtonsRestore();

// Loads the eight plates from "SELECT.PNG" (button ids 1 to 8) and attaches their texts to
// the font and the text layer (layer 4). 1, or 0 with the error line written.
int ChoiceInitialize(CArchive* archive, CLayer* textLayer);
void ChoiceCleanup();

// The commands 0x34, 0x36, 0x38, 0x39, 0x3B.
int32_t sys_MsgClear(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_MsgPutText(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_MsgPutNameText(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_MsgPutVoiceText(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_MsgLogClear(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
