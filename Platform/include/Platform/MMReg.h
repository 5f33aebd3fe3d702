// Wave format records shared by waveOut, DirectSound and the ACM (winmm area).
#pragma once

#include "Platform/WinTypes.h"

#define WAVE_FORMAT_PCM 1

// Packed as on Windows: 18 bytes, the size stored in RIFF "fmt " chunks.
#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is stored in files");
