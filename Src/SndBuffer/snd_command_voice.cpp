// The voice commands: play, stop, fade out, volume, and the frame-by-frame wait for the end.
#include <cstdlib>

#include "Base/Timing.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/SndBuffer/snd_command.h"
#include "Src/config.h"
#include "Src/tasklist.h"

namespace {

// One stopwatch serves each fade in turn, which works because voiceFadeOut ends the running fade
// before it registers the next.
CStopwatch& VoiceFadeWatch() {
    static CStopwatch watch;
    return watch;
}

// Kills the running fade task, if there is one, and resets the id to -1, the mark for no fade, so
// a second call does nothing.
void EndVoiceFade() {
    const int id = g_VoiceBuffer.fadeTaskId;
    if (id == -1) return;
    g_TaskList.Kill(id);
    g_VoiceBuffer.fadeTaskId = -1;
}

}  // namespace

int voicePlay(const char* name) {
    voicebuf_SetFadeMode(SOUND_FADE_NONE);
    if (g_GameState.skipMode) return 1;  // skipped lines are not voiced
    // A fade left from the previous voice would go on lowering the volume and then stop the new
    // one.
    EndVoiceFade();
    voicebuf_SetName(name);
    return voicebuf_Play(GetSoundArchive(), 0);
}

int voiceSync() {
    // Without a playing voice there is nothing to wait for, so the script is not held.
    if (!voicebuf_IsPlaying()) return -1;
    const int id = g_TaskList.Regist(voiceSyncTask, nullptr, TASK_RUN, 0);
    if (id < 0) {
        LogTaskRegistFailure("voiceSync");
        return -1;
    }
    // Cleared only once the task exists, because voiceSyncTask sets it back to 1; after a failed
    // Regist nothing would.
    g_ScriptEngine.runFlag = 0;
    return id;
}

int voiceStop() {
    if (!voicebuf_IsPlaying()) return 1;
    EndVoiceFade();
    voicebuf_Stop();
    return 1;
}

int voiceFadeOut(int duration) {
    EndVoiceFade();
    voicebuf_SetFadeMode(SOUND_FADE_OUT);
    if (!voicebuf_IsPlaying()) return 1;
    auto* data = static_cast<VoiceFadeData*>(std::malloc(sizeof(VoiceFadeData)));
    if (!data) return 1;
    *data = {0, duration};
    const int id = g_TaskList.Regist(voiceFadeOutTask, data, TASK_RUN, TASK_NOPAUSE);
    if (id < 0) {
        LogTaskRegistFailure("voiceFadeOut");
        std::free(data);
        return 1;
    }
    g_VoiceBuffer.fadeTaskId = id;
    return 1;
}

int voiceSetVolume(int volume) {
    // A running fade writes its own level on each run and would override the new volume.
    EndVoiceFade();
    voicebuf_SetVolume(volume);
    return 1;
}

int voiceGetFadeTask() { return g_VoiceBuffer.fadeTaskId; }
int voiceSetFadeTask(int id) { return g_VoiceBuffer.fadeTaskId = id; }

int32_t voiceFadeOutTask(int32_t id, int32_t* state, void* data) {
    auto* d = static_cast<VoiceFadeData*>(data);
    const uint32_t duration = uint32_t(d->duration);
    CStopwatch& watch = VoiceFadeWatch();
    if (!d->started) {
        watch.Start();
        d->started = 1;
    }
    // Skip mode or a voice that has already ended counts as full time: with a duration of 500, e
    // is 500 at once and this run is the last.
    const uint32_t e = (g_GameState.skipMode || !voicebuf_IsPlaying()) ? duration : watch.GetElapsed();
    // Worked out anew on each run, so a change of the configured volume during the fade counts.
    const int level = CalcSoundVolume(g_Config.VolumeVOICE, g_VoiceBuffer.volume);
    sndcall::VoiceSetVolume(level - CalcFadeVolume(level, duration, e));
    if (e >= duration) {
        voicebuf_Stop();
        voicebuf_SetFadeMode(SOUND_FADE_NONE);
        // Cleared only when it is still this task's id, so the id of another fade is kept.
        if (g_VoiceBuffer.fadeTaskId == id) g_VoiceBuffer.fadeTaskId = -1;
        *state = TASK_END;
    }
    return 1;
}

int32_t voiceSyncTask(int32_t, int32_t* state, void*) {
    if (g_GameState.skipMode || !voicebuf_IsPlaying()) {
        g_ScriptEngine.runFlag = 1;
        *state = TASK_END;
    }
    return 1;
}

int32_t sys_voicePlay(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[SOUND_NAME_SIZE] = "";
    yxGetString(vm, g_ScriptArgs[0], name, 262);
    return voicePlay(name) ? 1 : 0;
}
int32_t sys_voiceSync(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    const int id = voiceSync();
    return id < 0 ? 0 : id;
}
int32_t sys_voiceStop(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return voiceStop(); }
int32_t sys_voiceFadeOut(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return voiceFadeOut(g_ScriptArgs[0]); }
int32_t sys_voiceSetVolume(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return voiceSetVolume(g_ScriptArgs[0]); }
