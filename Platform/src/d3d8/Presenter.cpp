#include "d3d8/Presenter.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

// A window for tests: an SDL window and nothing else.
struct BareWindow {
    SDL_Window* sdl;
    int width;
    int height;
};

std::vector<BareWindow*>& BareWindows() {
    static std::vector<BareWindow*> list;
    return list;
}

std::vector<WindowPresenter*>& Presenters() {
    static std::vector<WindowPresenter*> list;
    return list;
}

NativeWindowResolver g_resolver = nullptr;
WindowOverlayPainter g_overlayPainter = nullptr;

BareWindow* FindBare(HWND window) {
    for (BareWindow* b : BareWindows())
        if (reinterpret_cast<HWND>(b) == window) return b;
    return nullptr;
}

}  // namespace

void SetNativeWindowResolver(NativeWindowResolver resolver) { g_resolver = resolver; }
void SetWindowOverlayPainter(WindowOverlayPainter painter) { g_overlayPainter = painter; }

bool ResolveNativeWindow(HWND window, NativeWindowInfo* out) {
    if (!window || !out) return false;
    if (BareWindow* b = FindBare(window)) {
        out->sdlWindow = b->sdl;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(b->sdl, &w, &h);
        out->client = RECT{0, 0, w, h};
        return true;
    }
    return g_resolver && g_resolver(window, out) && out->sdlWindow;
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

void DestroyBareDisplayWindow(HWND window) {
    BareWindow* b = FindBare(window);
    if (!b) return;
    auto& list = BareWindows();
    list.erase(std::find(list.begin(), list.end(), b));
    SDL_DestroyWindow(b->sdl);
    delete b;
}

WindowPresenter* WindowPresenter::Find(HWND window) {
    for (WindowPresenter* p : Presenters())
        if (p->hwnd_ == window) return p;
    return nullptr;
}

WindowPresenter* WindowPresenter::Acquire(HWND window) {
    if (WindowPresenter* p = Find(window)) {
        ++p->refs_;
        return p;
    }
    NativeWindowInfo info{};
    if (!ResolveNativeWindow(window, &info)) return nullptr;
    auto* p = new WindowPresenter;
    if (!p->Init(window, static_cast<SDL_Window*>(info.sdlWindow))) {
        delete p;
        return nullptr;
    }
    p->refs_ = 1;
    Presenters().push_back(p);
    return p;
}

void WindowPresenter::Release() {
    if (--refs_ > 0) return;
    auto& list = Presenters();
    list.erase(std::find(list.begin(), list.end(), this));
    delete this;
}

bool WindowPresenter::Init(HWND window, SDL_Window* sdl) {
    hwnd_ = window;
    sdl_ = sdl;
    // A compatibility context: the device keeps Direct3D's fixed pipeline in shaders but
    // relies on client-memory vertex arrays as Direct3D's DrawPrimitiveUP hands them over.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(sdl);
    if (!context_) return false;
    if (!MakeCurrent() || !gl::Load()) return false;
    gl::GenTextures(1, &frontTex_);
    gl::GenFramebuffers(1, &frontFbo_);
    gl::GenTextures(1, &overlayTex_);
    gl::GenFramebuffers(1, &overlayFbo_);
    return true;
}

WindowPresenter::~WindowPresenter() {
    if (context_) {
        if (MakeCurrent()) {
            gl::DeleteFramebuffers(1, &frontFbo_);
            gl::DeleteTextures(1, &frontTex_);
            gl::DeleteFramebuffers(1, &overlayFbo_);
            gl::DeleteTextures(1, &overlayTex_);
        }
        SDL_GL_MakeCurrent(sdl_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
}

bool WindowPresenter::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() == context_) return true;
    return SDL_GL_MakeCurrent(sdl_, context_) == 0;
}

static void AllocTexture(GLuint tex, GLuint fbo, GLenum internal, int w, int h) {
    gl::BindTexture(GL_TEXTURE_2D, tex);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

bool WindowPresenter::SetLogicalSize(int width, int height) {
    if (width <= 0 || height <= 0 || !MakeCurrent()) return false;
    if (width == width_ && height == height_) return true;
    AllocTexture(frontTex_, frontFbo_, GL_RGB8, width, height);
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    width_ = width;
    height_ = height;
    shown_ = false;
    return gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void WindowPresenter::SetFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    fullScreen_ = fullScreen;
    SDL_SetWindowFullscreen(sdl_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WindowPresenter::SetSwapInterval(int interval) {
    if (MakeCurrent()) SDL_GL_SetSwapInterval(interval);
}

void WindowPresenter::UploadFront(int x, int y, int width, int height, const uint32_t* pixels,
                                  int pitchBytes) {
    if (!MakeCurrent() || width <= 0 || height <= 0) return;
    gl::BindTexture(GL_TEXTURE_2D, frontTex_);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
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
    if (aw == width_ && ah == height_) {
        *x = area.left, *y = area.top, *w = width_, *h = height_;
        return;
    }
    // Scale to fit, keeping the picture's shape; the rest stays black.
    int64_t sw = aw, sh = static_cast<int64_t>(aw) * height_ / std::max(1, width_);
    if (sh > ah) {
        sh = ah;
        sw = static_cast<int64_t>(ah) * width_ / std::max(1, height_);
    }
    *w = static_cast<int>(sw);
    *h = static_cast<int>(sh);
    *x = area.left + (aw - *w) / 2;
    *y = area.top + (ah - *h) / 2;
}

void WindowPresenter::Show() {
    if (!MakeCurrent() || width_ <= 0) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
    int px, py, pw, ph;
    PictureRect(dw, dh, &px, &py, &pw, &ph);
    gl::Disable(GL_SCISSOR_TEST);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    GLenum filter = (pw == width_ && ph == height_) ? GL_NEAREST : GL_LINEAR;
    // Front rows run top-down; the window's rows bottom-up.
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    gl::BlitFramebuffer(0, 0, width_, height_, px, dh - py, px + pw, dh - py - ph,
                        GL_COLOR_BUFFER_BIT, filter);
    std::vector<WindowOverlay> overlays;
    if (g_overlayPainter && g_overlayPainter(hwnd_, &overlays)) {
        for (const WindowOverlay& o : overlays) {
            if (!o.pixels || o.width <= 0 || o.height <= 0) continue;
            AllocTexture(overlayTex_, overlayFbo_, GL_RGB8, o.width, o.height);
            gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, o.width, o.height, GL_BGRA,
                              GL_UNSIGNED_BYTE, o.pixels);
            int64_t x0 = px + static_cast<int64_t>(o.x) * pw / width_;
            int64_t y0 = py + static_cast<int64_t>(o.y) * ph / height_;
            int64_t x1 = px + static_cast<int64_t>(o.x + o.width) * pw / width_;
            int64_t y1 = py + static_cast<int64_t>(o.y + o.height) * ph / height_;
            gl::BindFramebuffer(GL_READ_FRAMEBUFFER, overlayFbo_);
            gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl::BlitFramebuffer(0, 0, o.width, o.height, (GLint)x0, (GLint)(dh - y0), (GLint)x1,
                                (GLint)(dh - y1), GL_COLOR_BUFFER_BIT, filter);
        }
    }
    SDL_GL_SwapWindow(sdl_);
}

bool WindowPresenter::ReadFront(std::vector<uint32_t>* pixels, int* width, int* height) {
    if (!shown_ || !MakeCurrent()) return false;
    pixels->assign(static_cast<size_t>(width_) * height_, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels->data());
    *width = width_;
    *height = height_;
    return true;
}

bool WindowPresenter::MapPoint(int* x, int* y) {
    if (width_ <= 0) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
    int px, py, pw, ph;
    PictureRect(dw, dh, &px, &py, &pw, &ph);
    if (pw <= 0 || ph <= 0) return false;
    int64_t lx = static_cast<int64_t>(*x - px) * width_ / pw;
    int64_t ly = static_cast<int64_t>(*y - py) * height_ / ph;
    *x = static_cast<int>(std::clamp<int64_t>(lx, 0, width_ - 1));
    *y = static_cast<int>(std::clamp<int64_t>(ly, 0, height_ - 1));
    return true;
}

bool ReadPresentedFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
    WindowPresenter* p = WindowPresenter::Find(window);
    return p && pixels && width && height && p->ReadFront(pixels, width, height);
}

bool RepaintPresentedWindow(HWND window) {
    WindowPresenter* p = WindowPresenter::Find(window);
    if (!p || !p->hasPicture()) return false;
    p->Show();
    return true;
}

bool MapWindowPointToClient(HWND window, int* x, int* y) {
    WindowPresenter* p = WindowPresenter::Find(window);
    return p && x && y && p->MapPoint(x, y);
}

}  // namespace plat
