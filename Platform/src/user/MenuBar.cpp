// The menu bar the layer draws in a window's menu row, its drop-down menus, and the
// tracking loop that runs while one is open (as the desktop's own menu loop does: the
// program's loop waits until the player picks an item or closes the menu).
#include <algorithm>
#include <cctype>

#include "Platform/Encoding.h"
#include "Platform/TestUser.h"
#include "user/UserInternal.h"

namespace plat::user {

namespace {

// Height of the bar strip. BarRects gives each entry this height and DrawMenuOverlay fills it, so
// a click is tested against the same pixels that were painted.
constexpr int kRow = 20;
constexpr int kTextPx = 12;
constexpr int kBarPad = 7;
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
// Left margin of the text in a drop-down. Item rectangles start 2 pixels inside the frame and the
// text is drawn at r.left + 24 - 2, so it lands exactly 24 pixels from the frame's edge.
constexpr int kPopupLeft = 24;
constexpr int kPopupRight = 20;

constexpr uint32_t kBarColor = 0xFFF0F0F0u;
constexpr uint32_t kTextColor = 0xFF000000u;
constexpr uint32_t kGreyText = 0xFF6D6D6Du;
constexpr uint32_t kOpenColor = 0xFFCCE8FFu;
constexpr uint32_t kOpenBorder = 0xFF99D1FFu;
constexpr uint32_t kPopupColor = 0xFFF2F2F2u;
constexpr uint32_t kPopupBorder = 0xFF979797u;
constexpr uint32_t kHotColor = 0xFF91C9F7u;
constexpr uint32_t kSeparatorColor = 0xFFD7D7D7u;

// State of the one menu that can be open at a time. A null hwnd means no tracking loop is running.
// DrawMenuOverlay reads it to paint the open entry, and -1 in either index means none.
struct Track {
    HWND hwnd = nullptr;
    int open = -1;  // the bar entry whose menu is open
    int hot = -1;   // the item under the pointer or the keys
};
Track g_track;

// Child windows never have a bar. A placed window with its menu over the client area has no menu
// row of its own, so there the menu handle decides instead of MenuRowOf.
bool HasBar(const Window* w) {
    if (w->parent) return false;
    if (w->placed && w->placement.menuOverClient) return w->menu != nullptr;
    return MenuRowOf(w) > 0;
}

// The bar's origin in window pixels and its width.
void BarOrigin(const Window* w, int* x, int* y, int* width) {
    // A placed window draws the bar at its placement's origin and across the drawn width, not at
    // the corner of the SDL window.
    if (w->placed && w->placement.menuOverClient) {
        *x = w->placement.x;
        *y = w->placement.y;
        *width = w->placement.drawWidth;
        return;
    }
    *x = 0;
    *y = 0;
    // The client width stands in as long as there is no SDL window to ask.
    int pw = w->clientWidth, ph = 0;
    if (w->sdl) SDL_GetWindowSize(w->sdl, &pw, &ph);
    *width = pw;
}

// DrawText without a pixel buffer serves as a measurement: its return value is taken as the width.
// The mnemonic argument matches the one used for painting, so both treat '&' alike.
int TextWidth(const std::string& cp932) {
    return DrawText(nullptr, 0, 0, 0, 0, 0, plat::Cp932ToUtf8(cp932), 0, kTextPx, true, false);
}

// Rectangles of the bar entries, left to right without gaps, with the same indices as the menu's
// items. A text 40 pixels wide gives an entry of 40 + 2 * 7 = 54, and the next one starts there.
// Without a menu the list is empty.
std::vector<RECT> BarRects(const Window* w) {
    std::vector<RECT> out;
    Menu* m = LookupMenu(w->menu);
    if (!m) return out;
    int x, y, width;
    BarOrigin(w, &x, &y, &width);
    int pen = x;
    for (const MenuItem& it : m->items) {
        int tw = TextWidth(it.text) + 2 * kBarPad;
        out.push_back(RECT{pen, y, pen + tw, y + kRow});
        pen += tw;
    }
    return out;
}

// Geometry of one drop-down. Separators get a rectangle too, so an index into items is also an
// index into the menu's items.
struct PopupLayout {
    RECT frame{};
    std::vector<RECT> items;
};

// Lays out the drop-down below a bar entry, whether or not it is open. With the bar at y = 0, two
// items and then a separator take 22..44, 44..66 and 66..75, and the frame ends at 77. An entry
// without a submenu gives an empty layout, which no point hits.
PopupLayout PopupOf(const Window* w, int entry) {
    PopupLayout p;
    Menu* bar = LookupMenu(w->menu);
    std::vector<RECT> rects = BarRects(w);
    // This check must come before rects is indexed, since entry may be -1 or beyond the bar.
    if (!bar || entry < 0 || size_t(entry) >= bar->items.size()) return p;
    Menu* m = LookupMenu(bar->items[size_t(entry)].sub);
    if (!m) return p;
    // Narrow menus still get 60 pixels for text, so the frame is at least 24 + 60 + 20 = 104 wide.
    int widest = 60;
    for (const MenuItem& it : m->items)
        if (!(it.flags & MF_SEPARATOR)) widest = std::max(widest, TextWidth(it.text));
    int x = rects[size_t(entry)].left, y = rects[size_t(entry)].bottom;
    int width = kPopupLeft + widest + kPopupRight;
    int pen = y + 2;
    for (const MenuItem& it : m->items) {
        int h = (it.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        p.items.push_back(RECT{x + 2, pen, x + width - 2, pen + h});
        pen += h;
    }
    p.frame = RECT{x, y, x + width, pen + 2};
    return p;
}

// Right and bottom edges are outside, so neighbouring entries that share an edge cannot both be
// hit.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int HitBar(const Window* w, int px, int py) {
    std::vector<RECT> rects = BarRects(w);
    for (size_t i = 0; i < rects.size(); ++i)
        if (Inside(rects[i], px, py)) return int(i);
    return -1;
}

// Looks the open entry's submenu up anew on each call, because the program may change or destroy
// menus while one is open. Null when nothing is open or the entry has no submenu.
Menu* OpenMenu(const Window* w) {
    Menu* bar = LookupMenu(w->menu);
    if (!bar || g_track.open < 0 || size_t(g_track.open) >= bar->items.size()) return nullptr;
    return LookupMenu(bar->items[size_t(g_track.open)].sub);
}

// Whether choosing the item yields a command. Items that lead to a further submenu are excluded,
// because tracking shows a single level below the bar.
bool Pickable(const MenuItem& it) { return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }

// Draws the border one pixel thick inside the rectangle, as right and bottom are exclusive.
void Outline(uint32_t* argb, int pitch, int width, int height, const RECT& r, uint32_t c) {
    FillPixels(argb, pitch, width, height, r.left, r.top, r.right - r.left, 1, c);
    FillPixels(argb, pitch, width, height, r.left, r.bottom - 1, r.right - r.left, 1, c);
    FillPixels(argb, pitch, width, height, r.left, r.top, 1, r.bottom - r.top, c);
    FillPixels(argb, pitch, width, height, r.right - 1, r.top, 1, r.bottom - r.top, c);
}

// Switches tracking to a bar entry. The highlight is cleared because its index belonged to the
// previous menu. WM_INITMENUPOPUP goes to the program before the redraw is requested, so items it
// greys or enables there show correctly at once.
void OpenEntry(Window* w, int entry) {
    g_track.open = entry;
    g_track.hot = -1;
    Menu* bar = LookupMenu(w->menu);
    if (bar && entry >= 0 && size_t(entry) < bar->items.size() && bar->items[size_t(entry)].sub)
        CallProc(w, WM_INITMENUPOPUP, WPARAM(bar->items[size_t(entry)].sub), entry);
    OverlayChanged(w);
}

}  // namespace

// Paints the bar and, while this window is being tracked, the open drop-down on top. Returns false
// when the window has no bar and nothing was drawn.
bool DrawMenuOverlay(Window* w, uint32_t* argb, int pitch, int width, int height) {
    if (!HasBar(w)) return false;
    int x, y, bw;
    BarOrigin(w, &x, &y, &bw);
    FillPixels(argb, pitch, width, height, x, y, bw, kRow, kBarColor);
    Menu* bar = LookupMenu(w->menu);
    // The strip has been filled already, so this still counts as drawn.
    if (!bar) return true;
    std::vector<RECT> rects = BarRects(w);
    const int ascent = TextAscent(kTextPx);
    const bool tracking = g_track.hwnd == w->handle;
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (tracking && int(i) == g_track.open) {
            FillPixels(argb, pitch, width, height, r.left, r.top, r.right - r.left, r.bottom - r.top, kOpenColor);
            Outline(argb, pitch, width, height, r, kOpenBorder);
        }
        const MenuItem& it = bar->items[i];
        uint32_t c = (it.flags & (MF_GRAYED | MF_DISABLED)) ? kGreyText : kTextColor;
        int base = r.top + (kRow - kTextPx) / 2 + ascent - 1;
        DrawText(argb, pitch, width, height, r.left + kBarPad, base, plat::Cp932ToUtf8(it.text), c, kTextPx, true, true);
    }
    if (!tracking) return true;
    Menu* m = OpenMenu(w);
    if (!m) return true;
    PopupLayout p = PopupOf(w, g_track.open);
    const RECT& f = p.frame;
    FillPixels(argb, pitch, width, height, f.left, f.top, f.right - f.left, f.bottom - f.top, kPopupColor);
    Outline(argb, pitch, width, height, f, kPopupBorder);
    // Both lists are bounded, since the menu and its layout come from separate lookups.
    for (size_t i = 0; i < m->items.size() && i < p.items.size(); ++i) {
        const MenuItem& it = m->items[i];
        const RECT& r = p.items[i];
        if (it.flags & MF_SEPARATOR) {
            // The line runs from 20 pixels right of the row's start to 4 pixels before its end.
            // For a row at 66..75 it lies at y = 70.
            FillPixels(argb, pitch, width, height, r.left + kPopupLeft - 4, (r.top + r.bottom) / 2, r.right - r.left - kPopupLeft, 1, kSeparatorColor);
            continue;
        }
        const bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (int(i) == g_track.hot) FillPixels(argb, pitch, width, height, r.left, r.top, r.right - r.left, r.bottom - r.top, kHotColor);
        int base = r.top + (kItemHeight - kTextPx) / 2 + ascent - 1;
        DrawText(argb, pitch, width, height, r.left + kPopupLeft - 2, base, plat::Cp932ToUtf8(it.text),
                 grey ? kGreyText : kTextColor, kTextPx, true, true);
    }
    return true;
}

// Runs a whole menu session for a press at px, py and returns when the menu has closed. It does
// nothing if the press misses the bar or another session is running, because g_track holds just
// one.
void TrackMenuBar(Window* w, int px, int py) {
    if (!w || !LookupMenu(w->menu) || g_track.hwnd) return;
    int entry = HitBar(w, px, py);
    if (entry < 0) return;
    HWND hwnd = w->handle;
    CallProc(w, WM_ENTERMENULOOP, FALSE, 0);
    // The program's window procedure may have destroyed the window, so the pointer is fetched
    // again by handle after each message.
    if (!(w = LookupLocal(hwnd))) return;
    CallProc(w, WM_INITMENU, WPARAM(w->menu), 0);
    if (!(w = LookupLocal(hwnd))) return;
    // Tracking must be set before OpenEntry, which fills in the open entry and asks for a redraw
    // that depends on it.
    g_track = Track{hwnd, -1, -1};
    OpenEntry(w, entry);

    UINT command = 0;
    bool done = false;
    bool pressedInside = true;  // the press that opened the menu is still down
    while (!done) {
        w = LookupLocal(hwnd);
        if (!w || QuitPending() || !w->shown) break;
        SDL_Event ev;
        // The timeout brings the loop back to the checks above even without input, so a quit or a
        // hidden window ends it within about 100 ms.
        if (!SDL_WaitEventTimeout(&ev, 100)) continue;
        Menu* m = OpenMenu(w);
        // The layout belongs to the menu that was open before this event. The handlers below
        // hit-test against it before they switch entries.
        PopupLayout p = PopupOf(w, g_track.open);
        auto hitItem = [&](int x, int y) {
            for (size_t i = 0; i < p.items.size(); ++i)
                if (Inside(p.items[i], x, y)) return int(i);
            return -1;
        };
        switch (ev.type) {
        case SDL_MOUSEMOTION: {
            int b = HitBar(w, ev.motion.x, ev.motion.y);
            // Once a menu is open, moving over another bar entry opens that one without a click.
            if (b >= 0 && b != g_track.open) {
                OpenEntry(w, b);
            } else {
                int h = hitItem(ev.motion.x, ev.motion.y);
                // A separator never becomes hot, so moving onto one leaves the previous item lit.
                // Greyed items may light up, but Pickable keeps them from being chosen.
                if (h != g_track.hot && (h < 0 || (m && !(m->items[size_t(h)].flags & MF_SEPARATOR)))) {
                    g_track.hot = h;
                    OverlayChanged(w);
                }
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            if (ev.button.button != SDL_BUTTON_LEFT) break;
            int b = HitBar(w, ev.button.x, ev.button.y);
            if (b >= 0) {
                if (b == g_track.open) done = true;  // a second press on the entry closes it
                else OpenEntry(w, b);
                pressedInside = true;
            } else if (hitItem(ev.button.x, ev.button.y) >= 0) {
                pressedInside = true;
            } else if (!Inside(p.frame, ev.button.x, ev.button.y)) {
                done = true;  // a press outside closes the menu and goes nowhere else
            }
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            // Supports both ways of using a menu. Releasing the opening press on the bar hits no
            // item, so the menu stays open for a later click, while dragging to an item and
            // releasing there picks it.
            if (ev.button.button != SDL_BUTTON_LEFT || !pressedInside) break;
            int h = hitItem(ev.button.x, ev.button.y);
            if (h >= 0 && m && size_t(h) < m->items.size() && Pickable(m->items[size_t(h)])) {
                command = m->items[size_t(h)].id;
                done = true;
            }
            pressedInside = false;
            break;
        }
        case SDL_KEYDOWN: {
            Menu* bar = LookupMenu(w->menu);
            int count = bar ? int(bar->items.size()) : 0;
            switch (ev.key.keysym.scancode) {
            case SDL_SCANCODE_ESCAPE: done = true; break;
            // Adding count - 1 steps back without going negative: from entry 0 of 3 it gives (0 +
            // 2) % 3 = 2.
            case SDL_SCANCODE_LEFT: if (count) OpenEntry(w, (g_track.open + count - 1) % count); break;
            case SDL_SCANCODE_RIGHT: if (count) OpenEntry(w, (g_track.open + 1) % count); break;
            case SDL_SCANCODE_UP:
            case SDL_SCANCODE_DOWN: {
                if (!m || m->items.empty()) break;
                // Moving up is a step of n - 1 modulo n. With five items and none lit, Down starts
                // from 4 and lands on 0, and Up starts from 0 and lands on 4.
                int n = int(m->items.size()), step = ev.key.keysym.scancode == SDL_SCANCODE_UP ? n - 1 : 1;
                int h = g_track.hot < 0 ? (step == 1 ? n - 1 : 0) : g_track.hot;
                // At most n steps, so a menu made of separators alone cannot hang the loop.
                for (int k = 0; k < n; ++k) {
                    h = (h + step) % n;
                    if (!(m->items[size_t(h)].flags & MF_SEPARATOR)) break;
                }
                g_track.hot = h;
                OverlayChanged(w);
                break;
            }
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER:
                if (m && g_track.hot >= 0 && size_t(g_track.hot) < m->items.size() &&
                    Pickable(m->items[size_t(g_track.hot)])) {
                    command = m->items[size_t(g_track.hot)].id;
                    done = true;
                }
                break;
            default: {
                // A letter picks the item whose mnemonic it is.
                const int key = VkFromScancode(ev.key.keysym.scancode);
                if (!m || key < 'A' || key > 'Z') break;
                for (const MenuItem& it : m->items) {
                    // Searching bytes is correct for CP932 text, because the second byte of a
                    // two-byte character is never as low as '&'.
                    size_t amp = it.text.find('&');
                    if (amp == std::string::npos || amp + 1 >= it.text.size()) continue;
                    if (std::toupper(uint8_t(it.text[amp + 1])) == key && Pickable(it)) {
                        command = it.id;
                        done = true;
                        break;
                    }
                }
                break;
            }
            }
            break;
        }
        case SDL_KEYUP:
        case SDL_MOUSEWHEEL:
        case SDL_TEXTINPUT:
            break;  // the menu takes the keys and the wheel while it is open
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                ev.window.event == SDL_WINDOWEVENT_CLOSE)
                done = true;
            // The event is passed on even when it closes the menu, so the window's own state still
            // follows it.
            TranslateEvent(ev);
            break;
        default:
            TranslateEvent(ev);
            break;
        }
    }
    // Cleared before the redraw and the exit message, so the drop-down disappears and a handler
    // may start a new session.
    g_track = Track{};
    if ((w = LookupLocal(hwnd))) {
        OverlayChanged(w);
        CallProc(w, WM_EXITMENULOOP, FALSE, 0);
        // Posted rather than sent, so the command reaches the program through its message queue
        // after the loop has ended. Zero means nothing was picked, so an item with id 0 posts
        // nothing.
        if (command) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
}

}  // namespace plat::user

// Gives tests the rectangle of a bar entry (item below 0) or of an item in its drop-down, from the
// same layout code that painting uses. The menu need not be open. Out is left untouched on
// failure.
bool plat::test::MenuItemRect(HWND hwnd, int barIndex, int item, RECT* out) {
    using namespace plat::user;
    Window* w = LookupLocal(hwnd);
    if (!w || !out) return false;
    std::vector<RECT> bar = BarRects(w);
    if (barIndex < 0 || size_t(barIndex) >= bar.size()) return false;
    if (item < 0) {
        *out = bar[size_t(barIndex)];
        return true;
    }
    PopupLayout p = PopupOf(w, barIndex);
    if (size_t(item) >= p.items.size()) return false;
    *out = p.items[size_t(item)];
    return true;
}
