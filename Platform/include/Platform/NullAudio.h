// The null audio backend for tests: while an object of this class lives, DirectSound and
// waveOut play into no device and nothing moves until the test says so. The test advances
// the output by a number of bytes (every playing buffer's cursor and the waveOut device move
// on, notifications are set, finished waveOut buffers come back with WHDR_DONE and WOM_DONE
// before AdvanceBytes returns) and grants the sound library's threads their passes one at a
// time, so that every run is the same.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

class NullAudio {
public:
    NullAudio();
    ~NullAudio();
    NullAudio(const NullAudio&) = delete;
    NullAudio& operator=(const NullAudio&) = delete;

    // Mixes n bytes of the output format (2 channels, 44100 Hz, 16 bits).
    void AdvanceBytes(uint32_t n);
    // Lets the named thread of the sound library ("_PlayMain", "_WaveOutMain",
    // "_DecodeMain") run one pass and returns when it waits again. False when the thread
    // did not come to its wait within a few seconds.
    bool Pass(const char* threadName);
    // The mixed output since the last call (it is kept only under the null backend).
    std::vector<uint8_t> TakeOutput();

    // Makes DirectSoundCreate fail with DSERR_NODRIVER, or waveOutOpen with
    // MMSYSERR_NODRIVER, while set.
    void FailDirectSound(bool fail);
    void FailWaveOut(bool fail);
};

}  // namespace plat
