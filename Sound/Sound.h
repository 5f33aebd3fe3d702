// The sound library's front end: device choice between DirectSound and waveOut, and the
// playback operations the game calls from its one thread. Streams 0 to 3 play files from
// disk; one-shot slot 0 is the voice, slots 1 to 8 the sound effects 0 to 7. Operations
// return 1 for success and 0 for failure; volumes run from 0 (silent) to 127 (full).
#pragma once

#include <cstdint>

#include "Platform/WinTypes.h"

#define SND_DEVICE_DSOUND 0x8000000
#define SND_DEVICE_WAVEOUT 0x2000000

struct SoundOption {
    uint32_t mask;    // bit 0: ducking is given
    int32_t ducking;  // 1: duck the streams while the voice plays
    int32_t reserved[2];
};

extern int32_t g_SoundDevice;

int sndInit();
int sndGetDeviceMask();
int sndSelectDevice(HWND window, int device, int* capacity);
int sndSelectDeviceArgs(HWND window, int device, int unused, int* capacity);
void sndSetOption(const SoundOption* option);
void sndTerm();

int sndVoicePlay();
int sndVoiceStop();
int sndVoiceWait();
int sndVoiceIsPlaying();
int sndVoiceSetVolume(int volume);
int sndVoiceSetPan(int pan);
int sndVoiceGetLevel();
int sndVoiceLoad(const void* block, int size);

int sndStreamQueue(int n, const char* file);
int sndStreamPlay(int n, const char* file, int unused1, int unused2);
int sndStreamStop(int n);
int sndStreamStub(int n);
int sndStreamStopWait(int n);
int sndStreamSetVolume(int n, int volume);
int sndStreamSetPan(int n, int pan);
int sndStreamGetPos(int n);
int sndStreamGetLevel(int n);
int sndStreamGetStatus(int n);

int sndSeLoad(int n, const void* block, int size);
int sndSeRelease(int n);
int sndSePlay(int n);
int sndSeStop(int n);
int sndSeWait(int n);
int sndSeSetVolume(int n, int volume);
int sndSeSetPan(int n, int pan);

// Appends a formatted line to REPORT.log in the current directory (the format carries its
// own line end); a line that cannot be written is lost silently.
void sndReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
