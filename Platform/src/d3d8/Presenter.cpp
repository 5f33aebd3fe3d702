/*
 * Keeps the last presented picture of a window in a GL texture and puts it on the screen. Each
 * window has one reference-counted presenter with its own GL context, found through a process-wide
 * list. The usual path is Acquire, SetLogicalSize to create the front texture, UploadFront to fill
 * it and Show to blit it into the window, scaled if need be, with the window area's overlay on
 * top. The front texture holds its rows top-down while the window's framebuffer runs bottom-up, so
 * Show flips on the way. Bare windows take the same path but have no overlay, placement or client
 * pixels.
 */
#include "d3d8/Presenter.h"

#include <algorithm>
#include <cstring>

#include "user/WindowInternal.h"

namespace plat {
namespace {

// A window for tests: an SDL window and nothing else.
struct BareWindow {
    SDL_Window* sdl;
    // The size asked for at creation; ResolveNativeWindow asks SDL for the drawable size instead.
    int width;
    int height;
};

std::vector<BareWindow*>& BareWindows() {
    static std::vector<BareWindow*> list;
    return list;
}

// Holds each live presenter once: Acquire adds it after a successful Init and the last Release
// removes it.
std::vector<WindowPresenter*>& Presenters() {
    static std::vector<WindowPresenter*> list;
    return list;
}

// A bare window's handle is the address of its BareWindow. The search only compares addresses and
// never reads through the handle, so other kinds of handle can be passed in.
BareWindow* FindBare(HWND window) {
    for (BareWindow* b : BareWindows())
        if (reinterpret_cast<HWND>(b) == window) return b;
    return nullptr;
}

// Read at the end of every Show, for all windows; while on, each frame costs an extra read back
// from GL.
bool g_captureComposed = false;

// Overlay pixels that the window area left untouched keep this value and are not drawn.
constexpr uint32_t kOverlayHole = 0x01020304u;

}  // namespace

// Gives the SDL window and the client area within its drawable: the whole drawable for a bare
// window, the layout's rectangle otherwise. A client area of 640x480 at (0, 20) gives the edges 0,
// 20, 640, 500. On false, out is left alone.
bool ResolveNativeWindow(HWND window, NativeWindowInfo* out) {
    if (!window || !out) return false;
    if (BareWindow* b = FindBare(window)) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(b->sdl, &w, &h);
        *out = NativeWindowInfo{b->sdl, RECT{0, 0, w, h}, true};
        return true;
    }
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return false;
    WindowLayout l = GetWindowLayout(window);
    *out = NativeWindowInfo{sdl, RECT{l.clientX, l.clientY, l.clientX + l.clientWidth, l.clientY + l.clientHeight},
                            false};
    return true;
}

HWND CreateBareDisplayWindow(int width, int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Window* sdl = SDL_CreateWindow("display", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) return nullptr;
    auto* b = new BareWindow{sdl, width, height};
    BareWindows().push_back(b);
    return reinterpret_cast<HWND>(b);
}

// An unknown handle is ignored. A presenter on this window still uses the SDL window in its
// destructor, so its last Release has to come before this call.
void DestroyBareDisplayWindow(HWND window) {
    BareWindow* b = FindBare(window);
    if (!b) return;
    auto& list = BareWindows();
    list.erase(std::find(list.begin(), list.end(), b));
    SDL_DestroyWindow(b->sdl);
    delete b;
}

// Takes no reference; the pointer is good only while someone else holds one.
WindowPresenter* WindowPresenter::Find(HWND window) {
    for (WindowPresenter* p : Presenters())
        if (p->hwnd_ == window) return p;
    return nullptr;
}

// A second call for the same window returns the same presenter and adds a reference, so two calls
// need two Releases.
WindowPresenter* WindowPresenter::Acquire(HWND window) {
    if (WindowPresenter* p = Find(window)) {
        ++p->refs_;
        return p;
    }
    NativeWindowInfo info{};
    if (!ResolveNativeWindow(window, &info)) return nullptr;
    auto* p = new WindowPresenter;
    p->bare_ = info.bare;
    if (!p->Init(window, info.sdl)) {
        delete p;
        return nullptr;
    }
    p->refs_ = 1;
    // Listed and hooked up only after Init has succeeded, so a failed Acquire leaves no trace in
    // the list or in the window area.
    Presenters().push_back(p);
    if (!p->bare_) SetPresenter(window, &WindowPresenter::OnWindowPresent, p);
    return p;
}

void WindowPresenter::OnWindowPresent(HWND, void* ctx) {
    auto* p = static_cast<WindowPresenter*>(ctx);
    // SetClientPlacement makes the window area present again while UpdatePlacement is still
    // running; that nested call is dropped here.
    if (!p->inShow_) p->Show();
}

void WindowPresenter::Release() {
    if (--refs_ > 0) return;
    auto& list = Presenters();
    list.erase(std::find(list.begin(), list.end(), this));
    if (!bare_) {
        // The callback goes first, so that clearing the placement, which shows the window again,
        // cannot call into this dying object.
        SetPresenter(hwnd_, nullptr, nullptr);
        if (fullScreen_) SetClientPlacement(hwnd_, nullptr);
    }
    delete this;
}

bool WindowPresenter::Init(HWND window, SDL_Window* sdl) {
    hwnd_ = window;
    sdl_ = sdl;
    // A compatibility context: the device keeps Direct3D's fixed pipeline in shaders but
    // relies on client-memory vertex arrays as Direct3D's DrawPrimitiveUP hands them over.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // SDL reads these attributes when it creates the context, so they must be set before. GL 2.1
    // is the version that goes with the #version 120 shaders of the overlay.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(sdl);
    if (!context_) return false;
    // Load looks the entry points up in the current context, and the gl:: calls below go through
    // the pointers it fills, so this order is fixed.
    if (!MakeCurrent() || !gl::Load()) return false;
    gl::GenTextures(1, &frontTex_);
    gl::GenFramebuffers(1, &frontFbo_);
    gl::GenTextures(1, &overlayTex_);
    return true;
}

WindowPresenter::~WindowPresenter() {
    if (context_) {
        // GL names belong to their context, so they can be deleted only while it is current.
        if (MakeCurrent()) {
            gl::DeleteFramebuffers(1, &frontFbo_);
            gl::DeleteTextures(1, &frontTex_);
            gl::DeleteTextures(1, &overlayTex_);
            if (overlayProgram_) gl::DeleteProgram(overlayProgram_);
        }
        SDL_GL_MakeCurrent(sdl_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
}

bool WindowPresenter::MakeCurrent() {
    // With several windows the current context may be another presenter's, so the methods that
    // issue GL calls check here first; the comparison saves a costly switch when nothing changed.
    if (SDL_GL_GetCurrentContext() == context_) return true;
    return SDL_GL_MakeCurrent(sdl_, context_) == 0;
}

bool WindowPresenter::SetLogicalSize(int width, int height) {
    if (width <= 0 || height <= 0 || !MakeCurrent()) return false;
    // The same size again keeps the picture; a new size replaces the texture, clears it to black
    // and makes ReadFront fail until the next UploadFront.
    if (width == width_ && height == height_) return true;
    gl::BindTexture(GL_TEXTURE_2D, frontTex_);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // BGRA with alpha, so that uploads from 32-bit surfaces are plain copies; the alpha of
    // the picture is never shown and reads back as opaque. The base format GL_RGBA lets the
    // driver store the pixels in the BGRA order of the surfaces and of the window (a sized
    // GL_RGBA8 costs a software renderer a swizzle per pixel on every upload and blit).
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl::BindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTex_, 0);
    // A clear obeys the scissor box and the colour mask, so settings left from earlier drawing
    // would leave parts of the new texture uncleared.
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    width_ = width;
    height_ = height;
    shown_ = false;
    // A new picture shape moves the scaled rectangle, which the window area has to learn.
    if (fullScreen_) UpdatePlacement();
    return gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void WindowPresenter::SetFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    fullScreen_ = fullScreen;
    SDL_SetWindowFullscreen(sdl_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Forgets the last reported rectangle, so that the next UpdatePlacement reports even an
    // unchanged one.
    placed_ = RECT{};
    if (bare_) return;
    if (fullScreen)
        UpdatePlacement();
    else
        SetClientPlacement(hwnd_, nullptr);
}

// Tells the window area where the scaled picture lies, so that the mouse maps back to it
// and the menu row is drawn over its top.
void WindowPresenter::UpdatePlacement() {
    if (bare_ || !fullScreen_ || width_ <= 0) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
    int x, y, w, h;
    PictureRect(dw, dh, &x, &y, &w, &h);
    RECT r{x, y, x + w, y + h};
    // Show comes through here every frame; the window area is told only when the rectangle has
    // moved.
    if (std::memcmp(&r, &placed_, sizeof r) == 0) return;
    placed_ = r;
    ClientPlacement p{x, y, w, h, true};
    inShow_ = true;  // the window area shows the window again: that is our next Show
    SetClientPlacement(hwnd_, &p);
    inShow_ = false;
}

void WindowPresenter::SetSwapInterval(int interval) {
    // The interval belongs to the current context, hence MakeCurrent first.
    if (MakeCurrent()) SDL_GL_SetSwapInterval(interval);
}

void WindowPresenter::UploadFront(int x, int y, int width, int height, const uint32_t* pixels,
                                  int pitchBytes) {
    if (!MakeCurrent() || width <= 0 || height <= 0) return;
    gl::BindTexture(GL_TEXTURE_2D, frontTex_);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels: a pitch of 2560 bytes gives 640. It goes back to 0 after
    // the upload because the overlay's upload relies on tightly packed rows.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / 4);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    shown_ = true;
}

void WindowPresenter::PictureRect(int dw, int dh, int* x, int* y, int* w, int* h) {
    RECT area{0, 0, dw, dh};
    if (!fullScreen_) {
        NativeWindowInfo info{};
        if (ResolveNativeWindow(hwnd_, &info)) area = info.client;
    }
    int aw = std::max<int>(0, area.right - area.left), ah = std::max<int>(0, area.bottom - area.top);
    // An exact fit is copied 1:1 without any rounding.
    if (aw == width_ && ah == height_) {
        *x = area.left, *y = area.top, *w = width_, *h = height_;
        return;
    }
    // Scale to fit, keeping the picture's shape; the rest stays black.
    int64_t sw = aw, sh = static_cast<int64_t>(aw) * height_ / std::max(1, width_);
    // The full width is tried first, then the full height if that is too tall. For 640x480 on
    // 1920x1080, sh is 1440, which exceeds 1080, so sh becomes 1080 and sw 1440, and the picture
    // is centred at x = 240, y = 0.
    if (sh > ah) {
        sh = ah;
        sw = static_cast<int64_t>(ah) * width_ / std::max(1, height_);
    }
    *w = static_cast<int>(sw);
    *h = static_cast<int>(sh);
    *x = area.left + (aw - *w) / 2;
    *y = area.top + (ah - *h) / 2;
}

void WindowPresenter::DrawOverlay(int dw, int dh) {
    const uint32_t gen = OverlayGeneration(hwnd_);
    // The overlay is painted and uploaded again only when its generation or the drawable size
    // changes; other frames reuse the texture.
    if (!overlayValid_ || gen != overlayGeneration_ || dw != overlayW_ || dh != overlayH_) {
        overlayPixels_.assign(static_cast<size_t>(dw) * dh, kOverlayHole);
        overlayHas_ = plat::DrawOverlay(hwnd_, overlayPixels_.data(), dw * 4, dw, dh);
        // Only the rows that hold something are drawn each frame (usually the menu row).
        overlayTop_ = dh;
        overlayBottom_ = 0;
        // overlayBottom_ is one past the last used row: a menu in rows 0 to 19 gives top 0 and
        // bottom 20.
        for (int y = 0; overlayHas_ && y < dh; ++y) {
            const uint32_t* row = overlayPixels_.data() + static_cast<size_t>(y) * dw;
            if (std::any_of(row, row + dw, [](uint32_t p) { return p != kOverlayHole; })) {
                overlayTop_ = std::min(overlayTop_, y);
                overlayBottom_ = y + 1;
            }
        }
        // Covers a painter that reported success but left only holes: top is then dh and bottom 0.
        if (overlayBottom_ <= overlayTop_) overlayHas_ = false;
        if (overlayHas_) {
            gl::BindTexture(GL_TEXTURE_2D, overlayTex_);
            gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, dw, dh, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                           overlayPixels_.data());
        }
        overlayGeneration_ = gen;
        overlayW_ = dw;
        overlayH_ = dh;
        overlayValid_ = true;
    }
    if (!overlayHas_) return;
    if (!overlayProgram_) {
        // Texture row 0 is the top of the overlay, so the vertical axis is flipped: aPos.y = 1
        // maps to 0 and -1 maps to 1.
        const char* vs =
            "#version 120\nattribute vec2 aPos;\nvarying vec2 vUv;\n"
            "void main() { vUv = vec2(aPos.x + 1.0, 1.0 - aPos.y) * 0.5; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
        // The discard test is kOverlayHole seen as colour: 0x01020304 read as BGRA bytes is red 2,
        // green 3, blue 4, alpha 1. The two must change together.
        const char* fs =
            "#version 120\nuniform sampler2D uTex;\nvarying vec2 vUv;\n"
            "void main() { vec4 c = texture2D(uTex, vUv);\n"
            "  if (all(lessThan(abs(c * 255.0 - vec4(2.0, 3.0, 4.0, 1.0)), vec4(0.5)))) discard;\n"
            "  gl_FragColor = vec4(c.rgb, 1.0); }\n";
        GLuint id = gl::CreateProgram();
        for (int i = 0; i < 2; ++i) {
            GLuint s = gl::CreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            const char* src = i ? fs : vs;
            gl::ShaderSource(s, 1, &src, nullptr);
            gl::CompileShader(s);
            gl::AttachShader(id, s);
            gl::DeleteShader(s);
        }
        // Attribute locations take effect at link time, so this must precede LinkProgram; the draw
        // below uses index 0.
        gl::BindAttribLocation(id, 0, "aPos");
        gl::LinkProgram(id);
        GLint ok = 0;
        gl::GetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl::DeleteProgram(id);
            // Stops further attempts until the overlay is next repainted.
            overlayHas_ = false;
            return;
        }
        overlayProgram_ = id;
        gl::UseProgram(id);
        gl::Uniform1i(gl::GetUniformLocation(id, "uTex"), 0);
    }
    // The rows overlayTop_ to overlayBottom_ (top-down) in the window's bottom-up coordinates.
    const float yTop = 1.0f - 2.0f * overlayTop_ / dh, yBottom = 1.0f - 2.0f * overlayBottom_ / dh;
    // With dh = 480 and rows 0 to 20, yTop is 1 and yBottom is 1 - 40 / 480, about 0.917.
    const float quad[8] = {-1, yBottom, 1, yBottom, -1, yTop, 1, yTop};
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, dw, dh);
    // Earlier drawing in this context may have left these on, and they would hide or blend the
    // quad. They are not restored, so later drawing must set what it needs.
    gl::Disable(GL_BLEND);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_STENCIL_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(overlayProgram_);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, overlayTex_);
    // An array left enabled would make GL read through its old client pointer during this draw.
    for (GLuint a = 1; a < 4; ++a) gl::DisableVertexAttribArray(a);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::DisableVertexAttribArray(0);  // the quad lives on this stack frame only
}

// A window DC of this window reads its client pixels: they are kept equal to the picture.
void WindowPresenter::SyncClientPixels() {
    int pitch = 0, w = 0, h = 0;
    uint32_t* px = ClientPixels(hwnd_, &pitch, &w, &h);
    // Copies 1:1 only; when the picture is shown scaled, the client pixels are left as they are.
    if (!px || w != width_ || h != height_) return;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    gl::ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px);
    gl::PixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + int64_t(y) * pitch);
        for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
}

void WindowPresenter::Show() {
    if (!MakeCurrent() || width_ <= 0 || inShow_) return;
    inShow_ = true;
    UpdatePlacement();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
    int px, py, pw, ph;
    PictureRect(dw, dh, &px, &py, &pw, &ph);
    // The scissor box would cut both the clear and the blit.
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (px != 0 || py != 0 || pw != dw || ph != dh) {  // black around the picture
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
    }
    GLenum filter = (pw == width_ && ph == height_) ? GL_NEAREST : GL_LINEAR;
    // Front rows run top-down; the window's rows bottom-up.
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    // The swapped vertical coordinates do the flip: with dh = 500, py = 20 and ph = 480, source
    // row 0 lands at 480 and the last row at 0.
    gl::BlitFramebuffer(0, 0, width_, height_, px, dh - py, px + pw, dh - py - ph,
                        GL_COLOR_BUFFER_BIT, filter);
    if (!bare_) {
        DrawOverlay(dw, dh);
        // Before the first upload the front is only a black fill, which must not overwrite the
        // client pixels.
        if (shown_) SyncClientPixels();
    }
    // Read before the swap, since the back buffer's contents are undefined after it.
    if (g_captureComposed) {
        composed_.assign(static_cast<size_t>(dw) * dh, 0);
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl::ReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, composed_.data());
        // Turns the bottom-up rows top-down in place; with an odd height, such as 5, rows 0 and 1
        // trade with 4 and 3 and the middle one stays.
        for (int y = 0; y < dh / 2; ++y)
            std::swap_ranges(composed_.begin() + size_t(y) * dw, composed_.begin() + size_t(y + 1) * dw,
                             composed_.begin() + size_t(dh - 1 - y) * dw);
        for (uint32_t& p : composed_) p |= 0xFF000000u;
        composedW_ = dw;
        composedH_ = dh;
    }
    SDL_GL_SwapWindow(sdl_);
    inShow_ = false;
}

// Returns the picture at its logical size, without overlay or scaling. No row flip is needed, as
// the front is stored top-down.
bool WindowPresenter::ReadFront(std::vector<uint32_t>* pixels, int* width, int* height) {
    if (!shown_ || !MakeCurrent()) return false;
    pixels->assign(static_cast<size_t>(width_) * height_, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels->data());
    for (uint32_t& p : *pixels) p |= 0xFF000000u;
    *width = width_;
    *height = height_;
    return true;
}

bool WindowPresenter::ReadComposed(std::vector<uint32_t>* pixels, int* width, int* height) {
    // Empty until a Show has run with capture on; the last capture stays readable after capture is
    // turned off.
    if (composed_.empty()) return false;
    *pixels = composed_;
    *width = composedW_;
    *height = composedH_;
    return true;
}

void SetComposedWindowCapture(bool on) { g_captureComposed = on; }

bool ReadComposedWindow(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
    WindowPresenter* p = WindowPresenter::Find(window);
    return p && pixels && width && height && p->ReadComposed(pixels, width, height);
}

bool ReadPresentedFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
    WindowPresenter* p = WindowPresenter::Find(window);
    return p && pixels && width && height && p->ReadFront(pixels, width, height);
}

}  // namespace plat
