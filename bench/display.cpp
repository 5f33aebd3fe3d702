// Draws one full scene per frame on each display path: an 800x600 background, four 400x600
// alpha sprites and a full-screen text layer, then presents it. Reports frames per second of
// the Direct3D path (OpenGL, here Mesa's software renderer) and of the 2D emulation
// (software blits, GDI copy into the DirectDraw surface, blit to the primary surface), their
// ratio, and the 2D frame's cost per layer as a ratio to one 800x600 memcpy.
// Goals: both paths well above 60 frames per second; 2D cost per layer at most 4x memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Draw/Blit.h"
#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Platform/D3D8.h"
#include "Platform/DDraw.h"
#include "Platform/DisplayHooks.h"
#include "Platform/Win32.h"

namespace {

constexpr int W = 800, H = 600;
// Layers of a frame in screen-sized units: background 1, four half-width sprites 2, text 1.
constexpr double kLayers = 4.0;

// One pixel as alpha, red, green, blue from the top byte down. For x = 10, y = 20, k = 1 the alpha
// is 10 + 60 + 50 = 120 and the colours are 31, 100 and 60, which gives 0x781F643C. The alpha
// varies over the sprite, so blending meets opaque, clear and partly transparent pixels.
uint32_t Sprite(int x, int y, int k) {
    const uint32_t a = (x + y * 3 + k * 50) & 0xFF;
    return a << 24 | ((x * 3 + k) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (k * 60 & 0xFF);
}

struct Pictures {
    CDIB32 bg, text, sprite[4];
    Pictures() {
        bg.Create(W, H);
        text.Create(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bg.SetPixel(x, y, 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
                // Text: mostly transparent with opaque strokes.
                text.SetPixel(x, y, ((x / 3 + y / 5) % 7 == 0) ? 0xFFFFFFFFu : 0x00000000u);
            }
        for (int k = 0; k < 4; ++k) {
            // Half the screen wide. The scenes place the sprites at k * 133, that is 0, 133, 266
            // and 399, so the last one ends at 799 and none is clipped.
            sprite[k].Create(400, 600);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < 400; ++x) sprite[k].SetPixel(x, y, Sprite(x, y, k));
        }
    }
};

// Both display paths draw these same pictures, which keeps their times comparable. Each scene
// calls this before its timed loop, so building them is not measured.
Pictures& P() {
    static Pictures p;
    return p;
}

// ---- Direct3D --------------------------------------------------------------------------------

bool ToImage(IDirect3DDevice8* dev, CDIB32& src, CD3DImage* out) {
    int w = 0, h = 0;
    src.GetSize(&w, &h);
    if (!out->Create(dev, w, h, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) return false;
    void* bits = nullptr;
    int pitch = 0;
    if (!out->Lock(nullptr, &bits, &pitch)) return false;
    // Copied row by row, because the pitch of a locked texture may be larger than w * 4 bytes; one
    // single copy would then shift every row after the first.
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(bits) + y * pitch, src.GetRowTable()[y], w * 4);
    return out->Unlock();
}

void BM_Direct3DScene(benchmark::State& st) {
    HWND window = plat::CreateBareDisplayWindow(W, H);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = W;
    pp.BackBufferHeight = H;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    // This swap effect allows just one back buffer, hence the count of 1 above.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Presents without waiting for the vertical retrace; a wait would cap the result at the
    // refresh rate.
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice8* dev = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev))) {
        st.SkipWithError("no Direct3D device");
        return;
    }
    {
        Pictures& p = P();
        // These images belong to the inner block, so their destructors run before the device is
        // released below.
        CD3DImage bg, text, sprite[4];
        bool ok = ToImage(dev, p.bg, &bg) && ToImage(dev, p.text, &text);
        for (int k = 0; k < 4; ++k) ok = ok && ToImage(dev, p.sprite[k], &sprite[k]);
        // After SkipWithError the timed loop runs no iteration, and control goes on to the
        // releases at the end.
        if (!ok) st.SkipWithError("no textures");
        int frame = 0;
        for (auto _ : st) {
            // The text layer changes a little every frame, as a typewriter reveal does.
            RECT dirty{(frame * 24) % 760, 500, (frame * 24) % 760 + 24, 524};
            // The left edge moves 24 pixels a frame and wraps at 760: frame 31 gives 744, frame 32
            // gives 8. It stays below 760, so the right edge stays inside the 800-pixel width. The
            // flag keeps a lock from marking the whole texture as changed.
            text.SetDirtyRect(D3DLOCK_NO_DIRTY_UPDATE, &dirty);
            void* bits = nullptr;
            int pitch = 0;
            if (text.Lock(nullptr, &bits, &pitch)) {
                // The pitch counts bytes, so it is divided by 4 to index pixels: with 3200 bytes a
                // row, frame 0 touches index 500 * 800 + 0 = 400000. The XOR inverts the colour of
                // this one pixel and keeps its alpha.
                static_cast<uint32_t*>(bits)[dirty.top * (pitch / 4) + dirty.left] ^= 0x00FFFFFFu;
                text.Unlock();
            }
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            dev->BeginScene();
            // The opaque background comes first, then the sprites, then the text, since each alpha
            // draw blends with what is already there.
            DrawImage(dev, &bg, 0, 0, nullptr);
            for (int k = 0; k < 4; ++k) DrawImageAlpha(dev, &sprite[k], k * 133, 0, nullptr);
            DrawImageAlpha(dev, &text, 0, 0, nullptr);
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            ++frame;
        }
        // Wait for the renderer so that the last frames are counted too.
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        plat::ReadPresentedFrame(window, &f, &w, &h);
        // kIsRate divides the count by the elapsed time, which is wall-clock time because of
        // UseRealTime: 30 frames in 0.5 s show as 60.
        st.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    }
    dev->Release();
    d3d->Release();
    plat::DestroyBareDisplayWindow(window);
}

// ---- 2D emulation ----------------------------------------------------------------------------

void BM_DirectDrawScene(benchmark::State& st) {
    HWND window = plat::CreateBareDisplayWindow(W, H);
    IDirectDraw7* dd = nullptr;
    IDirectDrawSurface7 *primary = nullptr, *offscreen = nullptr;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    // The primary surface takes its size from the display mode, so only the caps field is marked
    // as valid.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (DirectDrawCreateEx(nullptr, (LPVOID*)&dd, IID_IDirectDraw7, nullptr) != DD_OK ||
        dd->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK || dd->CreateSurface(&d, &primary, nullptr) != DD_OK) {
        st.SkipWithError("no DirectDraw");
        return;
    }
    // The same description is used again for the off-screen surface, which has no size of its own
    // and needs width and height marked as valid.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = W;
    d.dwHeight = H;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    dd->CreateSurface(&d, &offscreen, nullptr);
    Pictures& p = P();
    CDIB32 back;
    back.Create(W, H);
    int frame = 0;
    RECT all{0, 0, W, H};
    for (auto _ : st) {
        Blt(&back, &p.bg, 0, 0, nullptr);
        for (int k = 0; k < 4; ++k) BltAlpha(&back, &p.sprite[k], k * 133, 0, nullptr);
        BltAlpha(&back, &p.text, 0, 0, nullptr);
        HDC dc = nullptr;
        // The device context must be given back before the blit below, as DirectDraw keeps the
        // surface locked while one is out.
        if (offscreen->GetDC(&dc) == DD_OK) {
            BitBlt(dc, 0, 0, W, H, back.GetDC(), 0, 0, SRCCOPY);
            offscreen->ReleaseDC(dc);
        }
        // DDBLT_WAIT makes the call wait while the blitter is busy instead of returning an error,
        // which would drop the frame. The null source rectangle means the whole surface.
        primary->Blt(&all, offscreen, nullptr, DDBLT_WAIT, nullptr);
        ++frame;
    }
    st.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    offscreen->Release();
    primary->Release();
    dd->Release();
    plat::DestroyBareDisplayWindow(window);
}

void BM_Memcpy(benchmark::State& st) {
    std::vector<uint32_t> a(W * H, 1), b(W * H, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Memcpy);
// UseRealTime measures wall-clock time, so work done outside this thread counts as well. It also
// adds "/real_time" to the benchmark's name, which main relies on for its lookups.
BENCHMARK(BM_Direct3DScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectDrawScene)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Seconds per iteration are worked out from the raw totals, because the scenes report in
        // milliseconds and BM_Memcpy in the default unit; the adjusted times could not be divided
        // by each other.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    // Has to run before the first display window is created. A driver chosen in the environment is
    // kept; otherwise "offscreen" lets the benchmark run without a screen.
    setenv("SDL_VIDEODRIVER", getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // BM_Memcpy is registered without UseRealTime, so its plain name is the one found; the lookup
    // with the suffix yields 0 and falls through.
    const double mem = rep.seconds["BM_Memcpy/real_time"] > 0 ? rep.seconds["BM_Memcpy/real_time"] : rep.seconds["BM_Memcpy"];
    const double d3d = rep.seconds["BM_Direct3DScene/real_time"], dd = rep.seconds["BM_DirectDrawScene/real_time"];
    // The summary needs all three times; if a filter or an error left one out, its value is 0 and
    // the division below would be meaningless.
    if (d3d <= 0 || dd <= 0 || mem <= 0) return 0;
    std::printf("\nframes per second (goal: well above 60): Direct3D %.0f, 2D emulation %.0f\n", 1.0 / d3d, 1.0 / dd);
    std::printf("Direct3D frame time / 2D frame time: %.2f\n", d3d / dd);
    // A 2D frame of 2 ms over 4 layers is 0.5 ms a layer; against a memcpy of 0.2 ms that prints
    // 2.50x.
    std::printf("2D frame per layer / 800x600 memcpy: %.2fx (goal <= 4)\n", dd / kLayers / mem);
    return 0;
}
