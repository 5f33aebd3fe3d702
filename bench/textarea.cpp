// Reveals and redraws a full message of 4 lines of 80 characters in the bitmap font's
// 29x29 cells on the 2D path (a software surface and its dirty-rectangle lists), and reports
// the time of one frame's text work as a fraction of the 16.7 ms frame budget.
// Goal: under 5% of the frame for each.
//   reveal:   one character a frame (a step), the layout of the message included once
//   show all: the whole page in one frame (a click during the reveal)
//   redraw:   the whole page drawn again without recording (after the text layer was cleared)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Draw/DIB32.h"
#include "Draw/DirtyRect.h"
#include "Src/bitmapfont.h"
#include "Src/textarea.h"

namespace {

constexpr double kFrameBudgetNs = 1e9 / 60.0;
constexpr int kGlyph = BITMAPFONT_GLYPH_SIZE;
constexpr int kColumns = 81;  // 80 characters a line and the hanging column
constexpr int kRows = 4;
constexpr int kPitch = 24;
constexpr int kChars = 80 * kRows;

// The layer side of the 2D path: the work surface, its redraw and coverage lists and the
// compositor's screen list, emptied each frame as the compositor does.
struct Layer2D : CTextLayerLink {
    CDIB32 surface;
    CDirtyRectList redraw, coverage, screen;
    CGraphic* GetTextSurface() override { return &surface; }
    void TextRectDrawn(const RECT* rc) override {
        screen.Add(rc);
        redraw.Add(rc);
        coverage.Add(rc);
    }
    void TextRectCleared(const RECT* rc) override {
        redraw.Remove(rc);
        coverage.Add(rc);
        screen.Add(rc);
    }
    void EndFrame() {
        redraw.Clear();
        screen.Clear();
    }
};

// Sheets whose cells look like glyphs to the compositing: a body, an edge around it and
// transparent corners, with the values spread over their ranges.
uint8_t GlyphLike(int x, int y, int cell) {
    const int dx = x - kGlyph / 2, dy = y - kGlyph / 2;
    const int d = dx * dx + dy * dy;
    if (d < 80) return static_cast<uint8_t>(128 + (cell + x * 7 + y * 3) % 128);
    if (d < 140) return static_cast<uint8_t>(1 + (cell + x + y) % 127);
    return 0;
}

struct Setup {
    CBitmapFont font;
    Layer2D layer;
    std::string message;
    Setup() {
        char tmpl[] = "/tmp/sp_bench_font_XXXXXX";
        const std::filesystem::path root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "Data");
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(root);
        const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
        for (int s = 0; s < 3; ++s) {
            const int count = CBitmapFont::GetSheetGlyphCount(s);
            const int w = 16 * kGlyph, h = (count + 15) / 16 * kGlyph;
            std::vector<uint8_t> px(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    px[static_cast<size_t>(y) * w + x] = GlyphLike(x % kGlyph, y % kGlyph, (y / kGlyph) * 16 + x / kGlyph);
            WriteGlyphSheetPng((std::string("./Data/") + names[s]).c_str(), w, h, px.data());
        }
        font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, kGlyph, kGlyph);
        std::filesystem::current_path(old);
        std::filesystem::remove_all(root);
        layer.surface.Create(kColumns * kPitch + kGlyph, kRows * kPitch + kGlyph);

        // Kanji, kana, full-width letters and punctuation, so that every sheet is used.
        const char* pieces[] = {"春の風が吹く。", "窓の外を見た。", "「おはよう」と、", "彼女は言った。",
                                "ＡＢＣの店で", "珈琲を飲む。"};
        for (int line = 0; line < kRows; ++line) {
            std::string text;
            for (int i = 0; CTextArea::CountVisibleChars(text) < 80; ++i) text += pieces[(line + i) % 6];
            while (CTextArea::CountVisibleChars(text) > 80) text.resize(text.size() - 2);
            message += text;
            if (line + 1 < kRows) message += "\r\n";
        }
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void Attach(CTextArea& area, Setup& s) {
    area.AttachLink(&s.font, &s.layer);
    area.SetArea(0, 0, (kColumns - 1) * kPitch + kGlyph, (kRows - 1) * kPitch + kGlyph, kPitch, kPitch);
}

void BM_RevealFrame(benchmark::State& st) {
    Setup& s = S();
    for (auto _ : st) {
        CTextArea area;
        Attach(area, s);
        area.ClearArea();
        area.SetText(s.message.c_str());
        while (area.Step() == TEXT_STEP_DRAWN) s.layer.EndFrame();
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * kChars);
}

void BM_ShowAllFrame(benchmark::State& st) {
    Setup& s = S();
    for (auto _ : st) {
        CTextArea area;
        Attach(area, s);
        area.ClearArea();  // a new page starts on a cleared area
        area.SetText(s.message.c_str());
        area.ShowAll();
        s.layer.EndFrame();
        benchmark::ClobberMemory();
    }
}

void BM_RedrawFrame(benchmark::State& st) {
    Setup& s = S();
    CTextArea area;
    Attach(area, s);
    area.SetText(s.message.c_str());
    area.ShowAll();
    area.SetRecordDrawnText(0);
    for (auto _ : st) {
        // As after a system screen: the text layer is cleared, then the texts drawn again.
        area.ClearArea();
        area.ResetPen();
        area.ShowAll();
        s.layer.EndFrame();
        benchmark::ClobberMemory();
    }
}

void BM_Layout(benchmark::State& st) {
    Setup& s = S();
    for (auto _ : st) {
        CTextArea area;
        Attach(area, s);
        area.SetText(s.message.c_str());
        benchmark::DoNotOptimize(area.GetLines().size());
    }
}

BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowAllFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawFrame)->Unit(benchmark::kMicrosecond);

class FrameReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            // Real time per iteration in nanoseconds, whatever unit is shown.
            times[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FrameReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\ntext area, 4 lines of 80 characters, 29x29 glyphs, 2D path; share of a 16.7 ms frame (goal < 5%%):\n");
    const struct {
        const char* name;
        const char* what;
        double perFrame;  // iterations per frame's work
    } rows[] = {
        {"BM_RevealFrame", "reveal, one character a frame", kChars},
        {"BM_ShowAllFrame", "show all in one frame", 1},
        {"BM_RedrawFrame", "redraw the whole page", 1},
    };
    for (const auto& r : rows) {
        auto it = rep.times.find(r.name);
        if (it == rep.times.end()) continue;
        const double frameNs = it->second / r.perFrame;
        std::printf("  %-32s %8.1f us  %6.2f%%\n", r.what, frameNs / 1000.0, 100.0 * frameNs / kFrameBudgetNs);
    }
    return 0;
}
