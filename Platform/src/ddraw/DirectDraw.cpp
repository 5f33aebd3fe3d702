// DirectDraw 7 over the window's presenter. Off-screen plain surfaces are 32-bit DIB sections
// (so that GDI draws into them through GetDC); the primary surface stands for the screen:
// a blit onto it lands in the window's picture (moved from screen to client coordinates
// when windowed, and kept inside the client area) and is shown at once.
#include "Platform/DDraw.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"
#include "d3d8/Presenter.h"
#include "system/RefCounted.h"

// Implements DirectDraw objects whose off-screen surfaces are plain memory and whose primary
// surface has no pixels of its own. SetCooperativeLevel binds a window and its presenter, which
// has to happen before a primary surface can be created. Programs draw into off-screen surfaces
// through Lock, GetDC or Blt; a Blt onto the primary is clipped, uploaded to the presenter and
// shown. Each created surface holds a reference on its DirectDraw object, which lists its surfaces
// without owning them. Changing the display mode marks them lost until Restore.
const GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

namespace plat::ddraw {
namespace {

// Surface keeps a pointer to this class, which is defined after it.
class DirectDraw;

class Clipper final : public plat::RefCounted<IDirectDrawClipper> {
public:
    HRESULT SetHWnd(DWORD, HWND window) override {
        window_ = window;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* window) override {
        if (!window) return DDERR_INVALIDPARAMS;
        *window = window_;
        return DD_OK;
    }
    HWND window() const { return window_; }

private:
    ~Clipper() override = default;
    HWND window_ = nullptr;
};

void FillPixelFormat(DDPIXELFORMAT* pf) {
    *pf = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
}

// Windows counts the whole pixel of a 32-bit mode; SDL counts its 24 bits of colour.
int Bits(Uint32 format) {
    // SDL's RGB888 has 24 colour bits in 4 bytes and gives 32; packed RGB24 has 3 bytes and stays
    // 24; RGB565 gives 16.
    int b = int(SDL_BITSPERPIXEL(format));
    return b == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : b;
}

// Shrinks r in place. When it returns false, r is empty or inverted and must not be used as a
// size.
bool Intersect(RECT* r, const RECT& with) {
    r->left = std::max(r->left, with.left);
    r->top = std::max(r->top, with.top);
    r->right = std::min(r->right, with.right);
    r->bottom = std::min(r->bottom, with.bottom);
    return r->left < r->right && r->top < r->bottom;
}

// A primary surface leaves bits_, bitmap_ and dc_ null and takes its size from the screen; an
// off-screen one gets them from Allocate.
class Surface final : public IDirectDrawSurface7 {
public:
    Surface(DirectDraw* dd, bool primary, DWORD caps) : dd_(dd), primary_(primary), caps_(caps) {}
    bool Allocate(int width, int height);

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                LPDDBLTFX fx) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    // Clearing the flag is enough, because losing a surface does not free or change its bitmap.
    HRESULT Restore() override {
        lost_ = false;
        return DD_OK;
    }
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(LPRECT rect) override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;

    void Lose() { lost_ = true; }
    bool primary() const { return primary_; }
    int width() const;
    int height() const;
    // Rows are exactly width_ pixels apart, as 32-bit bitmap rows need no padding. The row is not
    // range-checked, so callers validate their rectangles first, and a primary surface has no rows
    // to ask for.
    const uint32_t* Row(int y) const { return bits_ + static_cast<size_t>(y) * width_; }
    uint32_t* Row(int y) { return bits_ + static_cast<size_t>(y) * width_; }

private:
    ~Surface() override;
    HRESULT BltToPrimary(const RECT* destRect, Surface* src, const RECT* sourceRect, DWORD flags,
                         const DDBLTFX* fx);

    // Kept valid by the reference CreateSurface takes and Release gives back.
    DirectDraw* dd_;
    ULONG refs_ = 1;
    bool primary_;
    DWORD caps_;
    int width_ = 0, height_ = 0;
    uint32_t* bits_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    // The bitmap dc_ came with; it has to be selected again before ours can be deleted.
    HGDIOBJ oldBitmap_ = nullptr;
    // GetDC and Lock exclude each other, and while either is outstanding, blits onto this surface
    // report busy.
    bool dcOut_ = false;
    bool locked_ = false;
    bool lost_ = false;
    // Holds a counted reference, or null when no clipper is attached.
    Clipper* clipper_ = nullptr;
};

class DirectDraw final : public plat::RefCounted<IDirectDraw7> {
public:
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) override;
    HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override;

    // Called by a surface about to be destroyed. It also frees the primary slot, so that a new
    // primary can be created.
    void Forget(Surface* s) {
        surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
        if (primary_ == s) primary_ = nullptr;
    }
    void LoseAll() {
        for (Surface* s : surfaces_) s->Lose();
    }
    WindowPresenter* presenter() { return presenter_; }
    HWND window() const { return window_; }
    bool fullScreen() const { return exclusive_; }
    // The primary surface's size: the display mode in full screen, else the desktop.
    void ScreenSize(int* w, int* h) const;
    // The picture's size: the screen in full screen, the client area in a window.
    void UpdatePicture();

private:
    ~DirectDraw() override;

    HWND window_ = nullptr;
    bool exclusive_ = false;
    // Zero means no mode has been set, and ScreenSize then reports the desktop.
    DWORD modeW_ = 0, modeH_ = 0, modeBpp_ = 0;
    // Holds one reference while window_ is set and is null whenever window_ is.
    WindowPresenter* presenter_ = nullptr;
    Surface* primary_ = nullptr;
    // Not counted: surfaces hold this object and not the other way round, which would form a
    // cycle.
    std::vector<Surface*> surfaces_;
    friend class Surface;
};

// ---- DirectDraw -------------------------------------------------------------------------------

DirectDraw::~DirectDraw() {
    if (presenter_) {
        // The presenter is shared per window and may outlive this object, so full screen is left
        // before the reference goes.
        presenter_->SetFullScreen(false);
        presenter_->Release();
    }
}

void DirectDraw::ScreenSize(int* w, int* h) const {
    // Exclusive mode without a display mode falls through to the desktop size.
    if (exclusive_ && modeW_) {
        *w = static_cast<int>(modeW_);
        *h = static_cast<int>(modeH_);
        return;
    }
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
        *w = m.w;
        *h = m.h;
    } else {
        *w = *h = 0;
    }
}

// Brings the presenter in line with the cooperative level, mode and client area. It runs after
// each change of level or mode.
void DirectDraw::UpdatePicture() {
    if (!presenter_) return;
    presenter_->SetFullScreen(exclusive_);
    int w = 0, h = 0;
    if (exclusive_) {
        ScreenSize(&w, &h);
    } else {
        NativeWindowInfo info{};
        if (ResolveNativeWindow(window_, &info)) {
            w = info.client.right - info.client.left;
            h = info.client.bottom - info.client.top;
        }
    }
    // An unresolved window or an empty client area keeps the last picture size.
    if (w > 0 && h > 0) presenter_->SetLogicalSize(w, h);
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    const bool normal = flags & DDSCL_NORMAL;
    const bool exclusive = flags & DDSCL_EXCLUSIVE;
    // Equal means both flags or neither were given; exactly one is required.
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    if (exclusive && (!(flags & DDSCL_FULLSCREEN) || !window)) return DDERR_INVALIDPARAMS;
    // Calling again with the same window keeps its presenter and changes just the level.
    if (window != window_) {
        if (presenter_) {
            presenter_->SetFullScreen(false);
            presenter_->Release();
            presenter_ = nullptr;
        }
        window_ = window;
        if (window_) {
            presenter_ = WindowPresenter::Acquire(window_);
            if (!presenter_) {
                // Forgetting the window makes a later call with the same one try to acquire a
                // presenter again, instead of passing as unchanged.
                window_ = nullptr;
                return DDERR_INVALIDPARAMS;
            }
        }
    }
    exclusive_ = exclusive;
    // Going back to a normal level drops the mode, so the screen size is the desktop's again.
    if (!exclusive_) modeW_ = modeH_ = modeBpp_ = 0;
    UpdatePicture();
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) {
    if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return DDERR_INVALIDMODE;
    // The depth is checked and remembered, but surfaces stay 32-bit whichever value is chosen.
    if (bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return DDERR_UNSUPPORTEDMODE;
    // The desktop keeps its resolution: the mode's picture is scaled onto it.
    modeW_ = width;
    modeH_ = height;
    modeBpp_ = bpp;
    // Surfaces now report DDERR_SURFACELOST until the program restores each of them.
    LoseAll();
    UpdatePicture();
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    // Without a mode set, nothing changes on the screen and the surfaces stay usable.
    if (modeW_) LoseAll();
    modeW_ = modeH_ = modeBpp_ = 0;
    UpdatePicture();
    return DD_OK;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    struct Mode {
        int w, h, bpp, rate;
    };
    std::vector<Mode> modes;
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        // Skips modes SDL cannot describe, including those whose format gives no bit count.
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0 || Bits(m.format) == 0) continue;
        modes.push_back({m.w, m.h, Bits(m.format), m.refresh_rate});
    }
    // If no mode could be listed, the desktop's current one is offered, so the program still finds
    // something to choose.
    if (modes.empty()) {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) == 0)
            modes.push_back({m.w, m.h, Bits(m.format), m.refresh_rate});
    }
    std::vector<Mode> seen;
    for (const Mode& m : modes) {
        // Just the filter fields named by its flags are compared; without a filter, every mode
        // passes.
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != (DWORD)m.w) continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != (DWORD)m.h) continue;
            if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
                filter->ddpfPixelFormat.dwRGBBitCount != (DWORD)m.bpp)
                continue;
        }
        const bool rates = flags & DDEDM_REFRESHRATES;
        // Unless refresh rates are asked for, modes differing in rate alone are reported once:
        // 1920x1080 at 60 and 144 Hz becomes one entry, with its rate given as 0.
        if (std::any_of(seen.begin(), seen.end(), [&](const Mode& s) {
                return s.w == m.w && s.h == m.h && s.bpp == m.bpp && (!rates || s.rate == m.rate);
            }))
            continue;
        seen.push_back(m);
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        d.dwWidth = m.w;
        d.dwHeight = m.h;
        d.lPitch = m.w * (m.bpp / 8);
        d.dwRefreshRate = rates ? m.rate : 0;
        FillPixelFormat(&d.ddpfPixelFormat);
        d.ddpfPixelFormat.dwRGBBitCount = m.bpp;
        // The callback can end the listing early, which still counts as success.
        if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

// The output is nulled first, so a failing call never leaves a stale pointer behind.
HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    const DWORD caps = desc->ddsCaps.dwCaps;
    Surface* s = nullptr;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        // The primary's size always follows the screen, so a request that names one is refused.
        if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // A presenter exists once SetCooperativeLevel has been given a window.
        if (!presenter_) return DDERR_INVALIDPARAMS;
        s = new Surface(this, true, caps);
        primary_ = s;
    } else if (caps & DDSCAPS_OFFSCREENPLAIN) {
        if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
            desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 16384 || desc->dwHeight > 16384)
            return DDERR_INVALIDPARAMS;
        s = new Surface(this, false, caps);
        if (!s->Allocate(static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight))) {
            // bits_ is still null after a failed Allocate, so this Release does not give back a
            // DirectDraw reference, which is taken further down.
            s->Release();
            return DDERR_OUTOFMEMORY;
        }
    } else {
        return DDERR_INVALIDPARAMS;
    }
    surfaces_.push_back(s);
    // Pairs with the dd->Release() in Surface::Release.
    AddRef();
    *out = s;
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* clipper, IUnknown*) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = new Clipper;
    return DD_OK;
}

// ---- surfaces ---------------------------------------------------------------------------------

bool Surface::Allocate(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top one, as Row and the
    // presenter's upload expect.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) return false;
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) return false;
    oldBitmap_ = SelectObject(dc_, bitmap_);
    // Set after every step that can fail, because Release takes a non-null bits_ as the sign of a
    // completed off-screen surface.
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width;
    height_ = height;
    return true;
}

Surface::~Surface() {
    if (clipper_) clipper_->Release();
    if (dc_) {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

ULONG Surface::Release() {
    ULONG r = --refs_;
    if (r == 0) {
        DirectDraw* dd = dd_;
        // Read before the delete. A surface whose Allocate failed never took a DirectDraw
        // reference and must not drop one.
        const bool counted = bits_ || primary_;
        dd->Forget(this);
        delete this;
        // Last, because it may destroy the DirectDraw object that Forget has just used.
        if (counted) dd->Release();
    }
    return r;
}

// The primary's size is asked for each time, so it follows a mode change without any update here.
int Surface::width() const {
    if (!primary_) return width_;
    int w = 0, h = 0;
    dd_->ScreenSize(&w, &h);
    return w;
}

int Surface::height() const {
    if (!primary_) return height_;
    int w = 0, h = 0;
    dd_->ScreenSize(&w, &h);
    return h;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
    // The caller has to fill in dwSize beforehand; the rest of the structure is overwritten.
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = width();
    desc->dwHeight = height();
    desc->lPitch = static_cast<LONG>(desc->dwWidth * 4);
    FillPixelFormat(&desc->ddpfPixelFormat);
    // A surface that is neither primary nor asked for in system memory is reported as video
    // memory, although its pixels are in a DIB section.
    desc->ddsCaps.dwCaps = caps_ | (primary_ || (caps_ & DDSCAPS_SYSTEMMEMORY) ? 0 : DDSCAPS_VIDEOMEMORY);
    return DD_OK;
}

// Hands out the surface's one permanent context, so drawing through it goes straight into the
// pixels that Lock and Blt use.
HRESULT Surface::GetDC(HDC* dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    if (primary_ || !dc_) return DDERR_UNSUPPORTED;
    if (lost_) return DDERR_SURFACELOST;
    if (dcOut_ || locked_) return DDERR_SURFACEBUSY;
    dcOut_ = true;
    *dc = dc_;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    // Just the context given out by GetDC is accepted, and once per GetDC.
    if (!dcOut_ || dc != dc_) return DDERR_INVALIDPARAMS;
    dcOut_ = false;
    return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    if (primary_) return DDERR_UNSUPPORTED;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_ || dcOut_) return DDERR_SURFACEBUSY;
    RECT r = rect ? *rect : RECT{0, 0, width_, height_};
    if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ || r.left >= r.right ||
        r.top >= r.bottom)
        return DDERR_INVALIDPARAMS;
    // Describes the whole surface even when a rectangle is locked; lpSurface alone moves to the
    // rectangle's corner, and the pitch steps between full rows.
    GetSurfaceDesc(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = Row(r.top) + r.left;
    locked_ = true;
    return DD_OK;
}

// Nothing is copied back, as the caller wrote into the surface's own memory. The rectangle is
// ignored.
HRESULT Surface::Unlock(LPRECT) {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    auto* c = static_cast<Clipper*>(clipper);
    // The new reference is taken before the old one is dropped, so setting the same clipper again
    // cannot destroy it in between. Null detaches.
    if (c) c->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = c;
    return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = clipper_;
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    // The caller gets its own reference and has to release it.
    clipper_->AddRef();
    return DD_OK;
}

// Fills or copies a rectangle, with point sampling when the sizes differ. Blits onto the primary
// go to BltToPrimary, which clips; here a rectangle outside the surface is an error.
HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                     LPDDBLTFX fx) {
    auto* src = static_cast<Surface*>(source);
    if (lost_ || (src && src->lost_)) return DDERR_SURFACELOST;
    if ((flags & DDBLT_COLORFILL) && (!fx || fx->dwSize != sizeof(DDBLTFX))) return DDERR_INVALIDPARAMS;
    // A copy needs a source with pixels, which the primary does not have.
    if (!(flags & DDBLT_COLORFILL) && (!src || src->primary_)) return DDERR_INVALIDPARAMS;
    if (primary_) return BltToPrimary(destRect, src, sourceRect, flags, fx);
    if (locked_ || dcOut_) return DDERR_SURFACEBUSY;
    RECT d = destRect ? *destRect : RECT{0, 0, width_, height_};
    if (d.left < 0 || d.top < 0 || d.right > width_ || d.bottom > height_ || d.left >= d.right ||
        d.top >= d.bottom)
        return DDERR_INVALIDPARAMS;
    if (flags & DDBLT_COLORFILL) {
        // The fill colour is the raw pixel value of the surface's format.
        for (LONG y = d.top; y < d.bottom; ++y) std::fill(Row(y) + d.left, Row(y) + d.right, fx->dwFillColor);
        return DD_OK;
    }
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->width_, src->height_};
    if (s.left < 0 || s.top < 0 || s.right > src->width_ || s.bottom > src->height_ ||
        s.left >= s.right || s.top >= s.bottom)
        return DDERR_INVALIDPARAMS;
    const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    // The result is built aside and then copied in, so a surface can be blitted onto an
    // overlapping part of itself.
    std::vector<uint32_t> tmp(static_cast<size_t>(dw * dh));
    for (int64_t y = 0; y < dh; ++y) {
        // Rounds down: 100 source rows on 200 destination rows take destination row 51 from source
        // row 25.
        const uint32_t* row = src->Row(static_cast<int>(s.top + y * sh / dh)) + s.left;
        for (int64_t x = 0; x < dw; ++x) tmp[y * dw + x] = row[x * sw / dw];
    }
    for (int64_t y = 0; y < dh; ++y)
        std::memcpy(Row(static_cast<int>(d.top + y)) + d.left, &tmp[y * dw], dw * 4);
    return DD_OK;
}

HRESULT Surface::BltToPrimary(const RECT* destRect, Surface* src, const RECT* sourceRect, DWORD flags,
                              const DDBLTFX* fx) {
    WindowPresenter* p = dd_->presenter();
    if (!p) return DDERR_GENERIC;
    const int sw0 = width(), sh0 = height();
    RECT d = destRect ? *destRect : RECT{0, 0, sw0, sh0};
    // Unlike off-screen blits, a rectangle may reach past the screen; it is clipped below.
    if (d.left >= d.right || d.top >= d.bottom) return DDERR_INVALIDPARAMS;
    // Screen to client coordinates: in a window the client area lies somewhere on the screen.
    POINT origin{0, 0};
    if (!dd_->fullScreen() && !ClientToScreen(dd_->window(), &origin)) origin = POINT{0, 0};
    // With the client area at (100,50) on the screen, {110,60,210,160} becomes {10,10,110,110}. In
    // full screen the origin is (0,0) and nothing moves.
    RECT dc{d.left - origin.x, d.top - origin.y, d.right - origin.x, d.bottom - origin.y};
    // Only the window's picture can be drawn: a clipper or not, the blit stays inside it.
    RECT clip{0, 0, p->width(), p->height()};
    // dc stays unclipped because the source position is worked out from it; vis is what gets
    // drawn.
    RECT vis = dc;
    // A blit entirely outside the picture succeeds without drawing or showing anything.
    if (!Intersect(&vis, clip)) return DD_OK;
    const int64_t vw = vis.right - vis.left, vh = vis.bottom - vis.top;
    if (!(flags & DDBLT_COLORFILL)) {
        const RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->width_, src->height_};
        // Equal sizes with a non-empty destination also mean a non-empty source. A source reaching
        // outside its surface fails this test and is refused further down.
        if (s.right - s.left == dc.right - dc.left && s.bottom - s.top == dc.bottom - dc.top &&
            s.left >= 0 && s.top >= 0 && s.right <= src->width_ && s.bottom <= src->height_) {
            // Unscaled: the visible part goes up straight from the source's rows.
            const uint32_t* first = src->Row(static_cast<int>(s.top + (vis.top - dc.top))) + s.left + (vis.left - dc.left);
            // The pitch is that of the whole source surface, in bytes, so the presenter can step
            // over the pixels beside the rectangle.
            p->UploadFront(vis.left, vis.top, static_cast<int>(vw), static_cast<int>(vh), first, src->width_ * 4);
            p->Show();
            return DD_OK;
        }
    }
    // Fills and scaled copies are built here, for the visible part alone.
    std::vector<uint32_t> tmp(static_cast<size_t>(vw * vh));
    if (flags & DDBLT_COLORFILL) {
        std::fill(tmp.begin(), tmp.end(), fx->dwFillColor);
    } else {
        RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->width_, src->height_};
        if (s.left < 0 || s.top < 0 || s.right > src->width_ || s.bottom > src->height_ ||
            s.left >= s.right || s.top >= s.bottom)
            return DDERR_INVALIDPARAMS;
        const int64_t dw = dc.right - dc.left, dh = dc.bottom - dc.top;
        const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
        for (int64_t y = 0; y < vh; ++y) {
            // Counts from the top of the unclipped destination, so clipping cuts the scaled
            // picture instead of squeezing it into the visible part.
            const int64_t ry = vis.top - dc.top + y;
            const uint32_t* row = src->Row(static_cast<int>(s.top + (dw == sw && dh == sh ? ry : ry * sh / dh)));
            uint32_t* o = &tmp[y * vw];
            const int64_t x0 = vis.left - dc.left;
            // With equal widths just the height is scaled, so each row can be copied whole.
            if (dw == sw) {
                std::memcpy(o, row + s.left + x0, vw * 4);
            } else {
                // For 100 source columns on 200, with 50 cut off at the left, the first visible
                // pixel comes from column 50 * 100 / 200 = 25.
                for (int64_t x = 0; x < vw; ++x) o[x] = row[s.left + (x0 + x) * sw / dw];
            }
        }
    }
    p->UploadFront(vis.left, vis.top, static_cast<int>(vw), static_cast<int>(vh), tmp.data(),
                   static_cast<int>(vw * 4));
    // There is no later flip to wait for, so each blit onto the primary shows the picture itself.
    p->Show();
    return DD_OK;
}

}  // namespace
}  // namespace plat::ddraw

HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    // Just the default driver, no aggregation and the DirectDraw 7 interface are accepted.
    if (driver || outer || std::memcmp(&iid, &IID_IDirectDraw7, sizeof(GUID)) != 0)
        return DDERR_INVALIDPARAMS;
    // The video subsystem is started if the program has not done so, since the mode and desktop
    // queries depend on it.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return DDERR_GENERIC;
    *directDraw = static_cast<IDirectDraw7*>(new plat::ddraw::DirectDraw);
    return DD_OK;
}

namespace plat {
// Marks every surface lost, the primary included, without touching the display mode; the program
// sees it through IsLost or a failing Blt, Lock or GetDC.
void DDrawLoseSurfaces(IDirectDraw7* directDraw) {
    if (directDraw) static_cast<ddraw::DirectDraw*>(directDraw)->LoseAll();
}
}  // namespace plat
