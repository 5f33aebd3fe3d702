// MPEG audio decoding speed: seconds of sound decoded per second of processor time,
// reported as "x_realtime" (reference: 1 = real time). The fixtures are encoded once by the
// FFmpeg libraries' encoders: Layer II from a sweep, Layer III from a sweep with tone bursts
// (long and short blocks).
//
// The "VsReference" benchmarks decode the same stream with the core and with a mature
// decoder library (libmpg123, default decoder, 16-bit output at the stream's own rate and
// channels), one after the other in every iteration, and report "ratio": the core's processor
// time over the library's. Both run under the same load, so the ratio is the figure to
// compare between runs; run with --benchmark_repetitions and read the median.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <time.h>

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

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The core frame by frame into one output area; `in` holds the stream and the readable bytes
// behind its last frame. PCM bytes written.
size_t CoreInto(const std::vector<uint8_t>& in, size_t streamBytes, std::vector<uint8_t>& out) {
    MpegHeader h{};
    int at = 0;
    MpegFrameFormat f{};
    if (!mpegFindHeader(in.data(), int(streamBytes), &h, &at) || !mpegCalcFormat(&h, &f) || !mpegDecodeInit(&h))
        return 0;
    size_t pos = size_t(at), done = 0;
    while (pos + 4 <= streamBytes && done + size_t(f.outputBytes) <= out.size()) {
        const MpegFrameResult r = mpegDecodeFrame(in.data() + pos, out.data() + done);
        if (r.inputBytes == 0) break;
        pos += r.inputBytes;
        done += r.outputBytes;
    }
    return done;
}

// The reference library on the whole stream, fed at once. PCM bytes written.
size_t ReferenceInto(mpg123_handle* mh, const std::vector<uint8_t>& mp, std::vector<uint8_t>& out) {
    if (mpg123_open_feed(mh) != MPG123_OK) return 0;
    size_t total = 0, done = 0;
    int r = mpg123_decode(mh, mp.data(), mp.size(), out.data(), out.size(), &done);
    total += done;
    while (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
        if (total == out.size()) break;
        r = mpg123_decode(mh, nullptr, 0, out.data() + total, out.size() - total, &done);
        total += done;
    }
    mpg123_close(mh);
    return total;
}

void VsReference(benchmark::State& state, const char* encoder, int rate, int channels, int kbps) {
    auto mp = Fixture(encoder, rate, channels, kbps);
    if (mp.empty()) {
        state.SkipWithError("no encoder");
        return;
    }
    mpegInit();
    std::vector<uint8_t> in(mp);
    in.resize(in.size() + 4096, 0);
    std::vector<uint8_t> out(size_t(rate) * size_t(channels) * 2 * (kSeconds + 1));
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        state.SkipWithError("no reference decoder");
        return;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16);
    double core = 0, ref = 0, seconds = 0;
    size_t coreBytes = 0, refBytes = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        coreBytes = CoreInto(in, mp.size(), out);
        benchmark::DoNotOptimize(out.data());
        const double t1 = ThreadSeconds();
        refBytes = ReferenceInto(mh, mp, out);
        benchmark::DoNotOptimize(out.data());
        const double t2 = ThreadSeconds();
        core += t1 - t0;
        ref += t2 - t1;
        seconds += kSeconds;
    }
    const char* name = mpg123_current_decoder(mh);
    state.SetLabel(std::string("reference decoder ") + (name ? name : "?"));
    mpg123_delete(mh);
    if (coreBytes == 0 || refBytes == 0) {
        state.SkipWithError("a decoder produced nothing");
        return;
    }
    state.counters["ratio"] = core / ref;
    state.counters["core_x_realtime"] = seconds / core;
    state.counters["ref_x_realtime"] = seconds / ref;
}

void BM_LayerII_44k_Stereo(benchmark::State& s) { DecodeWhole(s, "mp2", 44100, 2, 192); }
void BM_LayerII_22k_Mono(benchmark::State& s) { DecodeWhole(s, "mp2", 22050, 1, 64); }
void BM_LayerIII_44k_Stereo_128(benchmark::State& s) { DecodeWhole(s, "libmp3lame", 44100, 2, 128); }
void BM_LayerIII_22k_Mono_32(benchmark::State& s) { DecodeWhole(s, "libmp3lame", 22050, 1, 32); }
void BM_LayerIII_Core_44k_Stereo_320(benchmark::State& s) { CoreOnly(s, "libmp3lame", 44100, 2, 320); }
void BM_LayerIII_Core_22k_Mono_32(benchmark::State& s) { CoreOnly(s, "libmp3lame", 22050, 1, 32); }
void BM_VsReference_LayerII_44k_Stereo_192(benchmark::State& s) { VsReference(s, "mp2", 44100, 2, 192); }
void BM_VsReference_LayerIII_44k_Stereo_128(benchmark::State& s) { VsReference(s, "libmp3lame", 44100, 2, 128); }
void BM_VsReference_LayerIII_44k_Stereo_320(benchmark::State& s) { VsReference(s, "libmp3lame", 44100, 2, 320); }
BENCHMARK(BM_VsReference_LayerII_44k_Stereo_192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsReference_LayerIII_44k_Stereo_128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsReference_LayerIII_44k_Stereo_320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerII_44k_Stereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerII_22k_Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_44k_Stereo_128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_22k_Mono_32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_44k_Stereo_320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIII_Core_22k_Mono_32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
