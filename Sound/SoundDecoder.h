// Decoders: a source turned block by block into PCM in the library's output format
// (2 channels, 44100 Hz, 16 bits). The base keeps the block buffering, the loop block and
// the play limit; the RIFF WAVE decoder adds the chunk reading, up to two ACM stages and the
// descrambler. Operations are a record of functions so that a decoder kind can replace some
// of them and call the replaced one.
#pragma once

#include <cstdint>

#include "Platform/MMReg.h"
#include "Platform/MSAcm.h"
#include "Sound/SoundIo.h"

// Result codes of the decoder operations.
enum : int {
    SD_OK = 0,
    SD_WRONG_STATE = 2,
    SD_NO_MEMORY = 3,
    SD_END = 4,
    SD_CANNOT_OPEN = 6,
    SD_READ_ERROR = 7,
    SD_BAD_HEADER = 8,
    SD_NO_LOOP = 9,
    SD_NOT_SUPPORTED = 10,
    SD_ACM_ERROR = 10,  // + the ACM's error number
};

// The output format and its derived sizes.
constexpr uint32_t kSoundOutRate = 44100;
constexpr uint32_t kSoundOutChannels = 2;
constexpr uint32_t kSoundOutBits = 16;
constexpr uint32_t kSoundOutAlign = 4;
constexpr uint32_t kSoundOutBytesPerSec = 176400;
constexpr uint32_t kSoundSegment = kSoundOutBytesPerSec * 20 / 100;  // 200 ms, 35280 bytes
WAVEFORMATEX SoundOutputFormat();

struct SoundDecoder {
    int32_t state;  // 0 closed, 1 initialised, 2 open
    SoundIo* io;
    SoundIo ownIo;
    WAVEFORMATEX srcFormat;
    WAVEFORMATEX outFormat;
    uint32_t playLimit;  // output bytes, 0 = none
    uint32_t position;   // output bytes handed out since the open
    uint8_t* block;
    uint32_t blockSize;
    int32_t blockFill;
    int32_t blockRemaining;
    int32_t loopStart;
    int32_t loopSeek;
    int32_t loopRemaining;

    int (*Close)(SoundDecoder* d);
    int (*FillSilence)(void* dst, int bytes, int bits);
    int (*DecodeBlock)(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced);
    int (*Open)(SoundDecoder* d, const void* source, int size);
    int (*CloseStream)(SoundDecoder* d);
    int (*Read)(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced);
    int (*GetLength)(SoundDecoder* d);
    void* unused1;
    void* unused2;
    int (*Rewind)(SoundDecoder* d);
    int (*SetLoop)(SoundDecoder* d, int sourcePosition, int produced);
    int (*Nothing)(SoundDecoder* d);
};

int InitSoundDecoder(SoundDecoder* d);
// Switches the decoder's input to file input (the source of Open is then a file name).
int SoundDecoderUseFile(SoundDecoder* d);
// Sets the play limit in output bytes, rounded down to whole output frames (0 = none).
void SoundDecoderSetPlayLimit(SoundDecoder* d, uint32_t bytes);

struct WaveDecoder : SoundDecoder {
    HACMSTREAM stage1;
    HACMSTREAM stage2;
    uint32_t dataSize;
    uint32_t dataStart;
    int32_t scrambled;
    uint32_t seed;
    uint32_t key;       // keystream state
    uint32_t keyLoop;   // state saved at the loop block
    uint32_t keyBlock;  // state at the start of the last block
    int32_t endMode;    // 1 normal, 2 codecs fed on after the end of the data
    WAVEFORMATEX stage1Src, stage1Dst, stage2Src, stage2Dst;  // to reopen the stages
    int (*baseClose)(SoundDecoder* d);
    int (*baseOpen)(SoundDecoder* d, const void* source, int size);
    int (*baseCloseStream)(SoundDecoder* d);
    int (*baseSetLoop)(SoundDecoder* d, int sourcePosition, int produced);
    int (*baseRewind)(SoundDecoder* d);
};

int InitWaveDecoder(WaveDecoder* d);

// The Ogg Vorbis format tags (decoded by the "vorbis.acm" codec module).
bool IsVorbisFormatTag(uint16_t tag);
