// The BGM and SE commands with their fade and sync tasks. The two tables work alike; a
// ChannelKind says which table, master, library calls and stopwatches a body or task uses.
#include "Src/SndBuffer/snd_command.h"

#include <cstdlib>

#include "Base/Timing.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/config.h"
#include "Src/tasklist.h"

// Carries out the script's BGM and SE commands on the two channel tables and runs the fades and
// waits as tasks. A handler takes its arguments from g_ScriptArgs and calls a command body; a fade
// body then registers a task with malloc data, and the task sets the heard volume on each run
// until the time is up. The task's id stays in the channel records meanwhile, so later commands
// can find and end the fade. Sync commands clear runFlag, and their tasks set it again.
CArchive* GetSoundArchive() { return g_SndArchive; }

// Rises in a straight line and stops at the level: for level 100 over 1000 ms, 250 ms gives 25,
// and 2000 ms gives 200, cut to 100. The zero check also keeps the division defined.
int CalcFadeVolume(int level, uint32_t duration, uint32_t elapsed) {
    if (duration == 0) return level;
    const int32_t scaled = int32_t((uint32_t(level) * elapsed) / duration);
    return scaled < level ? scaled : level;
}

namespace {

// The values index tasks, names and the stopwatches, so their order must match the initialisers of
// kBgm and kSe.
enum FadeKind { kFadeIn, kFadeOut, kXFade };

struct ChannelKind {
    SoundChannel* table;
    // A pointer to member, so the current setting is read on each use and a master change reaches
    // a fade that is under way.
    int32_t ConfigData::*master;
    int (*isPlaying)(int channel);
    int (*stop)(int channel);
    void (*setFadeMode)(int channel, int mode);
    // Goes straight to the library. A fade therefore never changes the record's volume, which
    // stays the level to fade towards and the one used by the next play.
    int (*setHeardVolume)(int channel, int volume);
    CStopwatch& (*watch)(FadeKind kind);
    TaskCallback tasks[3];
    const char* names[3];  // the bodies' names for the registration failure line
    const char* syncName;
};

// One stopwatch per fade kind, made on first use and shared by every task of that kind.
CStopwatch& BgmWatch(FadeKind kind) {
    static CStopwatch watches[3];
    return watches[kind];
}
CStopwatch& SeWatch(FadeKind kind) {
    static CStopwatch watches[3];
    return watches[kind];
}

const ChannelKind kBgm = {
    g_BgmBuffer, &ConfigData::VolumeBGM, bgmbuf_IsPlaying, bgmbuf_Stop, bgmbuf_SetFadeMode,
    sndcall::StreamSetVolume, BgmWatch, {bgmFadeInTask, bgmFadeOutTask, bgmXFadeTask},
    {"bgmFadeIn", "bgmFadeOut", "bgmXFade"}, "bgmSync",
};
const ChannelKind kSe = {
    g_SeBuffer, &ConfigData::VolumeSE, sebuf_IsPlaying, sebuf_Stop, sebuf_SetFadeMode,
    sndcall::SeSetVolume, SeWatch, {seFadeInTask, seFadeOutTask, seXFadeTask},
    {"seFadeIn", "seFadeOut", "seXFade"}, "seSync",
};

// A channel outside the table counts as volume 0, which keeps a cross-fade from such a channel
// from reading past the records.
int Level(const ChannelKind& k, int channel) {
    return CalcSoundVolume(g_Config.*k.master, IsSoundChannel(channel) ? k.table[channel].volume : 0);
}

// Every record of the table that names the task forgets it.
void ForgetFadeTask(SoundChannel* table, int count, int id) {
    // The whole table is searched because a cross-fade puts the same id in two records.
    for (int i = 0; i < count; ++i)
        if (table[i].fadeTaskId == id) table[i].fadeTaskId = -1;
}

// The BGM commands end every BGM fade and silence the channels it drove.
void EndAllBgmFades() {
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        // After a cross-fade from 0 to 1 both records hold the id, so both channels are stopped,
        // whichever channel the new command names.
        if (g_BgmBuffer[c].fadeTaskId != -1) {
            g_TaskList.Kill(g_BgmBuffer[c].fadeTaskId);
            bgmbuf_Stop(c);
        }
    }
}

// The SE commands end only the fade of the channel they name; the channel plays on.
void EndSeFade(int channel) {
    if (!IsSoundChannel(channel)) return;
    const int id = g_SeBuffer[channel].fadeTaskId;
    if (id == -1) return;
    g_TaskList.Kill(id);
    // Also clears the partner of a cross-fade, which would otherwise keep the id of a killed task.
    ForgetFadeTask(g_SeBuffer, SOUND_CHANNELS, id);
}

// Takes over data: on success it belongs to the task list, on failure it is freed here. Callers
// must not free it in either case.
int RegistFade(const ChannelKind& k, FadeKind kind, void* data) {
    const int id = g_TaskList.Regist(k.tasks[kind], data, TASK_RUN, TASK_NOPAUSE);
    if (id < 0) {
        LogTaskRegistFailure(k.names[kind]);
        std::free(data);
    }
    return id;
}

// Fade in (mode 1) or out (mode 2) of one channel.
int StartFade(const ChannelKind& k, FadeKind kind, int channel, int duration) {
    k.setFadeMode(channel, kind == kFadeIn ? SOUND_FADE_IN : SOUND_FADE_OUT);
    // A channel that already plays is not restarted for a fade-in; its volume just climbs again
    // from the bottom. For SE, a channel out of range ends here too, as sebuf_IsPlaying and
    // sebuf_Play both give 0.
    if (!k.isPlaying(channel)) {
        // There is nothing to fade out, so no task is registered.
        if (kind == kFadeOut) return -1;
        // The two play functions take different arguments, so the choice is made by the address of
        // k. The silent start keeps the sound from being heard at full level before the task's
        // first run.
        const int played = &k == &kBgm ? bgmbuf_Play(channel, 1) : sebuf_Play(GetSoundArchive(), channel, 1);
        if (!played) return -1;
    }
    auto* data = static_cast<SoundFadeData*>(std::malloc(sizeof(SoundFadeData)));
    if (!data) return -1;
    *data = {channel, 0, duration};
    const int id = RegistFade(k, kind, data);
    if (id < 0) return -1;
    // Stored only once the task exists, so the record never names a failed registration.
    k.table[channel].fadeTaskId = id;
    return id;
}

int StartXFade(const ChannelKind& k, int from, int to, int duration) {
    k.setFadeMode(from, SOUND_FADE_OUT);
    k.setFadeMode(to, SOUND_FADE_IN);
    // Only the incoming channel is started. If the outgoing one is not playing, Elapsed returns
    // the whole duration and the incoming channel reaches its full level on the first run.
    if (!k.isPlaying(to)) {
        const int played = &k == &kBgm ? bgmbuf_Play(to, 1) : sebuf_Play(GetSoundArchive(), to, 1);
        if (!played) return -1;
    }
    auto* data = static_cast<SoundXFadeData*>(std::malloc(sizeof(SoundXFadeData)));
    if (!data) return -1;
    *data = {from, to, 0, duration};
    const int id = RegistFade(k, kXFade, data);
    if (id < 0) return -1;
    k.table[to].fadeTaskId = id;  // the incoming channel is valid: it was played above
    if (IsSoundChannel(from)) k.table[from].fadeTaskId = id;
    return id;
}

// The elapsed time of a fade: all of it in skip mode or once the channel that fades out
// has stopped, else the kind's stopwatch.
uint32_t Elapsed(const ChannelKind& k, FadeKind kind, int fadingOut, int32_t* started, uint32_t duration) {
    CStopwatch& watch = k.watch(kind);
    // The clock starts with the task's first run, not at registration, so a delay between the two
    // does not shorten the fade.
    if (!*started) {
        watch.Start();
        *started = 1;
    }
    // Returning the full duration takes the caller through its normal ending, with final volumes,
    // stop and clean-up in the same run.
    if (g_GameState.skipMode) return duration;
    // A fade-in has no outgoing channel, so this test does not apply to it.
    if (kind != kFadeIn && !k.isPlaying(fadingOut)) return duration;
    return watch.GetElapsed();
}

int32_t FadeTask(const ChannelKind& k, FadeKind kind, int32_t id, int32_t* state, void* data) {
    auto* d = static_cast<SoundFadeData*>(data);
    const uint32_t duration = uint32_t(d->duration);
    const uint32_t e = Elapsed(k, kind, d->channel, &d->started, duration);
    const int level = Level(k, d->channel);
    const int faded = CalcFadeVolume(level, duration, e);
    // A fade-out is the mirror of a fade-in: with level 100 and a quarter of the time gone, faded
    // is 25 and the channel is heard at 75. At the end faded equals the level, which gives 0.
    k.setHeardVolume(d->channel, kind == kFadeIn ? faded : level - faded);
    // With duration 0 this holds on the first run, so the fade finishes at once.
    if (e >= duration) {
        if (kind == kFadeOut) k.stop(d->channel);
        k.setFadeMode(d->channel, SOUND_FADE_NONE);
        // Clears the id as the task ends, so no later command tries to kill a finished task.
        ForgetFadeTask(k.table, SOUND_CHANNELS, id);
        *state = TASK_END;
    }
    return 1;
}

int32_t XFadeTask(const ChannelKind& k, int32_t id, int32_t* state, void* data) {
    auto* d = static_cast<SoundXFadeData*>(data);
    const uint32_t duration = uint32_t(d->duration);
    const uint32_t e = Elapsed(k, kXFade, d->from, &d->started, duration);
    const int levelFrom = Level(k, d->from);
    const int levelTo = Level(k, d->to);
    // Each side uses its own level: halfway from a channel at 100 to one at 60, they are heard at
    // 50 and 30.
    k.setHeardVolume(d->from, levelFrom - CalcFadeVolume(levelFrom, duration, e));
    k.setHeardVolume(d->to, CalcFadeVolume(levelTo, duration, e));
    if (e >= duration) {
        // Only the outgoing channel is stopped; the incoming one plays on at its level.
        k.stop(d->from);
        k.setFadeMode(d->from, SOUND_FADE_NONE);
        k.setFadeMode(d->to, SOUND_FADE_NONE);
        ForgetFadeTask(k.table, SOUND_CHANNELS, id);
        *state = TASK_END;
    }
    return 1;
}

int StartSync(const ChannelKind& k, TaskCallback task, int channel) {
    // Without a playing channel there is nothing to wait for, and runFlag stays as it is.
    if (!k.isPlaying(channel)) return -1;
    auto* data = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (!data) return -1;
    *data = channel;
    const int id = g_TaskList.Regist(task, data, TASK_RUN, 0);
    if (id < 0) {
        LogTaskRegistFailure(k.syncName);
        std::free(data);
        return -1;
    }
    // Cleared only after the task is registered. The sync task sets the flag back to 1, so
    // clearing it before a failed registration would leave it at 0.
    g_ScriptEngine.runFlag = 0;
    return id;
}

// A string argument of a command: at most 261 bytes of the script's string.
void StringArg(ScriptVm* vm, int32_t index, char (&out)[SOUND_NAME_SIZE]) {
    // Gives the handler an empty name should yxGetString write nothing.
    out[0] = '\0';
    yxGetString(vm, index, out, 262);
}

}  // namespace

// ---- BGM ----------------------------------------------------------------------------------
int bgmSetFile(int channel, const char* name) {
    EndAllBgmFades();
    bgmbuf_Stop(channel);
    return bgmbuf_SetName(channel, name);
}

// Resets the mode only; unlike bgmStop or bgmFadeIn it does not end fade tasks.
int bgmPlay(int channel) {
    bgmbuf_SetFadeMode(channel, SOUND_FADE_NONE);
    return bgmbuf_Play(channel, 0);
}

int bgmSync(int channel) { return StartSync(kBgm, bgmSyncTask, channel); }

int bgmStop(int channel) {
    EndAllBgmFades();
    return bgmbuf_Stop(channel);
}

int bgmFadeIn(int channel, int duration) {
    EndAllBgmFades();
    return StartFade(kBgm, kFadeIn, channel, duration);
}

int bgmFadeOut(int channel, int duration) {
    EndAllBgmFades();
    return StartFade(kBgm, kFadeOut, channel, duration);
}

int bgmXFade(int from, int to, int duration) {
    EndAllBgmFades();
    return StartXFade(kBgm, from, to, duration);
}

// Ends the fades of all BGM channels, so another channel that was fading is stopped by this too.
int bgmSetVolume(int channel, int volume) {
    EndAllBgmFades();
    return bgmbuf_SetVolume(channel, volume);
}

// Looks the setting up in the table: 56 gives level 4. A value that is not one of the ten gives 0.
int bgmGetMasterLevel() {
    int level = 0;
    for (int i = 0; i < 10; ++i)
        if (MASTER_VOLUME_LEVELS[i] == g_Config.VolumeBGM) level = i;
    // The handler returns 1 whatever the level, so the script gets the result through this
    // argument.
    g_ScriptArgs[0] = level;
    return level;
}

int bgmSetMasterLevel(int level) {
    if (level < 0 || level > 9) return 0;  // the table has ten levels
    // Level 4 stores 56; a channel at volume 127 is then heard at 55, because CalcSoundVolume cuts
    // the fraction.
    g_Config.VolumeBGM = MASTER_VOLUME_LEVELS[level];
    // Fading channels take the new master on their next step.
    for (int c = 0; c < SOUND_CHANNELS; ++c)
        if (g_BgmBuffer[c].fadeMode == SOUND_FADE_NONE)
            sndcall::StreamSetVolume(c, CalcSoundVolume(g_Config.VolumeBGM, g_BgmBuffer[c].volume));
    return 1;
}

int bgmGetFadeTask(int channel) { return IsSoundChannel(channel) ? g_BgmBuffer[channel].fadeTaskId : -1; }
int bgmSetFadeTask(int channel, int id) {
    if (!IsSoundChannel(channel)) return -1;
    return g_BgmBuffer[channel].fadeTaskId = id;
}

// The task list passes only id, state and data, so these wrappers add the table and the fade kind.
int32_t bgmFadeInTask(int32_t id, int32_t* state, void* data) { return FadeTask(kBgm, kFadeIn, id, state, data); }
int32_t bgmFadeOutTask(int32_t id, int32_t* state, void* data) { return FadeTask(kBgm, kFadeOut, id, state, data); }
int32_t bgmXFadeTask(int32_t id, int32_t* state, void* data) { return XFadeTask(kBgm, id, state, data); }

int32_t bgmSyncTask(int32_t, int32_t* state, void* data) {
    // Holds the frame until the stream has played out (a looping one at most 5000 ms).
    if (!g_GameState.skipMode) sndcall::StreamStopWait(*static_cast<int32_t*>(data));
    // Also set when skip mode leaves out the wait, since StartSync cleared it in either case.
    g_ScriptEngine.runFlag = 1;
    *state = TASK_END;
    return 1;
}

// ---- SE -----------------------------------------------------------------------------------
int seSetFile(int channel, const char* name) {
    EndSeFade(channel);
    // Besides silencing the slot this clears the playing flag, so a later seFadeIn loads the new
    // file instead of raising the old sound.
    sebuf_Stop(channel);
    return sebuf_SetName(channel, name);
}

int sePlay(int channel) {
    sebuf_SetFadeMode(channel, SOUND_FADE_NONE);
    return sebuf_Play(GetSoundArchive(), channel, 0);
}

int seSync(int channel) { return StartSync(kSe, seSyncTask, channel); }

int seStop(int channel) {
    EndSeFade(channel);
    return sebuf_Stop(channel);
}

int seFadeIn(int channel, int duration) {
    EndSeFade(channel);
    return StartFade(kSe, kFadeIn, channel, duration);
}

int seFadeOut(int channel, int duration) {
    EndSeFade(channel);
    return StartFade(kSe, kFadeOut, channel, duration);
}

int seXFade(int from, int to, int duration) {
    // If both channels shared an earlier cross-fade, this call clears the id from both records and
    // the next one finds nothing to do.
    EndSeFade(from);
    EndSeFade(to);
    return StartXFade(kSe, from, to, duration);
}

int seSetVolume(int channel, int volume) {
    EndSeFade(channel);
    return sebuf_SetVolume(channel, volume);
}

int seSetPan(int channel, int pan) {
    if (!IsSoundChannel(channel)) return 0;
    // The next sebuf_Play therefore goes back to the pan in the record.
    return sndcall::SeSetPan(channel, pan);  // not kept in the record
}

int seGetFadeTask(int channel) { return IsSoundChannel(channel) ? g_SeBuffer[channel].fadeTaskId : -1; }
int seSetFadeTask(int channel, int id) {
    if (!IsSoundChannel(channel)) return -1;
    return g_SeBuffer[channel].fadeTaskId = id;
}

int32_t seFadeInTask(int32_t id, int32_t* state, void* data) { return FadeTask(kSe, kFadeIn, id, state, data); }
int32_t seFadeOutTask(int32_t id, int32_t* state, void* data) { return FadeTask(kSe, kFadeOut, id, state, data); }
int32_t seXFadeTask(int32_t id, int32_t* state, void* data) { return XFadeTask(kSe, id, state, data); }

int32_t seSyncTask(int32_t, int32_t* state, void* data) {
    // SeWait runs inside the task, so this run does not return until the wait is over.
    if (!g_GameState.skipMode) sndcall::SeWait(*static_cast<int32_t*>(data));
    g_ScriptEngine.runFlag = 1;
    *state = TASK_END;
    return 1;
}

// ---- handlers -----------------------------------------------------------------------------
int32_t sys_bgmGetMasterLevel(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    bgmGetMasterLevel();
    return 1;
}
int32_t sys_bgmSetMasterLevel(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    bgmSetMasterLevel(g_ScriptArgs[0]);
    return 1;
}
int32_t sys_bgmSetFile(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[SOUND_NAME_SIZE];
    // Argument 1 is the index of a script string, which has to be fetched through the VM; argument
    // 0 is the channel itself.
    StringArg(vm, g_ScriptArgs[1], name);
    bgmSetFile(g_ScriptArgs[0], name);
    return 1;
}
int32_t sys_bgmPlay(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return bgmPlay(g_ScriptArgs[0]) ? 1 : 0; }
// Task ids start at 0, so success is tested with >= 0; a plain truth test would take id 0 for a
// failure and -1 for success.
int32_t sys_bgmSync(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return bgmSync(g_ScriptArgs[0]) >= 0 ? 1 : 0; }
// Reports 1 whatever bgmStop returns, unlike the play, sync and fade handlers, which pass a
// failure on as 0.
int32_t sys_bgmStop(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    bgmStop(g_ScriptArgs[0]);
    return 1;
}
int32_t sys_bgmFadeIn(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return bgmFadeIn(g_ScriptArgs[0], g_ScriptArgs[1]) >= 0 ? 1 : 0;
}
int32_t sys_bgmFadeOut(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return bgmFadeOut(g_ScriptArgs[0], g_ScriptArgs[1]) >= 0 ? 1 : 0;
}
int32_t sys_bgmXFade(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return bgmXFade(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]) >= 0 ? 1 : 0;
}
int32_t sys_bgmSetVolume(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    bgmSetVolume(g_ScriptArgs[0], g_ScriptArgs[1]);
    return 1;
}

int32_t sys_seSetFile(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[SOUND_NAME_SIZE];
    StringArg(vm, g_ScriptArgs[1], name);
    seSetFile(g_ScriptArgs[0], name);
    return 1;
}
int32_t sys_sePlay(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return sePlay(g_ScriptArgs[0]) ? 1 : 0; }
int32_t sys_seSync(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return seSync(g_ScriptArgs[0]) >= 0 ? 1 : 0; }
int32_t sys_seStop(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    seStop(g_ScriptArgs[0]);
    return 1;
}
int32_t sys_seFadeIn(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return seFadeIn(g_ScriptArgs[0], g_ScriptArgs[1]) >= 0 ? 1 : 0;
}
int32_t sys_seFadeOut(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return seFadeOut(g_ScriptArgs[0], g_ScriptArgs[1]) >= 0 ? 1 : 0;
}
// Arguments are the outgoing channel, the incoming channel and the duration in ms.
int32_t sys_seXFade(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return seXFade(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]) >= 0 ? 1 : 0;
}
int32_t sys_seSetVolume(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    seSetVolume(g_ScriptArgs[0], g_ScriptArgs[1]);
    return 1;
}
int32_t sys_seSetPan(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    seSetPan(g_ScriptArgs[0], g_ScriptArgs[1]);
    return 1;
}
