// The BGM channels: channel n streams its file on stream n of the sound library.
#include <cstring>

#include "Base/Log.h"
#include "Platform/Path.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/config.h"

// Each channel's record holds the requested settings, and the functions pass them on to the
// library through sndcall. Setters store the value before the library call, so it survives a call
// that fails. bgmbuf_Play applies the stored pan and volume again, and needs a name set
// beforehand.
SoundChannel g_BgmBuffer[SOUND_CHANNELS];

void bgmbuf_Initialize() {
    for (SoundChannel& c : g_BgmBuffer) ResetSoundChannel(c);
}

void bgmbuf_Cleanup() {
    for (int n = 0; n < SOUND_CHANNELS; ++n) {
        ReportPrintf("%s(%d)[bgmbuf_Cleanup]: \x82%c番のＢＧＭを停止しています。\n", ".\\Src\\SndBuffer\\snd_buffer_bgm",
                     __LINE__, 0x4F + n);
        sndcall::StreamStop(n);
        std::memset(&g_BgmBuffer[n], 0, sizeof g_BgmBuffer[n]);
    }
}

int bgmbuf_Save(void* out) { return SaveSoundTable(g_BgmBuffer, SOUND_CHANNELS, out); }

// Changes the record only; a stream already running plays on until a stop or play call.
int bgmbuf_SetName(int channel, const char* name) {
    if (!IsSoundChannel(channel)) return 0;
    CopySoundName(g_BgmBuffer[channel], name);
    g_BgmBuffer[channel].fadeTaskId = -1;
    return 1;
}

int bgmbuf_IsPlaying(int channel) { return IsSoundChannel(channel) ? g_BgmBuffer[channel].playing : 0; }

int bgmbuf_Play(int channel, int silent) {
    if (!IsSoundChannel(channel)) return 0;
    SoundChannel& c = g_BgmBuffer[channel];
    c.playing = 1;  // counts as playing even when the start below fails
    if (c.name[0] == '\0') return 0;
    // The library opens the name as a path: one that leaves the game's folder is refused.
    if (!plat::IsSafeRelativePath(c.name)) return 0;
    // Pan and volume go first, so the stream starts at the right level. A silent start sends 0 but
    // leaves c.volume as it was.
    sndcall::StreamSetPan(channel, c.pan);
    sndcall::StreamSetVolume(channel, silent ? 0 : CalcSoundVolume(g_Config.VolumeBGM, c.volume));
    return sndcall::StreamPlay(channel, c.name) ? 1 : 0;
}

// Name, volume and pan stay in the record, so bgmbuf_Play can start the same file again.
int bgmbuf_Stop(int channel) {
    if (!IsSoundChannel(channel)) return 0;
    g_BgmBuffer[channel].playing = 0;
    g_BgmBuffer[channel].fadeTaskId = -1;
    return sndcall::StreamStop(channel) ? 1 : 0;
}

int bgmbuf_SetVolume(int channel, int volume) {
    if (!IsSoundChannel(channel)) return 0;
    // Stored unclamped: 200 reads back as 200, while the library gets the level for 127.
    g_BgmBuffer[channel].volume = volume;
    return sndcall::StreamSetVolume(channel, CalcSoundVolume(g_Config.VolumeBGM, volume));
}

int bgmbuf_GetVolume(int channel) { return IsSoundChannel(channel) ? g_BgmBuffer[channel].volume : 0; }

int bgmbuf_SetPan(int channel, int pan) {
    if (!IsSoundChannel(channel)) return 0;
    g_BgmBuffer[channel].pan = pan;
    return sndcall::StreamSetPan(channel, pan);
}

void bgmbuf_SetFadeMode(int channel, int mode) {
    if (IsSoundChannel(channel)) g_BgmBuffer[channel].fadeMode = mode;
}

int bgmbuf_GetFadeMode(int channel) { return IsSoundChannel(channel) ? g_BgmBuffer[channel].fadeMode : 0; }
