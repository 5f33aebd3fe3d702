// Composes full 800x600 surfaces with the main blits and reports each as a ratio to a plain
// memcpy of one 800x600 surface measured in the same run.
// Goals: Blt at most 1.3x, BltAlpha and BltBlend at most 3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Draw/Blit.h"
#include "Draw/BlitKernels.h"
#include "Draw/DIB32.h"

namespace {

constexpr int W = 800, H = 600;

struct Surfaces {
    CDIB32 src, dst;
    Surfaces() {
        src.Create(W, H);
        dst.Create(W, H);
        // The fixed seed gives the same pixels in every run, so that results can be compared.
        // Random values fill all four bytes of a pixel, so the blits meet mixed alpha values
        // instead of one uniform case.
        std::mt19937 rng(7);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                src.SetPixel(x, y, rng());
                dst.SetPixel(x, y, rng());
            }
    }
};

// Built at the first call and then shared by the blit benchmarks. The destination is not reset
// between them, so each one starts on what the previous one left there.
Surfaces& S() {
    static Surfaces s;
    return s;
}

void BM_Memcpy(benchmark::State& st) {
    std::vector<uint32_t> a(W * H, 1), b(W * H, 2);
    for (auto _ : st) {
        // 480,000 pixels of 4 bytes, 1,920,000 bytes a pass. ClobberMemory then makes the compiler
        // treat the copy as used; without it the copy could be optimised away.
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
}

template <class F>
void Run(benchmark::State& st, F f) {
    // Fetched before the timed loop, so that filling the surfaces at the first call is not
    // measured.
    Surfaces& s = S();
    for (auto _ : st) {
        f(&s.dst, &s.src);
        benchmark::ClobberMemory();
    }
}

void BM_Blt(benchmark::State& st) { Run(st, [](CDIB32* d, CDIB32* s) { Blt(d, s, 0, 0, nullptr); }); }
void BM_BltAlpha(benchmark::State& st) {
    Run(st, [](CDIB32* d, CDIB32* s) { BltAlpha(d, s, 0, 0, nullptr); });
}
void BM_BltBlend(benchmark::State& st) {
    // The two constants add up to 0xFF in each channel: 0x7F + 0x80.
    Run(st, [](CDIB32* d, CDIB32* s) { BltBlend(d, s, 0, 0, nullptr, 0x7F7F7F, 0x808080); });
}
void BM_BltAlphaOver(benchmark::State& st) {
    Run(st, [](CDIB32* d, CDIB32* s) { BltAlphaOver(d, s, 0, 0, nullptr); });
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Blt);
BENCHMARK(BM_BltAlpha);
BENCHMARK(BM_BltBlend);
BENCHMARK(BM_BltAlphaOver);

// Keeps the console output and remembers each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Run is the reporter's own nested type here, not the template above. Aggregates such as
        // mean and median are left out; when a name comes again, the later time replaces the
        // earlier one.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

const char* PathName() {
    switch (blit::ActivePath()) {
    case blit::Path::Avx2: return "avx2";
    case blit::Path::Sse2: return "sse2";
    default: return "scalar";
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // The index operator yields 0 for a missing name, so a filter that leaves out BM_Memcpy ends
    // the program here without a table. The times share one unit, which cancels out in the ratios.
    const double ref = rep.times["BM_Memcpy"];
    if (ref <= 0) return 0;
    std::printf("\nblit path: %s; ratio to an 800x600 memcpy (goal):\n", PathName());
    const struct { const char* name; const char* goal; } rows[] = {
        {"BM_Blt", "<= 1.3"}, {"BM_BltAlpha", "<= 3"}, {"BM_BltBlend", "<= 3"},
        {"BM_BltAlphaOver", "-"}};
    for (const auto& r : rows) {
        // Looked up with find, so that a benchmark left out by a filter gets no row instead of a
        // false 0.00x. The printed name skips the three characters "BM_".
        auto it = rep.times.find(r.name);
        if (it != rep.times.end())
            std::printf("  %-16s %6.2fx  (%s)\n", r.name + 3, it->second / ref, r.goal);
    }
    return 0;
}
