// Sound decoding and mixing speed. Each decoding benchmark reports "x_realtime": seconds of
// sound decoded per second of processor time (goal: Vorbis at least 200). The mixing
// benchmark runs 4 streams and 9 slots through the layer's mixer and the waveOut mixing
// step and reports "core_fraction": the share of one core that mixing real time takes
// (goal: below 0.005).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/DSound.h"
#include "Platform/NullAudio.h"
#include "Platform/Win32.h"
#include "Sound/SoundDecoder.h"
#include "Sound/WaveFile.h"
#include "vorbis_acm/VorbisEncode.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// Being a size_t, it widens the products below: 44100 * 20 gives 882000 frames.
constexpr size_t kSeconds = 20;

std::vector<uint8_t> PcmWave(uint32_t rate, uint16_t ch) {
    std::vector<int16_t> s = MakeTone(rate, ch, rate * kSeconds, 440);
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return WaveWriter().Format(MakePcmFormat(rate, ch, 16)).Data(b.data(), b.size()).Bytes();
}

// Measures the whole life of a decoder, with set-up, Open, the reads and Close inside each timed
// pass. The wave is only borrowed, so callers keep it in a static.
void DecodeWhole(benchmark::State& state, const std::vector<uint8_t>& wav) {
    std::vector<uint8_t> buf(kSoundSegment);
    double seconds = 0;
    for (auto _ : state) {
        WaveDecoder d;
        InitWaveDecoder(&d);
        if (d.Open(&d, wav.data(), int(wav.size())) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        int c, p, r;
        uint64_t bytes = 0;
        // Every pass refills the same segment buffer, so only the last segment's bytes remain. The
        // loop ends when Read returns nonzero or leaves p at zero.
        do {
            r = d.Read(&d, buf.data(), int(buf.size()), &c, &p);
            // The addition leaves bytes equal to d.position, which is a running total: at
            // positions 1000 and then 2500, bytes becomes 1000 and then 1000 + 1500.
            bytes += d.position - bytes;
        } while (r == 0 && p > 0);
        d.Close(&d);
        // Dividing by the output byte rate counts sound after conversion, so mono 22050 input is
        // measured on the same scale as stereo 44100.
        seconds += double(bytes) / kSoundOutBytesPerSec;
        benchmark::DoNotOptimize(buf.data());
    }
    // kIsRate divides the sum by the run's processor time: 100 passes of 20 seconds in 4 seconds
    // report 500.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.SetLabel("x_realtime: seconds of sound per second; reference real time = 1");
}

// The static is set by the first call and holds failure as well as success, so the driver is
// registered at most once although the benchmark function may be entered several times.
bool AddVorbis() {
    static bool ok = [] {
        // The module sits in the build folder, one above the benchmark programs.
        char exe[4096];
        // readlink writes no terminator, so the string below is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return false;
        std::string path(exe, size_t(n));
        path = path.substr(0, path.rfind('/')) + "/../vorbis.acm";
        // The handle is never closed, because the registered driver procedure lives inside the
        // module.
        void* m = dlopen(path.c_str(), RTLD_NOW);
        void* proc = m ? dlsym(m, "DriverProc") : nullptr;
        HACMDRIVERID id;
        return proc && acmDriverAdd(&id, nullptr, reinterpret_cast<LPARAM>(proc), 0, ACM_DRIVERADDF_FUNCTION) == 0;
    }();
    return ok;
}

void BM_DecodePcm44100(benchmark::State& state) {
    static const auto wav = PcmWave(44100, 2);
    DecodeWhole(state, wav);
}
void BM_DecodePcm22050Mono(benchmark::State& state) {
    static const auto wav = PcmWave(22050, 1);
    DecodeWhole(state, wav);
}
void BM_DecodeVorbis44100(benchmark::State& state) {
    // Registration comes first, so that the codec is there when DecodeWhole opens the wave, and a
    // skipped run encodes nothing.
    if (!AddVorbis()) {
        state.SkipWithError("vorbis.acm not found");
        return;
    }
    static const auto wav = [] {
        std::vector<int16_t> s = MakeTone(44100, 2, 44100 * kSeconds, 440);
        std::vector<uint8_t> out;
        vorbiswav::EncodeWave(s.data(), 44100 * kSeconds, 2, 44100, vorbiswav::WaveOptions{}, out);
        return out;
    }();
    DecodeWhole(state, wav);
}

// 13 buffers playing (4 looping streams of 1.2 s, 9 looping slots) mixed 200 ms at a time.
void BM_Mix4Streams9Slots(benchmark::State& state) {
    plat::NullAudio audio;
    std::vector<HANDLE> events;
    // One manual-reset event per buffer. They are closed last, after the buffers that were given
    // them are released.
    for (int i = 0; i < 13; ++i) events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HMODULE m = LoadLibraryA("DSOUND.DLL");
    if (!m) {
        state.SkipWithError("no DSOUND.DLL");
        return;
    }
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(m, "DirectSoundCreate"));
    IDirectSound* ds = nullptr;
    create(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    WAVEFORMATEX f = SoundOutputFormat();
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < 13; ++i) {
        // At 176400 bytes a second, 211680 bytes last 1.2 s and 88200 last 0.5 s. The two flags
        // are what SetVolume and the notification interface require.
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY,
                       i < 4 ? 211680u : 88200u, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        // Slots are created with a stop notification, as the library makes them.
        IDirectSoundNotify* n = nullptr;
        if (SUCCEEDED(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n)))) {
            DSBPOSITIONNOTIFY stop{DSBPN_OFFSETSTOP, events[size_t(i)]};
            // Positions can be set only while a buffer is stopped, so this precedes Play.
            n->SetNotificationPositions(1, &stop);
            n->Release();
        }
        void *p1, *p2;
        DWORD s1, s2;
        // A lock of the whole buffer from offset 0 does not wrap, so the first region holds
        // everything and the second needs no fill.
        b->Lock(0, d.dwBufferBytes, &p1, &s1, &p2, &s2, 0);
        std::memset(p1, 0x11, s1);
        b->Unlock(p1, s1, p2, s2);
        // In hundredths of a decibel: -600 is 6 dB down, about half amplitude.
        b->SetVolume(-600);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        timespec a, b;
        // Only AdvanceBytes lies between the two clock reads, so TakeOutput stays out of
        // core_fraction, and only this thread's processor time is counted.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        audio.AdvanceBytes(kSoundSegment);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        // The nanosecond difference may be negative and still sum correctly: from 1.9 s to 2.1 s
        // is 1 - 0.8 = 0.2.
        cpu += double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
        audio.TakeOutput();
        seconds += 0.2;
    }
    state.counters["core_fraction"] = seconds > 0 ? cpu / seconds : 0;
    state.SetLabel("core_fraction: processor seconds per second of sound; goal < 0.005");
    // Buffers go before the device and the device before the library, whose code runs their
    // Release.
    for (auto* b : buffers) b->Release();
    ds->Release();
    FreeLibrary(m);
    for (HANDLE e : events) CloseHandle(e);
}

}  // namespace

BENCHMARK(BM_DecodePcm44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePcm22050Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVorbis44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix4Streams9Slots)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
