// The voice channel: the one voice of the game, loaded whole into the sound library's
// voice slot.
#include <cstdlib>
#include <cstring>

#include "Base/Log.h"
#include "Sound/Sound.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/SndBuffer/snd_command.h"
#include "Src/config.h"
#include "Src/message.h"

SoundChannel g_VoiceBuffer;

namespace {

// The message path plays the voices of its lines through this channel.
void MsgSetName(const char* name) { voicebuf_SetName(name); }
int MsgPlay(CArchive* archive) { return voicebuf_Play(archive, 0); }
void MsgStop() { voicebuf_Stop(); }
const MsgVoiceChannel kMessageVoice = {MsgSetName, voicebuf_SetFadeMode, MsgPlay, voicebuf_IsPlaying, MsgStop};

}  // namespace

void voicebuf_Initialize() {
    ResetSoundChannel(g_VoiceBuffer);
    // The sound archive exists by now: message lines find and play their voices there too.
    SetMsgSoundArchive(GetSoundArchive());
    SetMsgVoiceChannel(&kMessageVoice);
}

void voicebuf_Cleanup() {
    ReportPrintf("%s(%d)[voicebuf_Cleanup]: システム唯一のボイスチャンネルを停止しています。\n",
                 ".\\Src\\SndBuffer\\snd_buffer_voice", __LINE__);
    sndcall::VoiceStop();
    std::memset(&g_VoiceBuffer, 0, sizeof g_VoiceBuffer);
    // The shutdown frees the sound archive after this: message lines look for their voices
    // there again only once the channel is initialised again.
    SetMsgSoundArchive(nullptr);
}

int voicebuf_Save(void* out) {
    if (!out) return 0;
    SoundChannel copy = g_VoiceBuffer;
    copy.fadeTaskId = -1;
    WriteSoundChannel(copy, static_cast<uint8_t*>(out));
    return 1;
}

int voicebuf_SetName(const char* name) {
    CopySoundName(g_VoiceBuffer, name);
    return 1;
}

int voicebuf_IsPlaying() { return sndVoiceIsPlaying(); }

int voicebuf_Play(CArchive* archive, int silent) {
    SoundChannel& c = g_VoiceBuffer;
    c.playing = 1;  // counts as playing even when the start below fails
    void* block = nullptr;
    int size = 0;
    if (!LoadOneShotSound(archive, "./Voice", c.name, &block, &size)) return 0;
    const int loaded = sndcall::VoiceLoad(block, size);  // stops the slot first; keeps a copy
    std::free(block);
    if (!loaded) return 0;
    sndcall::VoiceSetPan(c.pan);
    sndcall::VoiceSetVolume(silent ? 0 : CalcSoundVolume(g_Config.VolumeVOICE, c.volume));
    return sndcall::VoicePlay() ? 1 : 0;
}

int voicebuf_Stop() {
    g_VoiceBuffer.playing = 0;
    return sndcall::VoiceStop() ? 1 : 0;
}

int voicebuf_SetVolume(int volume) {
    g_VoiceBuffer.volume = volume;
    return sndcall::VoiceSetVolume(CalcSoundVolume(g_Config.VolumeVOICE, volume));
}

int voicebuf_GetVolume() { return g_VoiceBuffer.volume; }

int voicebuf_SetPan(int pan) {
    g_VoiceBuffer.pan = pan;
    return sndcall::VoiceSetPan(pan);
}

void voicebuf_SetFadeMode(int mode) { g_VoiceBuffer.fadeMode = mode; }

int voicebuf_GetFadeMode() { return g_VoiceBuffer.fadeMode; }
