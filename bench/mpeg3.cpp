// Layer III decoding speed: seconds of sound decoded per second of processor time, reported
// as "x_realtime" (1 = real time). Fixtures are encoded once by the FFmpeg libraries' Layer
// III encoder from a sweep with tone bursts (long and short blocks).
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/Mpeg3/Layer3Reference.h"
#include "Sound/MpegDecoder.h"

namespace {

constexpr int kSeconds = 10;

std::vector<uint8_t> Fixture(int rate, int channels, int kbps) {
    return mpegtest::Encode("libmp3lame", l3test::Signal(rate, channels, rate * kSeconds), rate, channels, kbps);
}

// The core alone, frame by frame.
void Core(benchmark::State& state, int rate, int channels, int kbps) {
    auto mp = Fixture(rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no Layer III encoder");
        return;
    }
    mpegInit();
    double seconds = 0;
    for (auto _ : state) {
        auto pcm = l3test::CoreDecode(mp);
        benchmark::DoNotOptimize(pcm.data());
        seconds += kSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Through the decoder object, as a one-shot slot loads a sound (with the ACM stage for the
// lower rates).
void Object(benchmark::State& state, int rate, int channels, int kbps) {
    auto mp = Fixture(rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no Layer III encoder");
        return;
    }
    std::vector<uint8_t> out(size_t(kSoundOutBytesPerSec) * (kSeconds + 1));
    double seconds = 0;
    for (auto _ : state) {
        MpegDecoder m;
        InitMpegDecoder(&m);
        if (m.outer.Open(&m.outer, mp.data(), int(mp.size())) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        int c = 0, p = 0;
        m.outer.Read(&m.outer, out.data(), int(out.size()), &c, &p);
        benchmark::DoNotOptimize(out.data());
        m.outer.Close(&m.outer);
        seconds += kSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_LayerIII_Core_44k_Stereo_128(benchmark::State& s) { Core(s, 44100, 2, 128); }
void BM_LayerIII_Core_44k_Stereo_320(benchmark::State& s) { Core(s, 44100, 2, 320); }
void BM_LayerIII_Core_22k_Mono_32(benchmark::State& s) { Core(s, 22050, 1, 32); }
void BM_LayerIII_Object_44k_Stereo_128(benchmark::State& s) { Object(s, 44100, 2, 128); }
void BM_LayerIII_Object_22k_Mono_32(benchmark::State& s) { Object(s, 22050, 1, 32); }
BENCHMARK(BM_LayerIII_Core_44k_Stereo_128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_44k_Stereo_320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_22k_Mono_32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Object_44k_Stereo_128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Object_22k_Mono_32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
