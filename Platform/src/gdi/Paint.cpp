// Brushes and stock objects, FillRect, the window DCs of BeginPaint and GetDC, and the
// desktop's information context.
#include <strings.h>

#include <algorithm>

#include "Platform/WinBase.h"
#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"
#include "gdi/GdiObjects.h"
#include "user/UserInternal.h"

using namespace plat::gdi;

namespace {

// Painting here goes from a handle to a registered object and from there to pixels. FillRect looks
// up the DC and the brush, clips the rectangle to what Target() gives, writes the colour and
// reports the changed area through Drawn(). A window DC asks for the client pixels again at every
// Target() call. BeginPaint takes over the window's pending update, obtains a DC from GetDC and
// may have the background erased through it; EndPaint destroys that DC, so the two must be paired.
class Brush : public GdiObject {
public:
    Brush(COLORREF c, bool hollow) : GdiObject(OBJ_BRUSH), color(c), hollow(hollow) {}
    int Describe(int size, void* out) const override {
        struct LogBrush {
            UINT style;
            COLORREF color;
            ULONG_PTR hatch;
        } lb{hollow ? 1u : 0u, color, 0};
        if (!out) return int(sizeof lb);
        // A buffer that is too small gets nothing at all, not a shortened copy.
        if (size < int(sizeof lb)) return 0;
        *static_cast<LogBrush*>(out) = lb;
        return int(sizeof lb);
    }
    COLORREF color;
    bool hollow;
};

// The DC of a window's client area: it draws into the pixels the window keeps.
class WindowDC : public DeviceContext {
public:
    explicit WindowDC(HWND hwnd) : hwnd_(hwnd) {}
    const Surface* Target() const override {
        int pitch = 0, w = 0, h = 0;
        // Asked again on each call because size and address belong to the window. The result
        // points at this DC's one surface_, so the next Target() call overwrites it.
        uint32_t* px = plat::ClientPixels(hwnd_, &pitch, &w, &h);
        if (!px) return nullptr;
        surface_.bits = reinterpret_cast<uint8_t*>(px);
        surface_.width = w;
        surface_.height = h;
        surface_.bpp = 32;
        surface_.stride = pitch;
        return &surface_;
    }
    void Drawn(const RECT& rect) override { plat::ClientPixelsChanged(hwnd_, rect); }
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_;
    mutable Surface surface_;
};

// CreateIC("Display"): answers questions about the desktop, draws nothing.
class InfoDC : public DeviceContext {
public:
    const Surface* Target() const override { return nullptr; }
};

// Each stock brush is made on first request and its handle kept, so repeated calls return the same
// one.
HGDIOBJ Stock(int index) {
    static HGDIOBJ objects[6] = {};
    static const COLORREF colors[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                       RGB(64, 64, 64), RGB(0, 0, 0), RGB(0, 0, 0)};
    if (index < 0 || index > 5) return nullptr;
    if (!objects[index]) {
        Brush* b = new Brush(colors[index], index == NULL_BRUSH);
        // The table above keeps the handle for good, so DeleteObject must not be able to end the
        // object.
        b->stock = true;
        objects[index] = RegisterObject(b);
    }
    return objects[index];
}

}  // namespace

HGDIOBJ GetStockObject(int index) { return Stock(index); }

HBRUSH CreateSolidBrush(COLORREF color) {
    // Only the three colour bytes are kept: 0x010000FF is stored as 0x0000FF, pure red.
    return static_cast<HBRUSH>(RegisterObject(new Brush(color & 0xFFFFFF, false)));
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* d = LookupDC(dc);
    Brush* b = LookupObjectAs<Brush>(brush, OBJ_BRUSH);
    // 0 is kept for bad arguments; a hollow brush, a DC without pixels or a fully clipped
    // rectangle still returns 1.
    if (!d || !rect || !b) return 0;
    if (b->hollow) return 1;
    const Surface* s = d->Target();
    if (!s || !s->bits) return 1;
    // On a 16x16 surface {-5, 0, 20, 10} becomes {0, 0, 16, 10}. Write does not accept coordinates
    // outside the surface, so this must come first.
    RECT r{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0),
           std::min<LONG>(rect->right, s->width), std::min<LONG>(rect->bottom, s->height)};
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    // COLORREF holds red in its lowest byte, Write wants it above green and blue: RGB(255, 128, 0)
    // is 0x000080FF and becomes 0xFFFF8000.
    const uint32_t argb = 0xFF000000u | (GetRValue(b->color) << 16) | (GetGValue(b->color) << 8) | GetBValue(b->color);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) s->Write(x, y, argb);
    d->Drawn(r);
    return 1;
}

HDC CreateICA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
    if (!driver || strcasecmp(driver, "Display") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return RegisterDC(new InfoDC);
}

int GetDeviceCaps(HDC dc, int index) {
    DeviceContext* d = LookupDC(dc);
    if (!d) return 0;
    const Surface* s = d->Target();
    int w = 0, h = 0, bpp = 0;
    // A DC without pixels, such as an information DC or a memory DC that still holds the default
    // bitmap, answers for the desktop instead.
    if (s && s->bits) {
        w = s->width;
        h = s->height;
        bpp = s->bpp;
    } else if (!plat::user::DesktopSize(&w, &h, &bpp)) {
        return 0;
    }
    switch (index) {
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    default: return 0;
    }
}

// ---- window DCs -------------------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
    // Called only to learn whether the window has pixels; without them no DC is registered.
    if (!plat::ClientPixels(hwnd, nullptr, nullptr, nullptr)) return nullptr;
    return RegisterDC(new WindowDC(hwnd));
}

int ReleaseDC(HWND, HDC dc) { return DestroyDC(dc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    plat::user::Window* w = plat::user::LookupLocal(hwnd);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    // Must be read before the flag is cleared below. With no update pending the whole client area
    // is reported.
    paint->rcPaint = w->updatePending ? w->update : RECT{0, 0, w->clientWidth, w->clientHeight};
    const bool erase = w->eraseOnPaint;
    // Both flags are cleared before WM_ERASEBKGND is sent, so an update requested by its handler
    // is not wiped out here.
    w->updatePending = false;
    w->eraseOnPaint = false;
    HDC dc = GetDC(hwnd);
    paint->hdc = dc;
    // A zero answer means the handler did not erase, and fErase then leaves that to the painter.
    if (dc && erase) paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) DestroyDC(paint->hdc);
    return TRUE;
}

namespace plat::user {

void PaintDefault(Window* w) {
    PAINTSTRUCT ps;
    if (BeginPaint(w->handle, &ps)) EndPaint(w->handle, &ps);
    else ValidateRect(w->handle, nullptr);
}

bool EraseDefault(Window* w, HDC dc) {
    if (!w->background) return false;
    RECT r{0, 0, w->clientWidth, w->clientHeight};
    // A hollow background brush also counts as erased, since FillRect returns 1 for it.
    return FillRect(dc, &r, w->background) != 0;
}

}  // namespace plat::user
