// What the three channel tables and the sound commands share: the observed calls into the
// sound library, the record helpers and the file search of the one-shot channels.
#pragma once

#include <cstdint>

#include "Src/SndBuffer/snd_buffer.h"

inline bool IsSoundChannel(int channel) { return channel >= 0 && channel < SOUND_CHANNELS; }

// The defaults after initialisation: volume 127, pan 0, not playing, no fade, no name.
void ResetSoundChannel(SoundChannel& channel);
// Copies at most 263 bytes of the name and zero-fills the rest of the field (null: empty).
void CopySoundName(SoundChannel& channel, const char* name);
// The table as a save file holds it; the first record's fade task id is written as -1.
int SaveSoundTable(const SoundChannel* table, int count, void* out);

// Reads a one-shot sound into a new block (release with free()): the loose file
// "<folder>/<name>.wav", else the archive's entry "<name>.wav", else the name as a path.
// Names that would leave the game's folder are never opened as files. 1 with *block and
// *size set, else 0 with nothing to release.
int LoadOneShotSound(CArchive* archive, const char* folder, const char* name, void** block, int* size);

// The sound library's calls, each shown to the observer first.
namespace sndcall {
int StreamPlay(int n, const char* file);
int StreamStop(int n);
int StreamStopWait(int n);
int StreamSetVolume(int n, int volume);
int StreamSetPan(int n, int pan);
int SeLoad(int n, const void* block, int size);
int SePlay(int n);
int SeStop(int n);
int SeWait(int n);
int SeSetVolume(int n, int volume);
int SeSetPan(int n, int pan);
int VoiceLoad(const void* block, int size);
int VoicePlay();
int VoiceStop();
int VoiceSetVolume(int volume);
int VoiceSetPan(int pan);
}  // namespace sndcall
