// The game's per-run objects besides the application's: the scene slots and the sound
// channel tables (made at start-up and by a game reset), the sound device and the Ogg
// Vorbis codec driver, and reading a sound out of an archive.
#pragma once

#include "Platform/WinTypes.h"

class CArchive;

// The scene slots and the sound channel tables: 1, or 0 after showing the failure.
int GameInitialize();
// Frees them, each step logged to REPORT.log; runs any number of times.
void GameCleanup();

// Starts the sound library and opens DirectSound, or failing that waveOut, for the window:
// 1 when a device is open.
int SoundInitialize(HWND window);
// Closes the device and releases what both outputs hold; runs any number of times.
void SoundCleanup();
// Applies the CONFIG value Limitter: the music is lowered under the voice while it is set.
void SetLimitter(int value);

// Loads "vorbis.acm" and adds its driver to the compression manager for the whole process:
// 1 when it is added; 0 when the module is loaded already or a step failed (logged).
int VorbisAcmInitialize();
// Removes the driver and unloads the module; runs any number of times.
void VorbisAcmCleanup();

// Reads the archive entry "<name>.wav" into a new block (release it with free()): 1 with
// *block and *size set, 0 with *block null and *size 0.
int LoadWaveFromArchive(CArchive* archive, const char* name, void** block, DWORD* size);
