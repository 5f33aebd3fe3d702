// The commands that work on the script variables as a whole (copy, fill, sort), move blocks
// of them to and from system data files (values that outlive a play-through: raw
// little-endian 16-bit values in a file of the game folder, no header), and give the script
// the in-game flag, the return-to-title menu item, the display mode and the image unlock
// flags.
#pragma once

#include <cstdint>

#include "Script/yx.h"

class CScriptEngine;

int VarCopy(int destination, int source, int count);
int VarFill(int first, int value, int count);
// 1 when the file was read (or written) whole; 0 otherwise, the variables unchanged.
int LoadSystemData(const char* name, int first, int count);
int SaveSystemData(const char* name, int first, int count);
// Copies count variables from source to destination, then sorts them there (as signed
// 16-bit values; equal values keep their order).
int VarSort(int destination, int source, int count, int descending);
int SetInGameFlag(int value);

// The file work of the system data: count 16-bit values, read or written in one go.
int ReadSystemDataFile(const char* path, int16_t* buffer, int count);
int WriteSystemDataFile(const char* path, const int16_t* buffer, int count);

int32_t sys_VarCopy(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_VarFill(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_LoadSystemData(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SaveSystemData(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_VarSort(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SetInGameFlag(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_EnableTitleMenu(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_GetDisplayMode(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_SetExtraFlag(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_GetExtraFlag(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_CountExtraFlags(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
