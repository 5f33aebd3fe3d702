// What the parts of the sound library share: the device operations behind the front end,
// the volume table and ducking state, the follow-on queue, and the source helpers that
// the streams and slots of both devices use.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/DSound.h"
#include "Platform/WinBase.h"
#include "Sound/SoundDecoder.h"
#include "Sound/VolumeTable.h"

extern std::atomic<int32_t> g_DuckEnable;
extern std::atomic<int32_t> g_DuckFactor;

// One follow-on file of a stream.
struct WaveQueueNode {
    WaveQueueNode* next;
    char name[260];
    int32_t arg;
};
constexpr size_t kQueueNameMax = 259;

// Slots refuse decoded lengths outside 4 bytes .. this cap (the largest DirectSound buffer).
constexpr size_t kSlotMaxBytes = DSBSIZE_MAX;
constexpr uint32_t kSlotFadeFrames = 1200;

// ---- DirectSound device (DsDevice.cpp) --------------------------------------------------
int dsSetSlotCount(int n);
int dsOpen(HWND window, int* capacity);
void dsClose();
void dsShutdown();
HMODULE dsLoadModule();
IDirectSound* dsCreateDevice(HMODULE module);
IDirectSoundBuffer* dsCreatePrimaryBuffer(IDirectSound* device);
HRESULT dsSetPrimaryFormat(IDirectSoundBuffer* primary);
// Whether the device has at most one hardware static mixing buffer (the capability query
// succeeded); buffers then go to software.
bool dsUseSoftwareBuffers(IDirectSound* device, bool staticBuffers);

struct SoundLock {
    void* part1;
    DWORD size1;
    void* part2;
    DWORD size2;
};
int dsLockBuffer(IDirectSoundBuffer* buffer, DWORD offset, DWORD bytes, SoundLock* lock);
int dsUnlockBuffer(IDirectSoundBuffer* buffer, const SoundLock* lock);
void dsReportVolumeError(HRESULT hr);

// ---- DirectSound streams (DsStream.cpp) --------------------------------------------------
int dsstrInit(IDirectSound* device, int count);
void dsstrTerm();
int dsstrReadWave(int n, const void* source, int size);
int dsstrPlay(int n);
int dsstrStop(int n, int emptyQueue);
int dsstrStopWait(int n);
int dsstrQueueWave(int n, const char* file, int arg);
int dsstrSetVolume(int n, int volume);
int dsstrGetCurrentPos(int n);
int dsstrGetLevel(int n);
int dsstrGetStatus(int n);
void dsstrSetDucking(int on);
int dsstrDuckVolume(int attenuation);
void dsstrUpdateVolumes();

// ---- DirectSound slots (DsSlot.cpp) ------------------------------------------------------
int dsbufInit(IDirectSound* device, int count);
void dsbufTerm();
int dsbufLoad(int slot, const void* block, int size);
int dsbufRelease(int slot);
int dsbufPlay(int slot);
int dsbufStop(int slot);
int dsbufWait(int slot);
int dsbufIsPlaying(int slot);
int dsbufGetLevel(int slot);
int dsbufSetVolume(int slot, int volume);
int dsbufGetCount();

// ---- waveOut device (WoDevice.cpp) -------------------------------------------------------
int woSetSlotCount(int n);
int woOpen(HWND window);
void woClose();
void woShutdown();
int woGetPosition();
int woSlotCount();

// ---- waveOut streams (WoStream.cpp) ------------------------------------------------------
int wostrInit(int count);
void wostrTerm();
int wostrReadWave(int n, const void* source, int size);
int wostrPlay(int n);
int wostrStop(int n, int emptyQueue);
int wostrStopWait(int n);
int wostrQueueWave(int n, const char* file, int arg);
int wostrSetVolume(int n, int volume);
int wostrGetCurrentPos(int n);
int wostrGetLevel(int n);
int wostrGetStatus(int n);
// The mixer's side of stream 0: the segment to play into the output buffer that starts at
// queued-bytes position pos (null when there is none or the table is busy), and its
// release after mixing. Returns whether the table lock was taken.
bool woMixTakeStream(int32_t pos, const uint8_t** data);
void woMixReleaseStream();

// ---- waveOut slots (WoSlot.cpp) ----------------------------------------------------------
int wobufInit(int count);
void wobufTerm();
int wobufLoad(int slot, const void* block, int size);
int wobufRelease(int slot);
int wobufPlay(int slot);
int wobufStop(int slot);
int wobufWait(int slot);
int wobufIsPlaying(int slot);
int wobufGetLevel(int slot);
int wobufSetVolume(int slot, int volume);
// The mixer's side: takes the slot lock without waiting (false when busy) and hands out
// the data of each playing slot for one output buffer of `bytes`.
bool woMixCollectSlots(uint32_t bytes, const uint8_t** sources, int maxSources, int* count);
void woMixReleaseSlots();

// ---- shared helpers (SoundShared.cpp) ----------------------------------------------------
// Waits for a mutex at most 5000 ms; a time-out writes `line` and gives false.
bool SoundLockTimed(HANDLE mutex, const char* line);
bool SoundTryLock(HANDLE mutex);
bool SoundWaitEvent(HANDLE event, DWORD ms);
bool SoundEventSet(HANDLE event);

// Loop points from "cue ": 1 when found (two points and a body of at least 52 bytes); the
// source is positioned at its data again in every case.
int SoundReadCueLoop(WaveDecoder* d, int32_t* loopStart, int32_t* loopEnd);
// The "xhdr" play limit: the stream rule (the field as it is), the DirectSound slot rule
// (scaled by 2 / channels) or the waveOut rule (scaled, only with a size field of 16).
enum class LimitRule { Stream, DsSlot, WaveOut };
void SoundApplyPlayLimit(WaveDecoder* d, LimitRule rule);
// Opens a decoder on a source (size 0 = file name), closing it first when it is open.
int SoundOpenDecoder(WaveDecoder* d, const void* source, int size);
void SoundCloseDecoder(WaveDecoder* d);
// The end fade of slots over the last 1200 frames that exist.
void SoundFadeTail(uint8_t* pcm, size_t bytes);
WaveQueueNode* SoundNewQueueNode(const char* file, int arg);
// Links a node at the end of a stream's queue (under the stream's lock).
void SoundAppendQueueNode(WaveQueueNode** queue, WaveQueueNode* node);
// Copies a node's file name (terminated) and arg out, then releases the node.
void SoundTakeQueueNode(WaveQueueNode* node, char (&name)[sizeof WaveQueueNode::name], int* arg);
// A stream's status from its state: 2 idle, 1 prepared, 3 stopped, 4 playing, 0 otherwise.
int SoundStreamStatus(int32_t state);
int SoundClampVolume(int v);
