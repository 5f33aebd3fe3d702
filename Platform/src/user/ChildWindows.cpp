// Child windows inside a top-level window: where they lie, how their pixels join the
// window's picture, which one a press goes to; and the layer's push button ("BUTTON").
#include <strings.h>

#include <algorithm>
#include <map>

#include "Platform/Encoding.h"
#include "Platform/WinBase.h"
#include "user/UserInternal.h"

namespace plat::user {

// Climbs the parent handles to the window that has none. A parent handle that no longer resolves
// gives null, not the last window reached.
Window* RootOf(Window* w) {
    while (w && w->parent) {
        Window* p = LookupLocal(w->parent);
        if (!p) return nullptr;
        w = p;
    }
    return w;
}

// Sums the positions of the window and its ancestors but leaves out the top-level window's own
// position. A child at (10, 20) inside a child at (100, 50) lies at (110, 70).
POINT ChildOrigin(const Window* w) {
    POINT o{0, 0};
    while (w && w->parent) {
        o.x += w->x;
        o.y += w->y;
        w = LookupLocal(w->parent);
    }
    return o;
}

// The search goes on after a hit, so the last match, the topmost window, wins. Without a hit,
// localX and localY stay unwritten.
Window* ChildAt(Window* top, int cx, int cy, int* localX, int* localY) {
    Window* found = nullptr;
    // Later windows lie above earlier ones, children above their parents.
    for (Window* c : VisibleChildren(top)) {
        const POINT o = ChildOrigin(c);
        // The right and bottom edges are outside: a child at x 10, 80 wide, takes 10 to 89.
        if (cx >= o.x && cy >= o.y && cx < o.x + c->clientWidth && cy < o.y + c->clientHeight) {
            found = c;
            *localX = cx - o.x;
            *localY = cy - o.y;
        }
    }
    return found;
}

bool DrawChildren(Window* top, uint32_t* argb, int pitch, int width, int height) {
    const std::vector<Window*> children = VisibleChildren(top);
    if (children.empty()) return false;
    for (Window* c : children) {
        if (c->pixels.empty()) continue;
        const POINT o = ChildOrigin(c);
        // The child's client rectangle in window pixels; each pixel takes the child's pixel
        // it covers (the picture may be scaled in full screen).
        int x0, y0, x1, y1;
        ClientToWindowPixels(top, o.x, o.y, &x0, &y0);
        ClientToWindowPixels(top, o.x + c->clientWidth, o.y + c->clientHeight, &x1, &y1);
        // Besides skipping an empty rectangle, this keeps dw and dh above zero for the divisions
        // below.
        if (x1 <= x0 || y1 <= y0) continue;
        const int64_t dw = x1 - x0, dh = y1 - y0;
        // Rows are clipped to the picture but still counted from y0, so a child hanging over the
        // top loses its upper rows instead of sliding down.
        for (int py = std::max(0, y0); py < std::min(height, y1); ++py) {
            // A child 50 rows high shown over 100 rows takes row 75 * 50 / 100 = 37 for offset 75.
            const int sy = int(int64_t(py - y0) * c->clientHeight / dh);
            const uint32_t* src = c->pixels.data() + size_t(sy) * c->clientWidth;
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(argb) + int64_t(py) * pitch);
            for (int px = std::max(0, x0); px < std::min(width, x1); ++px)
                row[px] = src[int64_t(px - x0) * c->clientWidth / dw] | 0xFF000000u;
        }
    }
    return true;
}

// ---- the push button ----------------------------------------------------------------------

namespace {

constexpr char kButtonClass[] = "BUTTON";
constexpr int kButtonTextSize = 14;

struct ButtonState {
    bool pressed = false;
};
// The map is made on first use and never deleted, so it outlives other static objects at exit.
std::map<HWND, ButtonState>& Buttons() {
    static auto* buttons = new std::map<HWND, ButtonState>;
    return *buttons;
}

void PaintButton(Window* w) {
    const bool pressed = Buttons()[w->handle].pressed;
    const int cw = w->clientWidth, ch = w->clientHeight;
    uint32_t* px = w->pixels.data();
    const int pitch = cw * 4;
    FillPixels(px, pitch, cw, ch, 0, 0, cw, ch, 0xFF606060u);                               // frame
    FillPixels(px, pitch, cw, ch, 1, 1, cw - 2, ch - 2, pressed ? 0xFFC0C0C0u : 0xFFE8E8E8u);  // face
    const std::string text = plat::Cp932ToUtf8(w->title);
    // Measures without drawing; the advance centres the label: width 80 and advance 30 start it at
    // x 25.
    const int advance = DrawText(px, pitch, cw, ch, 0, 0, text, 0, kButtonTextSize, true, false);
    const int baseline = (ch - kButtonTextSize) / 2 + TextAscent(kButtonTextSize) + (pressed ? 1 : 0);
    DrawText(px, pitch, cw, ch, (cw - advance) / 2 + (pressed ? 1 : 0), baseline, text, 0xFF000000u,
             kButtonTextSize, true, true);
    // The picture is complete now, so no paint or erase is left owing.
    w->updatePending = false;
    w->eraseOnPaint = false;
    // A child's pixels reach the screen as part of its root's picture, so the root is told.
    if (w->shown) OverlayChanged(RootOf(w));
}

}  // namespace

bool InDialog(const Window* w) {
    for (; w; w = w->parent ? LookupLocal(w->parent) : nullptr)
        if (w->drawn) return true;
    return false;
}

LRESULT CALLBACK PlainButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupLocal(hwnd);
    if (!w) return 0;
    // ControlWindowProc passes a button here only when InDialog is false, so the two procedures
    // cannot call each other endlessly.
    if (InDialog(w)) return DialogControlProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        Buttons()[hwnd] = ButtonState{};
        return 0;
    case WM_PAINT:
        PaintButton(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        Buttons()[hwnd].pressed = true;
        PaintButton(w);
        return 0;
    case WM_LBUTTONUP: {
        // A release whose press began elsewhere finds false here and is no click.
        const bool was = Buttons()[hwnd].pressed;
        Buttons()[hwnd].pressed = false;
        PaintButton(w);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // Released over the button: a click. The parent may destroy the button meanwhile, so
        // nothing of it is touched after.
        if (was && x >= 0 && y >= 0 && x < w->clientWidth && y < w->clientHeight && w->parent)
            SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(WORD(w->childId), BN_CLICKED), LPARAM(hwnd));
        return 0;
    }
    case WM_DESTROY:
        // Drops the state so that a later window with the same handle cannot inherit it.
        Buttons().erase(hwnd);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Dialog.cpp registers "BUTTON" too, and the first registration stays. Either order works, because
// both procedures choose by InDialog and hand over to each other.
void EnsureBuiltinClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainButtonProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kButtonClass;
    RegisterClassExA(&wc);
}

}  // namespace plat::user
