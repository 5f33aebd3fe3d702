// The sound channels over the real sound library on the null audio backend: DirectSound
// open, a clock the test drives, a scratch folder as the game folder, every library call of
// the channels recorded as text ("sndStreamSetVolume(0,126)").
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/SndBuffer/snd_command.h"
#include "Src/config.h"
#include "Src/tasklist.h"
#include "support/SoundDeviceFixture.h"

namespace soundtest {

inline std::vector<std::string>* g_soundCalls = nullptr;

inline void RecordSoundCall(const char* call, int argCount, int a, int b) {
    if (!g_soundCalls) return;
    std::string s = std::string(call) + "(";
    if (argCount >= 1) s += std::to_string(a);
    if (argCount >= 2) s += "," + std::to_string(b);
    g_soundCalls->push_back(s + ")");
}

class SoundChannelTest : public SoundDeviceTest {
protected:
    void SetUp() override {
        OpenDirectSound();
        ConfigDefault();
        g_Config.VolumeBGM = g_Config.VolumeSE = g_Config.VolumeVOICE = 127;
        ResetGameState(&g_GameState);
        bgmbuf_Initialize();
        sebuf_Initialize();
        voicebuf_Initialize();
        g_soundCalls = &calls;
        SetSoundCallObserver(RecordSoundCall);
    }
    void TearDown() override {
        SetSoundCallObserver(nullptr);
        g_soundCalls = nullptr;
        g_TaskList.Clear();
        SoundDeviceTest::TearDown();
    }

    // A short sound (frames of 16-bit stereo at 44100 Hz) at a system path; folders are made.
    void Sound(const std::string& path, size_t frames = 4410, const std::vector<uint32_t>& cue = {}) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        SaveWave(path, CounterPcm(frames), cue);
    }
    static std::vector<uint8_t> WaveBytes(size_t frames) {
        WaveWriter w;
        w.Format(MakePcmFormat(44100, 2, 16));
        const auto pcm = CounterPcm(frames);
        w.Data(pcm.data(), pcm.size());
        return w.Bytes();
    }
    // The calls recorded since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
};

}  // namespace soundtest
