// The script's sound commands: set a file on a channel, play, stop, change the volume, fade
// in, fade out, cross-fade and wait for the end. Fades are TASK_NOPAUSE tasks that set the
// heard volume once per frame, so they go on while a system screen is open; the BGM and SE
// waits hold the game thread inside the sound library, the voice wait goes frame by frame.
// The text event scripts call the command bodies directly.
#pragma once

#include <cstdint>

class CArchive;
class CScriptEngine;
struct ScriptVm;

// The ten master levels of the BGM master-level commands (the last is 127).
inline constexpr int32_t MASTER_VOLUME_LEVELS[10] = {0, 14, 28, 42, 56, 70, 84, 98, 112, 127};

// Task data, owned by the task list.
struct SoundFadeData {
    int32_t channel;
    int32_t started;   // 0 until the task's first run
    int32_t duration;  // ms, taken as unsigned
};
struct SoundXFadeData {
    int32_t from;  // the outgoing channel
    int32_t to;    // the incoming channel
    int32_t started;
    int32_t duration;
};
struct VoiceFadeData {
    int32_t started;
    int32_t duration;
};

// min(level, level * elapsed / duration): the product in 32 bits, the division unsigned,
// the minimum signed; the level itself when the duration is 0.
int CalcFadeVolume(int level, uint32_t duration, uint32_t elapsed);

// The sound archive the SE and voice commands play from (null: loose files only).
CArchive* GetSoundArchive();

// ---- command bodies (channels 0 to 7; -1 marks a failure or nothing registered) ---------
int bgmSetFile(int channel, const char* name);
int bgmPlay(int channel);
int bgmSync(int channel);
int bgmStop(int channel);
int bgmFadeIn(int channel, int duration);
int bgmFadeOut(int channel, int duration);
int bgmXFade(int from, int to, int duration);
int bgmSetVolume(int channel, int volume);
int bgmGetMasterLevel();  // also into argument 0
int bgmSetMasterLevel(int level);

int seSetFile(int channel, const char* name);
int sePlay(int channel);
int seSync(int channel);
int seStop(int channel);
int seFadeIn(int channel, int duration);
int seFadeOut(int channel, int duration);
int seXFade(int from, int to, int duration);
int seSetVolume(int channel, int volume);
int seSetPan(int channel, int pan);

int voicePlay(const char* name);
int voiceSync();
int voiceStop();
int voiceFadeOut(int duration);
int voiceSetVolume(int volume);

// A channel's fade task id: -1 for a channel outside 0 to 7 (nothing is stored then).
int bgmGetFadeTask(int channel);
int bgmSetFadeTask(int channel, int id);
int seGetFadeTask(int channel);
int seSetFadeTask(int channel, int id);
int voiceGetFadeTask();
int voiceSetFadeTask(int id);

// ---- task callbacks ---------------------------------------------------------------------
int32_t bgmFadeInTask(int32_t id, int32_t* state, void* data);
int32_t bgmFadeOutTask(int32_t id, int32_t* state, void* data);
int32_t bgmXFadeTask(int32_t id, int32_t* state, void* data);
int32_t bgmSyncTask(int32_t id, int32_t* state, void* data);
int32_t seFadeInTask(int32_t id, int32_t* state, void* data);
int32_t seFadeOutTask(int32_t id, int32_t* state, void* data);
int32_t seXFadeTask(int32_t id, int32_t* state, void* data);
int32_t seSyncTask(int32_t id, int32_t* state, void* data);
int32_t voiceFadeOutTask(int32_t id, int32_t* state, void* data);
int32_t voiceSyncTask(int32_t id, int32_t* state, void* data);

// ---- command handlers: 0x12, 0x13, 0x80-0x84, 0x90-0x97, 0xB0-0xB8 -------------------------
#define SP_SOUND_HANDLER(name) int32_t sys_##name(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
SP_SOUND_HANDLER(bgmGetMasterLevel)
SP_SOUND_HANDLER(bgmSetMasterLevel)
SP_SOUND_HANDLER(voicePlay)
SP_SOUND_HANDLER(voiceSync)
SP_SOUND_HANDLER(voiceStop)
SP_SOUND_HANDLER(voiceFadeOut)
SP_SOUND_HANDLER(voiceSetVolume)
SP_SOUND_HANDLER(bgmSetFile)
SP_SOUND_HANDLER(bgmPlay)
SP_SOUND_HANDLER(bgmSync)
SP_SOUND_HANDLER(bgmStop)
SP_SOUND_HANDLER(bgmFadeIn)
SP_SOUND_HANDLER(bgmFadeOut)
SP_SOUND_HANDLER(bgmXFade)
SP_SOUND_HANDLER(bgmSetVolume)
SP_SOUND_HANDLER(seSetFile)
SP_SOUND_HANDLER(sePlay)
SP_SOUND_HANDLER(seSync)
SP_SOUND_HANDLER(seStop)
SP_SOUND_HANDLER(seFadeIn)
SP_SOUND_HANDLER(seFadeOut)
SP_SOUND_HANDLER(seXFade)
SP_SOUND_HANDLER(seSetVolume)
SP_SOUND_HANDLER(seSetPan)
#undef SP_SOUND_HANDLER
