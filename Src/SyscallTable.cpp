// The command table: command id -> handler. Each command's handler is sys_ plus the
// command's name and is added here with one row, {SYS_<name>, sys_<name>}, when its module
// exists; an id without a row fails like a handler that returned 0 and the script goes on.
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_command.h"
#include "Src/message.h"
#include "Src/character.h"
#include "Src/configscreen.h"
#include "Src/control.h"
#include "Src/particle.h"
#include "Src/savescreen.h"
#include "Src/subgrp.h"
#include "Src/movie.h"
#include "Src/sysdata.h"
#include "Src/textscript_interp.h"
#include "Src/transition.h"

namespace {

// The commands whose names begin with Nop do nothing.
#define SP_NOP_COMMAND(name) \
    int32_t sys_##name(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return 1; }
// Each line defines one handler that ignores its arguments and returns 1, so a script may use
// these ids and the command counts as done; leaving the row out instead would make the id fail.
// The macro pastes the name, so SP_NOP_COMMAND(Nop04) defines sys_Nop04, the function that the row
// {SYS_Nop04, sys_Nop04} below points to. The functions sit in the unnamed namespace and are
// visible to this file alone, whereas the other handlers are declared in the included headers. A
// new one takes a line here and a row in the table.
SP_NOP_COMMAND(Nop04)
SP_NOP_COMMAND(Nop0C)
SP_NOP_COMMAND(Nop3A)
SP_NOP_COMMAND(Nop53)
SP_NOP_COMMAND(Nop63)
SP_NOP_COMMAND(Nop71)
SP_NOP_COMMAND(NopC0)
SP_NOP_COMMAND(NopC2)
SP_NOP_COMMAND(NopC3)
#undef SP_NOP_COMMAND

}  // namespace

// Each command row pairs an id with a function of one common signature, so the compiler cannot
// notice a mismatched pair: {SYS_voiceStop, sys_voicePlay} would build and run the wrong command.
// The last row, SYS_TABLE_END with a null handler, marks the end for a reader that walks the table
// without a count, so new rows go above it. An array that is const at namespace scope stays local
// to its file unless an extern declaration of it comes first, so such a declaration has to be in
// view here for other files to use the table.
const SyscallEntry g_SyscallTable[] = {
    {SYS_TimerStart, sys_TimerStart},
    {SYS_execWait, sys_execWait},
    {SYS_Click, sys_Click},
    {SYS_Nop04, sys_Nop04},
    {SYS_VarCopy, sys_VarCopy},
    {SYS_VarFill, sys_VarFill},
    {SYS_LoadSystemData, sys_LoadSystemData},
    {SYS_SaveSystemData, sys_SaveSystemData},
    {SYS_VarSort, sys_VarSort},
    {SYS_SetInGameFlag, sys_SetInGameFlag},
    {SYS_Nop0C, sys_Nop0C},
    {SYS_EnableTitleMenu, sys_EnableTitleMenu},
    {SYS_GetDisplayMode, sys_GetDisplayMode},
    {SYS_SetExtraFlag, sys_SetExtraFlag},
    {SYS_GetExtraFlag, sys_GetExtraFlag},
    {SYS_bgmGetMasterLevel, sys_bgmGetMasterLevel},
    {SYS_bgmSetMasterLevel, sys_bgmSetMasterLevel},
    {SYS_SkipAutoOff, sys_SkipAutoOff},
    {SYS_CountExtraFlags, sys_CountExtraFlags},
    {SYS_OpenObjectWindow, sys_OpenObjectWindow},
    {SYS_CloseObjectWindow, sys_CloseObjectWindow},
    {SYS_Input, sys_Input},
    {SYS_AddWindowButton, sys_AddWindowButton},
    {SYS_ShowObjectWindow, sys_ShowObjectWindow},
    {SYS_OpenLoadWindow, sys_OpenLoadWindow},
    {SYS_OpenConfigWindow, sys_OpenConfigWindow},
    {SYS_OpenObjectWindowByName, sys_OpenObjectWindowByName},
    {SYS_OpenWebPage, sys_OpenWebPage},
    {SYS_MsgClear, sys_MsgClear},
    {SYS_MsgPutText, sys_MsgPutText},
    {SYS_MsgPutNameText, sys_MsgPutNameText},
    {SYS_MsgPutVoiceText, sys_MsgPutVoiceText},
    {SYS_Nop3A, sys_Nop3A},
    {SYS_MsgLogClear, sys_MsgLogClear},
    {SYS_PrepareScreen, sys_PrepareScreen},
    {SYS_RegistEffectRun, sys_RegistEffectRun},
    {SYS_SyncDrawScreen, sys_SyncDrawScreen},
    {SYS_SetTransitionTime, sys_SetTransitionTime},
    {SYS_ScreenModeCommand, sys_ScreenModeCommand},
    {SYS_efxFadeRequest, sys_efxFadeRequest},
    {SYS_efxQuakeRequest, sys_efxQuakeRequest},
    {SYS_efxFlashRequest, sys_efxFlashRequest},
    {SYS_Nop53, sys_Nop53},
    {SYS_efxScroll, sys_efxScroll},
    {SYS_efxScrollEnd, sys_efxScrollEnd},
    {SYS_SubGrpLoad, sys_SubGrpLoad},
    {SYS_SubGrpAnimRegist, sys_SubGrpAnimRegist},
    {SYS_SubGrpAnimStop, sys_SubGrpAnimStop},
    {SYS_Nop63, sys_Nop63},
    {SYS_SubGrpSetValue, sys_SubGrpSetValue},
    {SYS_SubGrpSetPos, sys_SubGrpSetPos},
    {SYS_CharacterLoad, sys_CharacterLoad},
    {SYS_Nop71, sys_Nop71},
    {SYS_CharacterSetPos, sys_CharacterSetPos},
    {SYS_CharacterSetOrder, sys_CharacterSetOrder},
    {SYS_CharacterSetValue, sys_CharacterSetValue},
    {SYS_CharacterEyeOp, sys_CharacterEyeOp},
    {SYS_CharacterPut, sys_CharacterPut},
    {SYS_voicePlay, sys_voicePlay},
    {SYS_voiceSync, sys_voiceSync},
    {SYS_voiceStop, sys_voiceStop},
    {SYS_voiceFadeOut, sys_voiceFadeOut},
    {SYS_voiceSetVolume, sys_voiceSetVolume},
    {SYS_bgmSetFile, sys_bgmSetFile},
    {SYS_bgmPlay, sys_bgmPlay},
    {SYS_bgmSync, sys_bgmSync},
    {SYS_bgmStop, sys_bgmStop},
    {SYS_bgmFadeIn, sys_bgmFadeIn},
    {SYS_bgmFadeOut, sys_bgmFadeOut},
    {SYS_bgmXFade, sys_bgmXFade},
    {SYS_bgmSetVolume, sys_bgmSetVolume},
    {SYS_seSetFile, sys_seSetFile},
    {SYS_sePlay, sys_sePlay},
    {SYS_seSync, sys_seSync},
    {SYS_seStop, sys_seStop},
    {SYS_seFadeIn, sys_seFadeIn},
    {SYS_seFadeOut, sys_seFadeOut},
    {SYS_seXFade, sys_seXFade},
    {SYS_seSetVolume, sys_seSetVolume},
    {SYS_seSetPan, sys_seSetPan},
    {SYS_NopC0, sys_NopC0},
    {SYS_MoviePlay, sys_MoviePlay},
    {SYS_NopC2, sys_NopC2},
    {SYS_NopC3, sys_NopC3},
    {SYS_StartTextScript, sys_StartTextScript},
    {SYS_particleSet, sys_particleSet},
    {SYS_particleRun, sys_particleRun},
    {SYS_particleStop, sys_particleStop},
    {SYS_TABLE_END, nullptr},
};
