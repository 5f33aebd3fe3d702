// MPEG audio decoding speed: seconds of sound decoded per second of processor time,
// reported as "x_realtime" (reference: 1 = real time). The fixtures are encoded once from a
// sweep by the FFmpeg libraries' Layer II encoder.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/Sound/MpegEncode.h"
#include "Sound/MpegDecoder.h"

namespace {

constexpr int kSeconds = 10;

void DecodeWhole(benchmark::State& state, int rate, int channels, int kbps) {
    auto src = mpegtest::Sweep(rate, channels, rate * kSeconds, 100, 10000, 10000);
    auto mp = mpegtest::Encode("mp2", src, rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no Layer II encoder");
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

void BM_LayerII_44k_Stereo(benchmark::State& s) { DecodeWhole(s, 44100, 2, 192); }
void BM_LayerII_22k_Mono(benchmark::State& s) { DecodeWhole(s, 22050, 1, 64); }
BENCHMARK(BM_LayerII_44k_Stereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerII_22k_Mono)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
