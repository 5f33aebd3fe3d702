// Window classes, windows, their geometry, activation and presentation.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Encoding.h"
#include "Platform/WinBase.h"
#include "Platform/WinGdi.h"
#include "user/Remote.h"
#include "user/UserInternal.h"

namespace plat::user {

namespace {

// Carries out the Win32 window calls on top of SDL: a registered class supplies the procedure and
// look of a window, CreateWindowImpl builds the window, and later calls find it again by handle in
// one locked registry. State changes go out as direct CallProc messages, and pictures go out
// through Present, which hands over to a registered presenter or composes client pixels, children,
// menu, dialogs and boxes itself. Window procedures may destroy windows while a call is still
// running, so handles are looked up again after messages and destroyed windows stay allocated. The
// registry lock is not recursive and is released before a procedure runs.
constexpr int kMenuRow = 20;

// A class as registered. The strings are copies, because the pointers in the caller's WNDCLASSEXA
// may not outlive the registration call.
struct ClassInfo {
    WNDCLASSEXA wc{};
    std::string name;
    std::string menuName;
};

// Everything reached by handle or class name. Handles are the map keys and grow by 4 from 0x10010
// without being reused, so a stale handle finds nothing instead of a newer window.
struct Registry {
    std::mutex lock;  // guards the maps for PostMessageA from other threads
    uintptr_t next = 0x10010;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> dead;  // kept: a procedure may still hold one
    std::vector<ClassInfo> classes;
};

Registry& Reg() {
    static Registry* r = new Registry;  // outlives the static objects that hold handles
    return *r;
}

// Atomic because other threads ask it through OnUiThread. It is set last in EnsureVideo, so a
// thread that sees true also sees g_uiThread filled in.
std::atomic<bool> g_videoReady{false};
std::thread::id g_uiThread;
uint32_t g_wakeEvent = 0;
// The last activated window. DeactivateApp leaves it set and clears just g_appActive, so
// ActiveWindow still answers it while the application is in the background.
HWND g_active = nullptr;
bool g_appActive = false;

// Takes no lock itself: the caller holds Reg().lock and copies what it needs before releasing it,
// since adding or erasing a class can move the vector's elements. Names compare without regard to
// case.
ClassInfo* FindClass(const char* name) {
    if (!name) return nullptr;
    for (ClassInfo& c : Reg().classes) {
        if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    }
    return nullptr;
}

// WS_CAPTION consists of two bits, so both must be set; a style with just WS_BORDER gets no row. A
// menu brings the row even without a caption.
bool HasMenuRow(DWORD style, bool menu) { return menu || (style & WS_CAPTION) == WS_CAPTION; }

void SetSdlIcon(Window* w);

}  // namespace

// Safe to repeat: after the first success it returns at once, and after a failure the next call
// tries again. The calling thread becomes the user-interface thread. The hints are set before the
// video subsystem starts, so that its start already sees them.
bool EnsureVideo() {
    if (g_videoReady) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Otherwise SDL would add a quit event of its own when the last window closes; here the
    // program decides when it ends.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_wakeEvent = SDL_RegisterEvents(1);
    g_uiThread = std::this_thread::get_id();
    SDL_StopTextInput();  // key presses only; an input context turns text input on
    g_videoReady = true;
    return true;
}

bool VideoReady() { return g_videoReady; }
bool OnUiThread() { return g_videoReady && std::this_thread::get_id() == g_uiThread; }
uint32_t WakeEventType() { return g_wakeEvent; }

// Takes the lock just for the search, yet the pointer stays usable afterwards: Bury moves a window
// to the dead list instead of freeing it. Such a pointer may therefore refer to a window no longer
// alive, which is why callers look up the handle again after running a procedure.
Window* Lookup(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> g(Reg().lock);
    auto it = Reg().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == Reg().windows.end() || !it->second->alive) return nullptr;
    return it->second.get();
}

Window* LookupLocal(HWND hwnd) {
    Window* w = Lookup(hwnd);
    return w && !w->remote ? w : nullptr;
}

Window* LookupSdl(uint32_t id) {
    std::lock_guard<std::mutex> g(Reg().lock);
    for (auto& [k, w] : Reg().windows) {
        if (w->alive && w->sdl && w->sdlId == id) return w.get();
    }
    return nullptr;
}

// Returns handles, not pointers, so a caller that runs procedures in between can look each one up
// again. Drawn popups have no parent and are included; hidden windows are too.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    std::lock_guard<std::mutex> g(Reg().lock);
    for (auto& [k, w] : Reg().windows) {
        if (w->alive && !w->remote && !w->parent) out.push_back(w->handle);
    }
    return out;
}

HWND ChildById(HWND parent, int id) {
    if (!parent) return nullptr;
    std::lock_guard<std::mutex> g(Reg().lock);
    for (auto& [k, c] : Reg().windows)
        if (c->alive && !c->remote && c->parent == parent && c->childId == id) return c->handle;
    return nullptr;
}

// Walks the tree level by level: the list of parents grows while it is being walked, and each
// shown child is appended to it to be searched for children later. A hidden child is not appended,
// so its whole subtree is left out even where the grandchildren are marked shown.
std::vector<Window*> VisibleChildren(Window* top) {
    std::vector<Window*> out;
    if (!top) return out;
    std::vector<HWND> parents{top->handle};
    // Handles grow with each window, so the map's order is the order of creation: a
    // parent comes before its children, an older sibling before a younger one.
    std::lock_guard<std::mutex> g(Reg().lock);
    // An index rather than an iterator, because the push_back below may reallocate the vector.
    for (size_t i = 0; i < parents.size(); ++i) {
        for (auto& [k, c] : Reg().windows) {
            if (!c->alive || c->remote || c->parent != parents[i] || !c->shown) continue;
            out.push_back(c.get());
            parents.push_back(c->handle);
        }
    }
    return out;
}

namespace {

// Takes ownership and gives the window its handle. The Window object itself does not move, so a
// raw pointer taken from the unique_ptr beforehand stays valid.
HWND RegisterWindow(std::unique_ptr<Window> w) {
    std::lock_guard<std::mutex> g(Reg().lock);
    uintptr_t key = Reg().next;
    Reg().next += 4;
    w->handle = reinterpret_cast<HWND>(key);
    HWND h = w->handle;
    Reg().windows[key] = std::move(w);
    return h;
}

// The last step of destruction. Clearing alive makes CallProc ignore the window for code that
// still holds the pointer, and erasing the map entry makes lookups of the handle fail.
void Bury(HWND hwnd) {
    std::lock_guard<std::mutex> g(Reg().lock);
    auto it = Reg().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == Reg().windows.end()) return;
    it->second->alive = false;
    Reg().dead.push_back(std::move(it->second));
    Reg().windows.erase(it);
}

}  // namespace

// Gives a window of another instance a local handle, so that IsWindow, IsIconic, ShowWindow and
// SetForegroundWindow can take it like any other. It has no procedure or SDL window, and
// LookupLocal leaves it out.
HWND RegisterRemoteWindow(const std::string& address, const char* className, const char* title) {
    auto w = std::make_unique<Window>();
    w->remote = true;
    w->remoteAddress = address;
    w->className = className ? className : "";
    w->title = title ? title : "";
    return RegisterWindow(std::move(w));
}

// Calls the procedure directly, past the queue, and must not be called with the registry lock
// held, since procedures call back into functions that take it. A null, dead or remote window
// answers 0, which a caller cannot tell from a procedure's own 0.
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!w || !w->alive || w->remote || !w->proc) return 0;
    return w->proc(w->handle, message, wParam, lParam);
}

// The row that pushes the client area down in the window's pixels. With menuOverClient the answer
// is 0, because the menu then covers the picture and moves nothing.
int MenuRowOf(const Window* w) {
    if (!w || w->parent) return 0;
    if (!HasMenuRow(w->style, w->menu != nullptr)) return 0;
    if (w->placed && w->placement.menuOverClient) return 0;  // drawn over the picture
    return kMenuRow;
}

// Undoes the scaling of a placed client area. Example: 800 x 600 drawn at x 240, y 0 as 1440 x
// 1080. Pixel 960, 540 gives (960 - 240) * 800 / 1440 = 400 and 540 * 600 / 1080 = 300. Pixel 0 in
// the left bar gives -133, which is clamped to 0.
bool WindowToClient(const Window* w, int px, int py, int* cx, int* cy) {
    if (w->placed) {
        const ClientPlacement& p = w->placement;
        // The menu row takes the point first. The test starts at the window's top, so a letterbox
        // bar above the picture counts as part of the row as well.
        if (p.menuOverClient && w->menu && py < p.y + kMenuRow && py >= 0) return false;
        int dw = std::max(1, p.drawWidth), dh = std::max(1, p.drawHeight);
        int x = int((int64_t(px - p.x) * w->clientWidth) / dw);
        int y = int((int64_t(py - p.y) * w->clientHeight) / dh);
        *cx = std::clamp(x, 0, std::max(0, w->clientWidth - 1));
        *cy = std::clamp(y, 0, std::max(0, w->clientHeight - 1));
        return true;
    }
    int row = MenuRowOf(w);
    if (py < row) return false;
    *cx = px;
    *cy = py - row;
    return true;
}

// The way back from WindowToClient, without clamping: with the same 1440-wide picture at x 240,
// client x 400 becomes 240 + 400 * 1440 / 800 = 960.
void ClientToWindowPixels(const Window* w, int cx, int cy, int* px, int* py) {
    if (w->placed) {
        const ClientPlacement& p = w->placement;
        *px = p.x + int(int64_t(cx) * p.drawWidth / std::max(1, w->clientWidth));
        *py = p.y + int(int64_t(cy) * p.drawHeight / std::max(1, w->clientHeight));
        return;
    }
    *px = cx;
    *py = cy + MenuRowOf(w);
}

// Clips first, then fills row by row. Pitch is in bytes, hence the step through uint8_t. With
// width 100, x -5 and w 20, columns 0 to 14 are filled.
void FillPixels(uint32_t* argb, int pitch, int width, int height, int x, int y, int w, int h,
                uint32_t color) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(argb) + int64_t(yy) * pitch);
        // The inner max keeps the range from running backwards when the rectangle lies wholly
        // outside to the side; it is then empty.
        std::fill(row + x0, row + std::max(x0, x1), color);
    }
}

// Does nothing for a child or drawn popup, which have no SDL window, nor for a hidden or minimized
// window. A registered presenter takes over completely, so the window surface is not touched
// beside a device that draws into the window.
void Present(Window* w) {
    if (!w || !w->sdl || !w->shown || w->minimized) return;
    if (w->presenter) {
        w->presenter(w->handle, w->presenterCtx);
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
    if (!target) return;
    int pw = target->w, ph = target->h;
    // Opaque black to start with, so that window pixels beyond the client area have a defined
    // colour. Composing in memory first means the window shows just the finished picture.
    std::vector<uint32_t> frame(size_t(pw) * ph, 0xFF000000u);
    int row = MenuRowOf(w);
    // The two buffers have different row lengths, clientWidth for the source and pw for the frame,
    // and the surface may differ from the expected size. Both the row count and the copied width
    // are therefore limited to what fits.
    for (int y = 0; y < w->clientHeight && y + row < ph; ++y) {
        const uint32_t* src = w->pixels.data() + size_t(y) * w->clientWidth;
        std::copy(src, src + std::min(pw, w->clientWidth), frame.data() + size_t(y + row) * pw);
    }
    // Later layers cover earlier ones: children lie over the client pixels, then the menu, then
    // dialogs, with the message box on top. DrawOverlay keeps the same order for presenters.
    DrawChildren(w, frame.data(), pw * 4, pw, ph);
    DrawMenuOverlay(w, frame.data(), pw * 4, pw, ph);
    DrawDialogOverlay(w, frame.data(), pw * 4, pw, ph);
    DrawBoxOverlay(w, frame.data(), pw * 4, pw, ph);
    // Wraps the frame's memory without copying it, so the surface must be freed before the vector
    // goes out of scope. The blit converts to whatever format the window surface has.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), pw, ph, 32, pw * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (src) {
        // SDL blends surfaces that have an alpha channel by default; client pixels written with
        // alpha 0 would then vanish instead of being copied.
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src, nullptr, target, nullptr);
        SDL_FreeSurface(src);
        SDL_UpdateWindowSurface(w->sdl);
    }
}

// The counter lets a presenter notice that its copy of the overlay is out of date. It is raised
// before Present, so the presenter called from there already sees the new value. Null is accepted,
// as for a popup whose owner is gone.
void OverlayChanged(Window* w) {
    if (!w) return;
    ++w->overlayGeneration;
    Present(w);
}

// Clips the rectangle to the client area and joins it to the pending one. The region is a single
// bounding rectangle: {0,0,10,10} and {50,50,60,60} become {0,0,60,60}. A null rect means the
// whole client area, and one that is empty after clipping is ignored. An erase request sticks
// until the region is validated.
void Invalidate(Window* w, const RECT* rect, bool erase) {
    if (!w) return;
    RECT r = rect ? *rect : RECT{0, 0, w->clientWidth, w->clientHeight};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w->clientWidth);
    r.bottom = std::min<LONG>(r.bottom, w->clientHeight);
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (!w->updatePending) {
        w->update = r;
    } else {
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    }
    w->updatePending = true;
    w->eraseOnPaint = w->eraseOnPaint || erase;
}

HWND ActiveWindow() { return LookupLocal(g_active) ? g_active : nullptr; }

// Messages go out in a fixed order: WM_ACTIVATE to the window losing activation, WM_ACTIVATEAPP if
// the application was inactive, then WM_ACTIVATE and WM_SETFOCUS to the new one. Returning to the
// same window after DeactivateApp runs the sequence again, because the early return needs
// g_appActive as well.
void Activate(Window* w) {
    if (!w || w->remote || w->parent) return;
    if (g_active == w->handle && g_appActive) return;
    Window* prev = LookupLocal(g_active);
    if (prev && prev != w) CallProc(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, prev->minimized), LPARAM(w->handle));
    // Set before the new window hears of it, so that its procedure already gets itself from
    // GetActiveWindow and a nested Activate for it returns early.
    g_active = w->handle;
    if (!g_appActive) {
        g_appActive = true;
        CallProc(w, WM_ACTIVATEAPP, TRUE, 0);
        // A loop asleep in GetMessageA while the application was inactive wakes up and
        // sees the change (the desktop's own activation brings messages of its own).
        MSG wake{};
        wake.hwnd = w->handle;
        wake.message = WM_NULL;
        Enqueue(wake);
    }
    // The handle is checked before each message because the procedure may have destroyed the
    // window during the one before.
    if (LookupLocal(w->handle)) CallProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->minimized), 0);
    if (LookupLocal(w->handle)) CallProc(w, WM_SETFOCUS, 0, 0);
}

// Clears the flag before sending messages, so a nested call from a procedure returns at once.
// g_active is kept for the next activation.
void DeactivateApp() {
    if (!g_appActive) return;
    Window* prev = LookupLocal(g_active);
    g_appActive = false;
    if (prev) {
        CallProc(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, prev->minimized), 0);
        if (LookupLocal(prev->handle)) CallProc(prev, WM_ACTIVATEAPP, FALSE, 0);
        if (LookupLocal(prev->handle)) CallProc(prev, WM_KILLFOCUS, 0, 0);
    }
}

namespace {

// Shared by the showing commands for windows with an SDL window. The shown flag must be set before
// Present, which skips hidden windows, and the whole client area is invalidated so that a WM_PAINT
// with erase follows.
void ShowSdl(Window* w, bool activate) {
    if (!w->sdl) return;
    SDL_ShowWindow(w->sdl);
    if (w->minimized) {
        SDL_RestoreWindow(w->sdl);
        w->minimized = false;
    }
    w->shown = true;
    Invalidate(w, nullptr, true);
    bool first = !w->everShown;
    w->everShown = true;
    // A desktop without a window manager never reports focus: the first show activates.
    if (activate || first) {
        SDL_RaiseWindow(w->sdl);
        Activate(w);
    }
    Present(w);
}

// A real change of size replaces the pixel buffer: the old picture is lost, and pointers from
// ClientPixels become invalid. An unchanged size keeps both.
void ResizeClient(Window* w, int cw, int ch) {
    cw = std::clamp(cw, 0, 16384);
    ch = std::clamp(ch, 0, 16384);
    if (cw != w->clientWidth || ch != w->clientHeight) {
        w->clientWidth = cw;
        w->clientHeight = ch;
        w->pixels.assign(size_t(cw) * ch, 0xFF000000u);
        // A placed window keeps its SDL size, since whoever placed the client area chose the
        // window's size. SDL needs at least 1 x 1, while the client area may be empty.
        if (w->sdl && !w->placed) SDL_SetWindowSize(w->sdl, std::max(1, cw), std::max(1, ch + MenuRowOf(w)));
        Invalidate(w, nullptr, true);
        ++w->overlayGeneration;
    }
}

// Applies an outer rectangle (desktop coordinates) to the window.
void ApplyOuter(Window* w, int x, int y, int width, int height, bool move, bool size) {
    if (move) {
        w->x = x;
        w->y = y;
        if (w->sdl) SDL_SetWindowPosition(w->sdl, x, y);
    }
    if (size) {
        // Turns outer height into client height: 500 with a caption leaves 480. The style decides
        // here, not MenuRowOf, so a placement with the menu over the picture does not change the
        // outer size; GetWindowRect adds the row back by the same rule.
        int row = w->parent ? 0 : (HasMenuRow(w->style, w->menu != nullptr) ? kMenuRow : 0);
        ResizeClient(w, width, height - row);
    }
}

}  // namespace

}  // namespace plat::user

using namespace plat::user;

// ---- the cross-area interface ----------------------------------------------------------------

namespace plat {

SDL_Window* SdlWindowOf(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    return w ? w->sdl : nullptr;
}

HWND WindowOfSdl(uint32_t id) {
    Window* w = LookupSdl(id);
    return w ? w->handle : nullptr;
}

// An unknown or remote handle gives a layout of zeros. Without a placement the client area is
// drawn unscaled, directly below the menu row.
WindowLayout GetWindowLayout(HWND hwnd) {
    WindowLayout l{};
    Window* w = LookupLocal(hwnd);
    if (!w) return l;
    if (w->sdl) SDL_GetWindowSize(w->sdl, &l.pixelWidth, &l.pixelHeight);
    l.menuRow = MenuRowOf(w);
    l.clientWidth = w->clientWidth;
    l.clientHeight = w->clientHeight;
    if (w->placed) {
        l.clientX = w->placement.x;
        l.clientY = w->placement.y;
        l.clientDrawWidth = w->placement.drawWidth;
        l.clientDrawHeight = w->placement.drawHeight;
    } else {
        l.clientX = 0;
        l.clientY = l.menuRow;
        l.clientDrawWidth = w->clientWidth;
        l.clientDrawHeight = w->clientHeight;
    }
    return l;
}

// Copies the placement, so the caller's struct need not live on. Null returns to the layer's own
// layout, and the redraw follows in both cases because the menu row moves with it.
void SetClientPlacement(HWND hwnd, const ClientPlacement* placement) {
    Window* w = LookupLocal(hwnd);
    if (!w) return;
    w->placed = placement != nullptr;
    if (placement) w->placement = *placement;
    OverlayChanged(w);
}

void SetPresenter(HWND hwnd, PresentFn fn, void* ctx) {
    Window* w = LookupLocal(hwnd);
    if (!w) return;
    w->presenter = fn;
    w->presenterCtx = ctx;
}

bool DrawOverlay(HWND hwnd, uint32_t* argb, int pitch, int width, int height) {
    Window* w = LookupLocal(hwnd);
    if (!w || !argb) return false;
    // All four run before the results are joined: a || over the calls themselves would stop at the
    // first that drew something and leave out the rest.
    bool c = DrawChildren(w, argb, pitch, width, height);
    bool a = DrawMenuOverlay(w, argb, pitch, width, height);
    bool d = DrawDialogOverlay(w, argb, pitch, width, height);
    bool b = DrawBoxOverlay(w, argb, pitch, width, height);
    return a || d || b || c;
}

uint32_t OverlayGeneration(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    return w ? w->overlayGeneration : 0;
}

uint32_t* ClientPixels(HWND hwnd, int* pitch, int* width, int* height) {
    Window* w = LookupLocal(hwnd);
    // An empty client area has no pixels and gives null. The pointer is the window's own buffer,
    // not a copy, with rows of clientWidth * 4 bytes.
    if (!w || w->pixels.empty()) return nullptr;
    if (pitch) *pitch = w->clientWidth * 4;
    if (width) *width = w->clientWidth;
    if (height) *height = w->clientHeight;
    return w->pixels.data();
}

// The rectangle is not used; the whole window is shown again. A top-level window with a presenter
// is left to that presenter, while a changed child counts as an overlay change and so reaches the
// presenter through OverlayChanged.
void ClientPixelsChanged(HWND hwnd, const RECT&) {
    Window* w = LookupLocal(hwnd);
    if (w && w->parent) {
        // A child is part of its top-level window's overlay.
        if (w->shown) OverlayChanged(RootOf(w));
        return;
    }
    if (w && !w->presenter) Present(w);
}

}  // namespace plat

// ---- classes --------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (const ClassInfo& c : r.classes) {
        if (strcasecmp(c.name.c_str(), wc->lpszClassName) == 0) {
            SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
            return 0;
        }
    }
    ClassInfo c;
    c.wc = *wc;
    c.name = wc->lpszClassName;
    c.wc.lpszClassName = nullptr;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c.menuName = wc->lpszMenuName;
    // An integer resource id is held in the pointer itself and can be kept. A string belongs to
    // the caller, so its text went into menuName and the pointer is cleared.
    c.wc.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : nullptr;
    r.classes.push_back(std::move(c));
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

// Widens the older structure and registers through RegisterClassExA. hIconSm stays null, so a
// window of such a class takes hIcon as its icon.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) return 0;
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&ex);
}

// Refused while a live local window of the class exists. The instance handle plays no part, since
// classes are kept by name alone.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className) return FALSE;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& [k, w] : r.windows) {
        if (w->alive && !w->remote && strcasecmp(w->className.c_str(), className) == 0) return FALSE;
    }
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
        if (strcasecmp(it->name.c_str(), className) == 0) {
            r.classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- windows --------------------------------------------------------------------------------

namespace plat::user {
namespace {

void SetSdlIcon(Window* w) {
    if (!w->sdl || !w->icon) return;
    if (SDL_Surface* s = IconSurface(w->icon)) SDL_SetWindowIcon(w->sdl, s);
}

void SetSdlTitle(Window* w) {
    if (w->sdl) SDL_SetWindowTitle(w->sdl, plat::Cp932ToUtf8(w->title).c_str());
}

}  // namespace
}  // namespace plat::user

namespace {

// drawn: a top-level popup drawn by the layer inside its owner's window (a dialog): no SDL
// window of its own, its place in desktop coordinates like any top-level window.
HWND CreateWindowImpl(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                      LPVOID param, bool drawn, HWND owner) {
    // Before the search, so that the layer's own classes are found like registered ones.
    EnsureBuiltinClasses();
    ClassInfo info;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        ClassInfo* c = FindClass(className);
        if (!c) {
            SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        // Copied under the lock: the procedures run below may register or remove classes, which
        // would leave a pointer into the vector dangling.
        info = *c;
    }
    const bool child = (style & WS_CHILD) != 0;
    Window* parentWindow = LookupLocal(parent);
    if (child && !parentWindow) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    // Children and drawn popups live inside another window's picture and need no SDL window, so
    // video is started just for real top-level windows.
    if (!child && !drawn && !EnsureVideo()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->className = info.name;
    w->proc = info.wc.lpfnWndProc;
    w->classStyle = info.wc.style;
    w->background = info.wc.hbrBackground;
    w->icon = info.wc.hIconSm ? info.wc.hIconSm : info.wc.hIcon;
    w->cursor = info.wc.hCursor;
    w->instance = instance;
    w->title = windowName ? windowName : "";
    // Visibility is kept in the shown flag alone; GetWindowLongA puts WS_VISIBLE back into the
    // answer.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    if (child) {
        w->parent = parent;
        // As in Win32, the menu argument of a child window carries its id, not a menu.
        w->childId = int(reinterpret_cast<intptr_t>(menu));
    } else if (drawn) {
        w->drawn = true;
        w->owner = owner;
    } else {
        w->menu = menu;
        if (!menu && info.wc.lpszMenuName) w->menu = LoadMenuA(instance, info.wc.lpszMenuName);
    }
    if (x == CW_USEDEFAULT) x = child ? 0 : SDL_WINDOWPOS_CENTERED;
    if (y == CW_USEDEFAULT) y = child ? 0 : SDL_WINDOWPOS_CENTERED;
    if (width == CW_USEDEFAULT) width = 640;
    if (height == CW_USEDEFAULT) height = 480;
    // The requested size is the outer one. A captioned window with the default 640 x 480 gets a
    // client area of 640 x 460, and the SDL window below is made 640 x 480 again by adding the
    // row.
    int row = child ? 0 : (((style & WS_CAPTION) == WS_CAPTION || w->menu) ? 20 : 0);
    w->x = x;
    w->y = y;
    w->clientWidth = std::clamp(width, 0, 16384);
    w->clientHeight = std::clamp(height - row, 0, 16384);
    w->pixels.assign(size_t(w->clientWidth) * w->clientHeight, 0xFF000000u);
    static uintptr_t nextContext = 0x30010;
    w->inputContext = reinterpret_cast<HIMC>(nextContext);
    nextContext += 4;
    w->associated = w->inputContext;

    if (!child && !drawn) {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
        std::string title = plat::Cp932ToUtf8(w->title);
        int pw = std::max(1, w->clientWidth), ph = std::max(1, w->clientHeight + row);
        w->sdl = SDL_CreateWindow(title.c_str(), x, y, pw, ph, flags);
        // A second try without OpenGL, so that a system that cannot provide it still gets a window
        // drawn through the surface.
        if (!w->sdl) w->sdl = SDL_CreateWindow(title.c_str(), x, y, pw, ph, SDL_WINDOW_HIDDEN);
        if (!w->sdl) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->sdlId = SDL_GetWindowID(w->sdl);
        // Replaces the requested place, which may be SDL's marker for "centered", with real
        // desktop coordinates.
        SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
        SetSdlIcon(w);
        RemoteListen(w);
    }
    // Registered before the first message, because the procedure receives the handle and calls
    // functions that look it up. Ownership passes to the registry here; w still points at the same
    // object.
    HWND hwnd = RegisterWindow(std::move(owned));

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    CallProc(w, WM_NCCREATE, 0, LPARAM(&cs));
    // -1 from WM_CREATE refuses the window, which then goes through the full DestroyWindow
    // sequence. The procedure may also have destroyed it by itself, which the lookup below
    // catches.
    if (CallProc(w, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!LookupLocal(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    return CreateWindowImpl(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                            instance, param, false, nullptr);
}

HWND plat::user::CreateDrawnPopup(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                  int y, int width, int height, HWND owner, HINSTANCE instance, LPVOID param) {
    // WS_CHILD is removed so that the window takes the drawn path and needs no parent. An owner
    // that is no longer alive is stored as null.
    return CreateWindowImpl(exStyle, className, windowName, style & ~WS_CHILD, x, y, width, height, nullptr,
                            nullptr, instance, param, true, LookupLocal(owner) ? owner : nullptr);
}

// Takes a window down from the inside out: children first, then activation, visibility, WM_DESTROY
// and WM_NCDESTROY, then the SDL window, and the handle last. The handle stays valid during the
// messages, so the procedure can still use it.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    if (!w || w->destroying) return FALSE;
    // Makes a DestroyWindow for the same window from within its own messages return FALSE instead
    // of running the sequence twice.
    w->destroying = true;
    // The handles are collected under the lock and the lock is released when the lambda returns.
    // Destroying a child inside that loop would lock the mutex again and change the map being
    // walked.
    for (HWND child : [&] {
             std::vector<HWND> kids;
             std::lock_guard<std::mutex> g(Reg().lock);
             for (auto& [k, c] : Reg().windows)
                 if (c->alive && c->parent == hwnd) kids.push_back(c->handle);
             return kids;
         }()) {
        DestroyWindow(child);
    }
    if (g_active == hwnd && g_appActive) {
        // Destroying the active window hands activation to nobody: the application is left
        // inactive, as when its last window goes.
        CallProc(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        g_appActive = false;
        CallProc(w, WM_ACTIVATEAPP, FALSE, 0);
    }
    if (g_active == hwnd) g_active = nullptr;
    if (w->shown && w->sdl) SDL_HideWindow(w->sdl);
    const bool shownChild = w->shown && w->parent;
    w->shown = false;
    // After shown is cleared, so that the redraw of the top-level window already leaves the child
    // out.
    if (shownChild) OverlayChanged(RootOf(w));
    CallProc(w, WM_DESTROY, 0, 0);
    CallProc(w, WM_NCDESTROY, 0, 0);
    RemoteClose(w);
    if (w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    // The Window object stays in the dead list, so its largest part, the pixel buffer, is given up
    // here.
    w->pixels.clear();
    w->pixels.shrink_to_fit();
    Bury(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Lookup(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    return w && w->shown;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    if (w->remote) return plat::user::RemoteAsk(w->remoteAddress, 'I') == '1';
    return w->minimized;
}

// Returns whether the window was visible before, not whether the call worked. Remote windows are
// asked over their address, children and drawn popups just change their flag and redraw the window
// they are drawn in, and the switch below handles windows with an SDL window.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    if (w->remote) {
        if (cmd == SW_RESTORE || cmd == SW_SHOW || cmd == SW_SHOWNORMAL)
            plat::user::RemoteAsk(w->remoteAddress, 'R');
        return TRUE;
    }
    BOOL wasVisible = w->shown;
    if (w->parent) {
        w->shown = cmd != SW_HIDE;
        if (Window* p = LookupLocal(w->parent)) Invalidate(p, nullptr, true);
        if (w->shown) Invalidate(w, nullptr, true);
        OverlayChanged(RootOf(w));
        return wasVisible;
    }
    if (w->drawn) {  // drawn in its owner's window
        w->shown = cmd != SW_HIDE;
        OverlayChanged(LookupLocal(w->owner));
        return wasVisible;
    }
    switch (cmd) {
    case SW_HIDE:
        if (w->sdl) SDL_HideWindow(w->sdl);
        w->shown = false;
        // Hiding the active window makes the application inactive; no other window is activated in
        // its place.
        if (g_active == hwnd) DeactivateApp();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // A window not yet shown is shown first and then minimized, so it counts as visible and
        // its first-show activation takes place.
        if (!w->shown) ShowSdl(w, false);
        if (w->sdl) SDL_MinimizeWindow(w->sdl);
        // The flag keeps a repeated minimize from sending a second WM_SIZE.
        if (!w->minimized) {
            w->minimized = true;
            CallProc(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOW:
    case SW_SHOWMAXIMIZED:
        if (w->minimized) {
            if (w->sdl) SDL_RestoreWindow(w->sdl);
            w->minimized = false;
            CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientWidth, w->clientHeight));
        }
        ShowSdl(w, cmd != SW_SHOWNA);
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // Even without a request to activate, the first show of a window activates it; see
        // ShowSdl.
        ShowSdl(w, false);
        break;
    default:
        return FALSE;
    }
    return wasVisible;
}

// Paints at once by calling the procedure instead of waiting for the queue to deliver WM_PAINT.
// Nothing is sent when no update is pending.
BOOL UpdateWindow(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    if (w->updatePending) CallProc(w, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    w->title = text ? text : "";
    SetSdlTitle(w);
    if (w->sdl) RemoteListen(w);
    return TRUE;
}

// Cuts the title to fit and adds the terminating zero: "Window" with size 5 gives "Wind" and
// returns 4. The cut counts bytes. A remote window answers the title it was registered with.
int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
    Window* w = Lookup(hwnd);
    if (!w || !text || size <= 0) return 0;
    size_t n = std::min(w->title.size(), size_t(size - 1));
    std::memcpy(text, w->title.data(), n);
    text[n] = 0;
    return int(n);
}

LONG GetWindowLongA(HWND hwnd, int index) {
    Window* w = LookupLocal(hwnd);
    if (!w) return 0;
    switch (index) {
    // The stored style lacks WS_VISIBLE and WS_MINIMIZE; both are added from the current state, so
    // they match what is on screen.
    case GWL_STYLE: return LONG(w->style | (w->shown ? WS_VISIBLE : 0) | (w->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    Window* w = LookupLocal(hwnd);
    if (!w) return 0;
    // Read before the change, so the returned old style still shows the earlier visibility.
    LONG old = GetWindowLongA(hwnd, index);
    switch (index) {
    case GWL_STYLE: {
        // The style takes effect as on Windows: the frame (here the menu row and the
        // desktop's decoration) changes with it, the client size is kept by the caller's
        // SetWindowPos or MoveWindow.
        DWORD style = DWORD(value);
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
        if (w->sdl) SDL_SetWindowBordered(w->sdl, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
        // Changing WS_VISIBLE in the style shows or hides the window. SW_SHOWNA is used so that a
        // mere style change does not ask for activation.
        if ((style & WS_VISIBLE) && !w->shown) ShowWindow(hwnd, SW_SHOWNA);
        if (!(style & WS_VISIBLE) && w->shown) ShowWindow(hwnd, SW_HIDE);
        ++w->overlayGeneration;
        break;
    }
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWL_USERDATA: w->userData = value; break;
    default: return 0;
    }
    return old;
}

// The menu row is the only part of the frame inside the window, so just the top moves.
// {0,0,640,480} with a caption becomes {0,-20,640,480}, 500 high, from which window creation takes
// the row off again and gets a 480-pixel client area.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
    if (!rect) return FALSE;
    if (!(style & WS_CHILD) && HasMenuRow(style, menu != FALSE)) rect->top -= kMenuRow;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = LookupLocal(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = LookupLocal(hwnd);
    if (!w || !rect) return FALSE;
    // The user may have moved the window since, so SDL's position is read and stored before it is
    // answered.
    if (w->sdl) SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
    int row = w->parent ? 0 : (HasMenuRow(w->style, w->menu != nullptr) ? kMenuRow : 0);
    *rect = RECT{w->x, w->y, w->x + w->clientWidth, w->y + w->clientHeight + row};
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    ApplyOuter(w, x, y, width, height, true, true);
    // WM_MOVE names the client area's corner, hence the menu row added to y. Both messages are
    // sent directly, even if position and size stayed the same.
    CallProc(w, WM_MOVE, 0, MAKELPARAM(x, y + MenuRowOf(w)));
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientWidth, w->clientHeight));
    if (repaint) Invalidate(w, nullptr, true);
    OverlayChanged(w);
    return TRUE;
}

// Each SWP_NO flag switches off one part: geometry, stacking, messages or repainting. Geometry is
// applied before showing, so the window appears at its new place, and WM_MOVE and WM_SIZE follow
// once the state is settled.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    ApplyOuter(w, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    if (w->sdl && !(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
        if (insertAfter == HWND_NOTOPMOST) SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
        if (insertAfter == HWND_TOP) SDL_RaiseWindow(w->sdl);
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (!(flags & SWP_NOMOVE)) CallProc(w, WM_MOVE, 0, MAKELPARAM(w->x, w->y + MenuRowOf(w)));
    if (!(flags & SWP_NOSIZE)) CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientWidth, w->clientHeight));
    if (!(flags & SWP_NOREDRAW)) Invalidate(w, nullptr, true);
    OverlayChanged(w);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    Invalidate(w, rect, erase != FALSE);
    return TRUE;
}

// The rectangle is ignored: the whole pending update is dropped together with its erase request.
BOOL ValidateRect(HWND hwnd, const RECT*) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    w->updatePending = false;
    w->eraseOnPaint = false;
    return TRUE;
}

// Invalidation comes before RDW_UPDATENOW, so a call with both flags paints the region it has just
// added. The window is shown again in any case.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) Invalidate(w, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    if ((flags & RDW_UPDATENOW) && w->updatePending) CallProc(w, WM_PAINT, 0, 0);
    OverlayChanged(w);
    return TRUE;
}

// A null class or title matches anything; the class compares without regard to case, the title
// exactly. Windows of this process come first, in order of creation, and other instances are asked
// when none of them fits.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    for (HWND h : TopLevelWindows()) {
        Window* w = LookupLocal(h);
        if (!w) continue;
        if (className && strcasecmp(w->className.c_str(), className) != 0) continue;
        if (windowName && w->title != windowName) continue;
        return h;
    }
    return plat::user::FindRemoteWindow(className, windowName);
}

// For a window of another instance, that instance is asked to do it, and its reply decides the
// result. A local window is raised and activated directly.
BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    if (w->remote) return plat::user::RemoteAsk(w->remoteAddress, 'F') == '1';
    if (w->sdl) SDL_RaiseWindow(w->sdl);
    Activate(w);
    return TRUE;
}

HWND GetForegroundWindow() { return ActiveWindow(); }
HWND GetActiveWindow() { return ActiveWindow(); }

HWND GetLastActivePopup(HWND hwnd) { return Lookup(hwnd) ? hwnd : nullptr; }

HWND GetParent(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;  // an owned popup answers its owner
}
