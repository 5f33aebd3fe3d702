// The layer's one software mixer: every playing DirectSound buffer and every waveOut
// device add into it, and it feeds the SDL audio callback (or, under the null backend, the
// test's AdvanceBytes). All output is PCM, 2 channels, 44100 Hz, 16 bits: play cursors
// advance at 176400 bytes per second and the sum saturates at the 16-bit range.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/DSound.h"
#include "Platform/MMSystem.h"

namespace plat::audio {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;

// The playing state of one secondary buffer; every field is guarded by the mixer lock.
struct DsVoice {
    std::vector<uint8_t> data;
    uint32_t cursor = 0;
    bool playing = false;
    bool looping = false;
    int32_t gain = 65536;  // 16.16 fixed point, from the volume in hundredths of a decibel
    std::vector<DSBPOSITIONNOTIFY> notes;
};

// One open waveOut device; guarded by the mixer lock.
struct WoDevice {
    LPWAVEOUTPROC proc = nullptr;
    DWORD_PTR instance = 0;
    std::deque<WAVEHDR*> queue;
    uint32_t headOffset = 0;  // bytes of the first queued buffer already played
    bool paused = false;
    uint64_t played = 0;      // bytes played since the open or the last reset
};

struct Callback {
    LPWAVEOUTPROC proc;
    HWAVEOUT hwo;
    UINT msg;
    DWORD_PTR instance;
    DWORD_PTR param1;
};

class Mixer {
public:
    static Mixer& Get();

    std::mutex lock;
    std::vector<DsVoice*> voices;   // every secondary buffer that exists
    std::vector<WoDevice*> devices; // every open waveOut device

    // Under the null backend: no device, output kept for the test. nullMode is also read by
    // the SDL audio callback, without the lock.
    std::atomic<bool> nullMode{false};
    bool failDirectSound = false;
    bool failWaveOut = false;
    std::vector<uint8_t> captured;

    // Makes sure that something consumes the output: SDL audio, or the null backend.
    bool EnsureOutput();
    // Mixes bytes of output (whole frames) into out and advances every source; callbacks of
    // waveOut devices are delivered after the lock is released, on the calling thread.
    void Render(uint8_t* out, uint32_t bytes);

private:
    Mixer() = default;
    void MixVoice(DsVoice& v, int32_t* acc, uint32_t frames);
    void MixDevice(WoDevice& d, int32_t* acc, uint32_t frames, std::vector<Callback>& calls);
    std::vector<int32_t> acc_;
    bool sdlOpen_ = false;
    uint32_t sdlDevice_ = 0;
};

// Gain of a volume in hundredths of a decibel: 10^(v / 2000), silence at -10000.
int32_t GainFromVolume(LONG volume);

}  // namespace plat::audio
