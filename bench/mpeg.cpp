// MPEG audio decoding speed: seconds of sound decoded per second of processor time,
// reported as "x_realtime" (reference: 1 = real time). The fixtures are encoded once by the
// FFmpeg libraries' encoders: Layer II from a sweep, Layer III from a sweep with tone bursts
// (long and short blocks).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/Mpeg3/Layer3Reference.h"
#include "Sound/MpegDecoder.h"

namespace {

constexpr int kSeconds = 10;

std::vector<uint8_t> Fixture(const char* encoder, int rate, int channels, int kbps) {
    if (std::string(encoder) == "mp2")
        return mpegtest::Encode(encoder, mpegtest::Sweep(rate, channels, rate * kSeconds, 100, 10000, 10000), rate,
                                channels, kbps);
    return mpegtest::Encode(encoder, l3test::Signal(rate, channels, rate * kSeconds), rate, channels, kbps);
}

// Through the decoder object, as a one-shot slot loads a sound (with the ACM stage for the
// formats that need one).
void DecodeWhole(benchmark::State& state, const char* encoder, int rate, int channels, int kbps) {
    auto mp = Fixture(encoder, rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no encoder");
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

// The core alone, frame by frame, at its own output format.
void CoreOnly(benchmark::State& state, const char* encoder, int rate, int channels, int kbps) {
    auto mp = Fixture(encoder, rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no encoder");
        return;
    }
    mpegInit();
    double seconds = 0;
    for (auto _ : state) {
        auto pcm = mpegtest::CoreDecode(mp);
        benchmark::DoNotOptimize(pcm.data());
        seconds += kSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_LayerII_44k_Stereo(benchmark::State& s) { DecodeWhole(s, "mp2", 44100, 2, 192); }
void BM_LayerII_22k_Mono(benchmark::State& s) { DecodeWhole(s, "mp2", 22050, 1, 64); }
void BM_LayerIII_44k_Stereo_128(benchmark::State& s) { DecodeWhole(s, "libmp3lame", 44100, 2, 128); }
void BM_LayerIII_22k_Mono_32(benchmark::State& s) { DecodeWhole(s, "libmp3lame", 22050, 1, 32); }
void BM_LayerIII_Core_44k_Stereo_320(benchmark::State& s) { CoreOnly(s, "libmp3lame", 44100, 2, 320); }
void BM_LayerIII_Core_22k_Mono_32(benchmark::State& s) { CoreOnly(s, "libmp3lame", 22050, 1, 32); }
BENCHMARK(BM_LayerII_44k_Stereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerII_22k_Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_44k_Stereo_128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_22k_Mono_32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_44k_Stereo_320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_22k_Mono_32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
