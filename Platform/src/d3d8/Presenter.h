// The OpenGL context of a window and the picture it shows. Both display devices draw
// through it: Direct3D renders into framebuffer objects of this context and presents
// rectangles of its back buffer; DirectDraw uploads its primary-surface blits. The shown
// picture is kept as the "front" texture of the logical client size, drawn 1:1 in a window
// and scaled with letterboxing in full screen, then the window area's overlays are drawn
// over it and the window is swapped.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/DisplayHooks.h"
#include "Platform/WinTypes.h"
#include "d3d8/Gl.h"

namespace plat {

// The SDL window behind a HWND and its client rectangle in the window's pixels (bare test
// windows first, then the window area's windows).
struct NativeWindowInfo {
    SDL_Window* sdl;
    RECT client;
    bool bare;
};
bool ResolveNativeWindow(HWND window, NativeWindowInfo* out);

class WindowPresenter {
public:
    // One presenter per HWND, shared by reference count; null when no SDL window with an
    // OpenGL context can be found or made.
    static WindowPresenter* Acquire(HWND window);
    static WindowPresenter* Find(HWND window);
    void Release();

    bool MakeCurrent();
    HWND hwnd() const { return hwnd_; }

    // The logical client size (the front picture's size); keeps the picture when unchanged.
    bool SetLogicalSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Full screen: the SDL window covers the desktop and the picture is scaled into it.
    void SetFullScreen(bool fullScreen);
    bool fullScreen() const { return fullScreen_; }
    void SetSwapInterval(int interval);

    // The front framebuffer, for Direct3D's blits from its back buffer.
    GLuint frontFramebuffer() const { return frontFbo_; }
    // Copies top-down 0xAARRGGBB pixels into a rectangle of the front picture.
    void UploadFront(int x, int y, int width, int height, const uint32_t* pixels, int pitchBytes);

    // Draws the front picture and the overlays into the window and swaps.
    void Show();
    bool hasPicture() const { return shown_; }
    void MarkPictureChanged() { shown_ = true; }

    bool ReadFront(std::vector<uint32_t>* pixels, int* width, int* height);
    bool ReadComposed(std::vector<uint32_t>* pixels, int* width, int* height);

private:
    WindowPresenter() = default;
    ~WindowPresenter();
    bool Init(HWND window, SDL_Window* sdl);
    void PictureRect(int drawableW, int drawableH, int* x, int* y, int* w, int* h);
    void UpdatePlacement();
    void DrawOverlay(int drawableW, int drawableH);
    void SyncClientPixels();
    static void OnWindowPresent(HWND hwnd, void* ctx);

    HWND hwnd_ = nullptr;
    SDL_Window* sdl_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int refs_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool fullScreen_ = false;
    bool shown_ = false;
    GLuint frontTex_ = 0;
    GLuint frontFbo_ = 0;
    bool bare_ = false;
    bool inShow_ = false;
    GLuint overlayTex_ = 0;
    GLuint overlayProgram_ = 0;
    uint32_t overlayGeneration_ = 0;
    int overlayW_ = 0, overlayH_ = 0;
    bool overlayValid_ = false;
    bool overlayHas_ = false;
    int overlayTop_ = 0, overlayBottom_ = 0;
    std::vector<uint32_t> overlayPixels_;
    RECT placed_{};
    std::vector<uint32_t> composed_;
    int composedW_ = 0, composedH_ = 0;
};

}  // namespace plat
