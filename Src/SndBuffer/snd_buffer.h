// The game's sound channels: eight BGM channels (streams of the sound library), eight
// sound-effect channels (one-shot slots) and the one voice channel. Each record keeps what
// the script asked for, so that the config screen can re-apply volumes and a save file can
// store the channels whole and bring them back.
#pragma once

#include <cstddef>
#include <cstdint>

class CArchive;

inline constexpr int SOUND_CHANNELS = 8;           // BGM and SE channels 0 to 7
inline constexpr size_t SOUND_NAME_SIZE = 264;     // with the terminating NUL
inline constexpr size_t SOUND_CHANNEL_SIZE = 284;  // one record in a save file
inline constexpr size_t SOUND_TABLE_SIZE = SOUND_CHANNELS * SOUND_CHANNEL_SIZE;  // 2272

// fadeMode values.
inline constexpr int32_t SOUND_FADE_NONE = 0;
inline constexpr int32_t SOUND_FADE_IN = 1;
inline constexpr int32_t SOUND_FADE_OUT = 2;

// One channel. Save files hold it byte for byte (little-endian), so its layout is a file
// format; Save writes it field by field.
struct SoundChannel {
    int32_t volume;    // 0 to 127 as the script set it
    int32_t pan;       // kept and handed on; the sound library ignores it
    int32_t playing;   // 1 from a play request on (even one that failed), 0 after a stop
    int32_t fadeMode;  // SOUND_FADE_*
    char name[SOUND_NAME_SIZE];  // Shift-JIS, NUL-terminated, zero-filled behind the name
    int32_t fadeTaskId;          // the task that fades this channel, -1 when none
};
static_assert(sizeof(SoundChannel) == SOUND_CHANNEL_SIZE);
static_assert(offsetof(SoundChannel, volume) == 0);
static_assert(offsetof(SoundChannel, pan) == 4);
static_assert(offsetof(SoundChannel, playing) == 8);
static_assert(offsetof(SoundChannel, fadeMode) == 12);
static_assert(offsetof(SoundChannel, name) == 16);
static_assert(offsetof(SoundChannel, fadeTaskId) == 280);

extern SoundChannel g_BgmBuffer[SOUND_CHANNELS];
extern SoundChannel g_SeBuffer[SOUND_CHANNELS];
extern SoundChannel g_VoiceBuffer;

// The volume handed to the sound library: master * k * volume truncated toward zero, with k
// the single-precision value nearest 1/127 and the products in double precision; 127 with
// 127 gives 126. Both inputs are first clamped to 0..127 as the sound library clamps.
int CalcSoundVolume(int master, int volume);

// Writes one record as a save file holds it (SOUND_CHANNEL_SIZE bytes).
void WriteSoundChannel(const SoundChannel& channel, uint8_t* out);
// Reads one record as WriteSoundChannel writes it (SOUND_CHANNEL_SIZE bytes); the name read
// always ends with a NUL inside its field.
void ReadSoundChannel(const uint8_t* in, SoundChannel* channel);

// ---- BGM: channel n plays on stream n of the sound library (which has streams 0 to 3) ----
// Operations on a channel outside 0..7 fail (0) and change nothing.
void bgmbuf_Initialize();
void bgmbuf_Cleanup();
int bgmbuf_Save(void* out);  // SOUND_TABLE_SIZE bytes
int bgmbuf_SetName(int channel, const char* name);
int bgmbuf_IsPlaying(int channel);
int bgmbuf_Play(int channel, int silent);
int bgmbuf_Stop(int channel);
int bgmbuf_SetVolume(int channel, int volume);
int bgmbuf_GetVolume(int channel);
int bgmbuf_SetPan(int channel, int pan);
void bgmbuf_SetFadeMode(int channel, int mode);
int bgmbuf_GetFadeMode(int channel);

// ---- SE: channel n plays in sound-effect slot n; files are loaded into memory ----------
void sebuf_Initialize();
void sebuf_Cleanup();
int sebuf_Save(void* out);  // SOUND_TABLE_SIZE bytes
int sebuf_SetName(int channel, const char* name);
int sebuf_IsPlaying(int channel);
// Loads "./SE/<name>.wav", else the archive's entry "<name>.wav", else the name as a path.
int sebuf_Play(CArchive* archive, int channel, int silent);
int sebuf_Stop(int channel);
int sebuf_SetVolume(int channel, int volume);
int sebuf_GetVolume(int channel);
int sebuf_SetPan(int channel, int pan);
void sebuf_SetFadeMode(int channel, int mode);
int sebuf_GetFadeMode(int channel);

// ---- voice: the sound library's voice slot ----------------------------------------------
void voicebuf_Initialize();
void voicebuf_Cleanup();
int voicebuf_Save(void* out);  // SOUND_CHANNEL_SIZE bytes
int voicebuf_SetName(const char* name);
// The sound library's answer, not the record's flag.
int voicebuf_IsPlaying();
// Loads "./Voice/<name>.wav", else the archive's entry "<name>.wav", else the name as a path.
int voicebuf_Play(CArchive* archive, int silent);
int voicebuf_Stop();
int voicebuf_SetVolume(int volume);
int voicebuf_GetVolume();
int voicebuf_SetPan(int pan);
void voicebuf_SetFadeMode(int mode);
int voicebuf_GetFadeMode();

// Every call the channels and the sound commands make into the sound library to play,
// stop, wait or set a volume or pan passes here first: the observer sees the library's name
// of the call and its integer arguments (count 0 to 2; a block's size stands for the block,
// a file name is left out). Null removes it.
typedef void (*SoundCallObserver)(const char* call, int argCount, int arg0, int arg1);
void SetSoundCallObserver(SoundCallObserver observer);
