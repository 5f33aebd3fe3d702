// The ids and names of the scenario's commands: the one list that the game's command table
// and the script assembler both take them from. A compiled scenario names a command only by
// its id; the name is what a script source writes and what the handler is called after
// (sys_ plus the name).
#pragma once

#include <cstring>

#include "Platform/Crt.h"

// X(id, name) for every command of the table, in id order.
#define YX_COMMAND_LIST(X)                                                                   \
    X(0x01, TimerStart) X(0x02, execWait) X(0x03, Click) X(0x04, Nop04) X(0x05, VarCopy)      \
    X(0x06, VarFill) X(0x07, LoadSystemData) X(0x08, SaveSystemData) X(0x09, VarSort)         \
    X(0x0A, SetInGameFlag) X(0x0C, Nop0C) X(0x0E, EnableTitleMenu) X(0x0F, GetDisplayMode)    \
    X(0x10, SetExtraFlag) X(0x11, GetExtraFlag) X(0x12, bgmGetMasterLevel)                     \
    X(0x13, bgmSetMasterLevel) X(0x14, SkipAutoOff) X(0x15, CountExtraFlags)                  \
    X(0x20, OpenObjectWindow) X(0x21, CloseObjectWindow) X(0x22, Input)                       \
    X(0x23, AddWindowButton) X(0x24, ShowObjectWindow) X(0x25, OpenLoadWindow)               \
    X(0x26, OpenConfigWindow) X(0x27, OpenObjectWindowByName) X(0x34, MsgClear)              \
    X(0x36, MsgPutText) X(0x38, MsgPutNameText) X(0x39, MsgPutVoiceText) X(0x3A, Nop3A)       \
    X(0x3B, MsgLogClear) X(0x40, PrepareScreen) X(0x41, RegistEffectRun)                     \
    X(0x42, SyncDrawScreen) X(0x43, SetTransitionTime) X(0x44, ScreenModeCommand)            \
    X(0x50, efxFadeRequest) X(0x51, efxQuakeRequest) X(0x52, efxFlashRequest) X(0x53, Nop53)  \
    X(0x54, efxScroll) X(0x55, efxScrollEnd) X(0x60, SubGrpLoad) X(0x61, SubGrpAnimRegist)    \
    X(0x62, SubGrpAnimStop) X(0x63, Nop63) X(0x64, SubGrpSetValue) X(0x65, SubGrpSetPos)      \
    X(0x70, CharacterLoad) X(0x71, Nop71) X(0x72, CharacterSetPos) X(0x73, CharacterSetOrder) \
    X(0x74, CharacterSetValue) X(0x75, CharacterEyeOp) X(0x76, CharacterPut)                  \
    X(0x80, voicePlay) X(0x81, voiceSync) X(0x82, voiceStop) X(0x83, voiceFadeOut)            \
    X(0x84, voiceSetVolume) X(0x90, bgmSetFile) X(0x91, bgmPlay) X(0x92, bgmSync)             \
    X(0x93, bgmStop) X(0x94, bgmFadeIn) X(0x95, bgmFadeOut) X(0x96, bgmXFade)                 \
    X(0x97, bgmSetVolume) X(0xB0, seSetFile) X(0xB1, sePlay) X(0xB2, seSync) X(0xB3, seStop)  \
    X(0xB4, seFadeIn) X(0xB5, seFadeOut) X(0xB6, seXFade) X(0xB7, seSetVolume)                \
    X(0xB8, seSetPan) X(0xC0, NopC0) X(0xC1, MoviePlay) X(0xC2, NopC2) X(0xC3, NopC3)         \
    X(0xD0, OpenWebPage) X(0xD1, StartTextScript) X(0xE0, particleSet) X(0xE1, particleRun)   \
    X(0xE2, particleStop)

// SYS_<name>: the command's id.
enum YxCommandId : int {
#define YX_COMMAND_ENUM(id, name) SYS_##name = id,
    YX_COMMAND_LIST(YX_COMMAND_ENUM)
#undef YX_COMMAND_ENUM
};

// The id that ends the command table.
inline constexpr int SYS_TABLE_END = 0xFFFF;

struct YxCommandName {
    int id;
    const char* name;
};

inline constexpr YxCommandName YX_COMMAND_NAMES[] = {
#define YX_COMMAND_ROW(id, name) {id, #name},
    YX_COMMAND_LIST(YX_COMMAND_ROW)
#undef YX_COMMAND_ROW
};
inline constexpr int YX_COMMAND_COUNT = int(sizeof(YX_COMMAND_NAMES) / sizeof(YX_COMMAND_NAMES[0]));
static_assert(YX_COMMAND_COUNT == 88, "the command table has 88 commands");

// The id of the named command (compared without regard to case), or -1.
inline int YxFindCommandId(const char* name) {
    for (const YxCommandName& c : YX_COMMAND_NAMES)
        if (_stricmp(c.name, name) == 0) return c.id;
    return -1;
}

// The name of a command id, or null.
inline const char* YxCommandNameOf(int id) {
    for (const YxCommandName& c : YX_COMMAND_NAMES)
        if (c.id == id) return c.name;
    return nullptr;
}
