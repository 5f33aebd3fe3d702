// The sound-effect channels: channel n loads its whole file and plays it in sound-effect
// slot n of the sound library.
#include <cstdlib>
#include <cstring>

#include "Base/Log.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/config.h"

// Keeps one record per sound-effect channel and passes changes on to the library slot of the same
// number. A record holds the wanted settings, while the library gets the volume scaled by
// g_Config.VolumeSE. sebuf_Initialize must run before use, and sebuf_SetName before sebuf_Play,
// which loads the named file each time.
SoundChannel g_SeBuffer[SOUND_CHANNELS];

void sebuf_Initialize() {
    for (SoundChannel& c : g_SeBuffer) ResetSoundChannel(c);
}

void sebuf_Cleanup() {
    for (int n = 0; n < SOUND_CHANNELS; ++n) {
        ReportPrintf("%s(%d)[sebuf_Cleanup]: \x82%c番のＳＥを停止しています。\n", ".\\Src\\SndBuffer\\snd_buffer_se",
                     __LINE__, 0x4F + n);
        sndcall::SeStop(n);
        // Zeroing is not the reset state: fadeTaskId becomes 0, not -1, so sebuf_Initialize has to
        // run before the table is used again.
        std::memset(&g_SeBuffer[n], 0, sizeof g_SeBuffer[n]);
    }
}

int sebuf_Save(void* out) { return SaveSoundTable(g_SeBuffer, SOUND_CHANNELS, out); }

int sebuf_SetName(int channel, const char* name) {
    if (!IsSoundChannel(channel)) return 0;
    CopySoundName(g_SeBuffer[channel], name);
    return 1;
}

// Reports the record's flag, not the library's state; the flag is not cleared here when a sound
// runs out.
int sebuf_IsPlaying(int channel) { return IsSoundChannel(channel) ? g_SeBuffer[channel].playing : 0; }

int sebuf_Play(CArchive* archive, int channel, int silent) {
    if (!IsSoundChannel(channel)) return 0;
    SoundChannel& c = g_SeBuffer[channel];
    c.playing = 1;  // counts as playing even when the start below fails
    if (c.name[0] == '\0') return 0;
    void* block = nullptr;
    int size = 0;
    if (!LoadOneShotSound(archive, "./SE", c.name, &block, &size)) return 0;
    const int loaded = sndcall::SeLoad(channel, block, size);  // the library keeps a copy
    std::free(block);
    if (!loaded) return 0;
    // Pan and volume are set before the start, so the first samples already have them. A silent
    // start leaves c.volume alone, which gives a fade-in its target.
    sndcall::SeSetPan(channel, c.pan);
    sndcall::SeSetVolume(channel, silent ? 0 : CalcSoundVolume(g_Config.VolumeSE, c.volume));
    return sndcall::SePlay(channel) ? 1 : 0;
}

int sebuf_Stop(int channel) {
    if (!IsSoundChannel(channel)) return 0;
    g_SeBuffer[channel].playing = 0;
    return sndcall::SeStop(channel) ? 1 : 0;
}

// The record keeps the value unclamped: 200 is stored and returned as 200, but heard as 127 would
// be.
int sebuf_SetVolume(int channel, int volume) {
    if (!IsSoundChannel(channel)) return 0;
    g_SeBuffer[channel].volume = volume;
    return sndcall::SeSetVolume(channel, CalcSoundVolume(g_Config.VolumeSE, volume));
}

int sebuf_GetVolume(int channel) { return IsSoundChannel(channel) ? g_SeBuffer[channel].volume : 0; }

int sebuf_SetPan(int channel, int pan) {
    if (!IsSoundChannel(channel)) return 0;
    g_SeBuffer[channel].pan = pan;
    return sndcall::SeSetPan(channel, pan);
}

void sebuf_SetFadeMode(int channel, int mode) {
    if (IsSoundChannel(channel)) g_SeBuffer[channel].fadeMode = mode;
}

int sebuf_GetFadeMode(int channel) { return IsSoundChannel(channel) ? g_SeBuffer[channel].fadeMode : 0; }
