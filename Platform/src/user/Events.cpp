// SDL events become window messages: keys with Windows virtual-key codes, the mouse in
// client coordinates, the wheel in steps of 120, focus as activation, the window's frame
// as WM_SYSCOMMAND. Also the keyboard state, the cursor and the desktop's metrics.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Clock.h"
#include "Platform/TestUser.h"
#include "user/Remote.h"
#include "user/UserInternal.h"

namespace plat::user {

namespace {

// Indexed by virtual-key code, mouse buttons and the side-specific modifier codes included. It
// changes when an SDL event is translated, not when the program takes the message from the queue.
BYTE g_keys[256];            // bit 7 down, bit 0 toggled
POINT g_cursor{0, 0};        // desktop coordinates
// The cursor shows while this is 0 or more: one ShowCursor(FALSE) from the start gives -1 and
// hides it, and each further hide needs a show of its own.
int g_cursorCount = 0;       // the ShowCursor display counter

// While set, these values answer DesktopSize in place of the real display.
struct DesktopOverride {
    bool set = false;
    int width = 0, height = 0, bpp = 0;
} g_desktop;

struct VkEntry {
    SDL_Scancode sc;
    BYTE vk;
    // Sent as bit 24 of a key message's lParam. It tells apart keys that share a virtual key, such
    // as Enter and the keypad's Enter; right Shift, as on Windows, does not carry it.
    bool extended;
};

// One table from the key's position to the Windows virtual key.
const VkEntry kVkTable[] = {
    {SDL_SCANCODE_A, 'A', false}, {SDL_SCANCODE_B, 'B', false}, {SDL_SCANCODE_C, 'C', false},
    {SDL_SCANCODE_D, 'D', false}, {SDL_SCANCODE_E, 'E', false}, {SDL_SCANCODE_F, 'F', false},
    {SDL_SCANCODE_G, 'G', false}, {SDL_SCANCODE_H, 'H', false}, {SDL_SCANCODE_I, 'I', false},
    {SDL_SCANCODE_J, 'J', false}, {SDL_SCANCODE_K, 'K', false}, {SDL_SCANCODE_L, 'L', false},
    {SDL_SCANCODE_M, 'M', false}, {SDL_SCANCODE_N, 'N', false}, {SDL_SCANCODE_O, 'O', false},
    {SDL_SCANCODE_P, 'P', false}, {SDL_SCANCODE_Q, 'Q', false}, {SDL_SCANCODE_R, 'R', false},
    {SDL_SCANCODE_S, 'S', false}, {SDL_SCANCODE_T, 'T', false}, {SDL_SCANCODE_U, 'U', false},
    {SDL_SCANCODE_V, 'V', false}, {SDL_SCANCODE_W, 'W', false}, {SDL_SCANCODE_X, 'X', false},
    {SDL_SCANCODE_Y, 'Y', false}, {SDL_SCANCODE_Z, 'Z', false},
    {SDL_SCANCODE_1, '1', false}, {SDL_SCANCODE_2, '2', false}, {SDL_SCANCODE_3, '3', false},
    {SDL_SCANCODE_4, '4', false}, {SDL_SCANCODE_5, '5', false}, {SDL_SCANCODE_6, '6', false},
    {SDL_SCANCODE_7, '7', false}, {SDL_SCANCODE_8, '8', false}, {SDL_SCANCODE_9, '9', false},
    {SDL_SCANCODE_0, '0', false},
    {SDL_SCANCODE_RETURN, VK_RETURN, false}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false}, {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_7, false}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_3, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_4, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_6, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_6, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_PLUS, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_1, false}, {SDL_SCANCODE_GRAVE, VK_KANJI, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_F1, VK_F1, false}, {SDL_SCANCODE_F2, VK_F1 + 1, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, false}, {SDL_SCANCODE_F4, VK_F1 + 3, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, false}, {SDL_SCANCODE_F6, VK_F1 + 5, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, false}, {SDL_SCANCODE_F8, VK_F1 + 7, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, false}, {SDL_SCANCODE_F10, VK_F1 + 9, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, false}, {SDL_SCANCODE_F12, VK_F1 + 11, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false}, {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, VK_HOME, true}, {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true}, {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true}, {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true}, {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, VK_UP, true}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true}, {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, false}, {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, false}, {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, false}, {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, false}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false}, {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, false}, {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, false},
    {SDL_SCANCODE_INTERNATIONAL2, VK_KANA, false}, {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, false},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, false}, {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, false}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LALT, VK_MENU, false}, {SDL_SCANCODE_RALT, VK_MENU, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, true}, {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// Null for a key outside the table; OnKey then drops the event, and VkFromScancode answers 0.
const VkEntry* EntryOf(SDL_Scancode sc) {
    for (const VkEntry& e : kVkTable)
        if (e.sc == sc) return &e;
    return nullptr;
}

// The side-specific code that Windows keeps in the keyboard state beside the generic one.
int SideVk(SDL_Scancode sc) {
    // 0 means the key has no sides, and OnKey then sets the generic code alone.
    switch (sc) {
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    default: return 0;
    }
}

// An event whose id finds no window goes to the active one. That may be missing too, so callers
// must test for null.
Window* TargetOf(uint32_t sdlId) {
    if (Window* w = LookupSdl(sdlId)) return w;
    return LookupLocal(ActiveWindow());
}

// Stamps the message with the current time and g_cursor, so a mouse handler must call TrackCursor
// first or the message carries the previous position. w must not be null.
void Post(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = w->handle;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = plat::ClockNow();
    m.pt = g_cursor;
    Enqueue(m);
}

// px and py count from the SDL window's corner, menu row included. The window's position is read
// anew from SDL, as the user may have moved it: a window at 100,50 with the pointer at 10,20 puts
// the cursor at 110,70.
void TrackCursor(Window* w, int px, int py) {
    if (!w->sdl) return;
    SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
    g_cursor = POINT{w->x + px, w->y + py};
}

void OnKey(const SDL_KeyboardEvent& k) {
    const VkEntry* e = EntryOf(k.keysym.scancode);
    if (!e) return;
    Window* w = TargetOf(k.windowID);
    const bool down = k.type == SDL_KEYDOWN;
    // Must be read before SetKeyState, which would make it true for each press.
    const bool wasDown = KeyDown(e->vk);
    SetKeyState(e->vk, down);
    if (int side = SideVk(k.keysym.scancode)) SetKeyState(side, down);
    // The key state is already updated here, so it stays right even when no window can take the
    // message.
    if (!w) return;
    // Read after the state change: pressing Alt itself counts as Alt held, and releasing it does
    // not. The separate VK_MENU test below keeps the release a system key message all the same.
    const bool alt = KeyDown(VK_MENU);
    const bool sys = alt || e->vk == VK_F10 || (e->vk == VK_MENU);
    // The low word is the repeat count, here 1 for each message, and bits 16 to 23 hold the low
    // byte of SDL's scancode. SDL numbers the A key 4, so a plain press of A starts as 0x00040001.
    LPARAM lp = 1 | (LPARAM(k.keysym.scancode & 0xFF) << 16);
    if (e->extended) lp |= LPARAM(1) << 24;
    if (alt) lp |= LPARAM(1) << 29;
    if (down) {
        // Bit 30 says that the key was down before this message. SDL's repeat flag or our own
        // state is enough to set it, so a key marked down by the test hook also reads as held.
        if (k.repeat || wasDown) lp |= LPARAM(1) << 30;
        Post(w, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, e->vk, lp);
    } else {
        // A release has the key down before (bit 30) and now going up (bit 31), as Windows defines
        // them.
        lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
        Post(w, (sys || e->vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP, e->vk, lp);
    }
}

// 0 for the extra side buttons, which OnButton then ignores.
int ButtonVk(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return VK_LBUTTON;
    case SDL_BUTTON_RIGHT: return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
    default: return 0;
    }
}

void OnButton(const SDL_MouseButtonEvent& b) {
    Window* w = TargetOf(b.windowID);
    int vk = ButtonVk(b.button);
    if (!vk) return;
    const bool down = b.type == SDL_MOUSEBUTTONDOWN;
    // Done before any return that depends on the window or position, so a button let go outside
    // the client area does not stay down in the key state.
    SetKeyState(vk, down);
    if (!w) return;
    TrackCursor(w, b.x, b.y);
    int cx, cy;
    bool inClient = WindowToClient(w, b.x, b.y, &cx, &cy);
    // One bit for each button in buttonsInClient: a set bit means that the press was delivered to
    // the client area and its release is still owed.
    const int bit = vk == VK_LBUTTON ? 1 : vk == VK_RBUTTON ? 2 : 4;
    // A press outside the client area never sets its bit. With a menu, the left button is reported
    // as a menu hit, in desktop coordinates; other such presses post nothing.
    if (down && !inClient) {
        if (vk == VK_LBUTTON && w->menu)
            Post(w, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(g_cursor.x, g_cursor.y));
        return;
    }
    if (!down && !inClient) {
        // The press was not delivered to the client area, so a release out here is not either.
        if (!(w->buttonsInClient & bit)) return;
        // A press that began in the client area ends there, at its nearest edge.
        cx = std::clamp(b.x, 0, std::max(0, w->clientWidth - 1));
        cy = 0;
    }
    if (down) w->buttonsInClient |= bit;
    else w->buttonsInClient &= ~bit;
    UINT msg = 0;
    switch (vk) {
    case VK_LBUTTON: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case VK_RBUTTON: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    }
    // A press over a child window goes to it, and so does its release.
    Window* target = w;
    int tx = cx, ty = cy;
    // The child under a press is kept by handle and looked up again at the release, rather than
    // held as a pointer between the two events.
    if (down) {
        Window* child = ChildAt(w, cx, cy, &tx, &ty);
        w->pressChild = child ? child->handle : nullptr;
        if (child) target = child;
    } else if (Window* child = LookupLocal(w->pressChild)) {
        // The release is measured from the child's origin even when the pointer has left it, so it
        // can be negative: client point 30,40 with the child at 50,60 gives -20,-20.
        const POINT o = ChildOrigin(child);
        target = child;
        tx = cx - o.x;
        ty = cy - o.y;
        // Kept while another button is still down, so that its release finds the same child.
        if (!w->buttonsInClient) w->pressChild = nullptr;
    } else {
        w->pressChild = nullptr;  // pressed on the window itself: released there too
    }
    // The flags come from the state set above: a left press includes MK_LBUTTON, and its release
    // no longer does.
    Post(target, msg, MouseKeyFlags(), MAKELPARAM(tx, ty));
}

void OnMotion(const SDL_MouseMotionEvent& m) {
    Window* w = TargetOf(m.windowID);
    if (!w) return;
    // The cursor position follows the mouse over the menu row as well, though WM_MOUSEMOVE is
    // posted only inside the client area.
    TrackCursor(w, m.x, m.y);
    int cx, cy;
    if (WindowToClient(w, m.x, m.y, &cx, &cy)) Post(w, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(cx, cy));
}

void OnWheel(const SDL_MouseWheelEvent& e) {
    Window* w = TargetOf(e.windowID);
    if (!w) return;
    int steps = e.y;
    // SDL reports a flipped ("natural") wheel with its sign reversed; this restores the direction
    // Windows programs expect.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
    if (steps == 0) return;
    steps = std::clamp(steps, -273, 273);  // 120 * 273 still fits the signed high word
    // The steps go through short so that the sign survives in the high word: one step back is
    // -120, stored as 0xFF88. Unlike the other mouse messages this one carries desktop
    // coordinates, taken from the last tracked position.
    Post(w, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), WORD(short(steps * WHEEL_DELTA))),
         MAKELPARAM(g_cursor.x, g_cursor.y));
}

void OnWindowEvent(const SDL_WindowEvent& e) {
    // No fallback to the active window here: a frame event for an unknown window must not
    // minimize, move or close another one.
    Window* w = LookupSdl(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        Invalidate(w, nullptr, true);
        Present(w);
        break;
    case SDL_WINDOWEVENT_MOVED: {
        w->x = e.data1;
        w->y = e.data2;
        // WM_MOVE reports the client area's corner, which lies below the menu row: a window at
        // 100,50 with a row of 20 gives 100,70.
        Post(w, WM_MOVE, 0, MAKELPARAM(w->x, w->y + MenuRowOf(w)));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        // The flag lets only the change through, so a repeated event posts no second command.
        if (!w->minimized) {
            w->minimized = true;
            Post(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL also sends this event when a maximized window returns to its normal size; without
        // the flag set, that posts nothing.
        if (w->minimized) {
            w->minimized = false;
            Post(w, WM_SYSCOMMAND, SC_RESTORE, 0);
            Invalidate(w, nullptr, true);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(w);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // When focus passes between the program's own windows, the other one may already be
        // active. The late loss must then not deactivate the whole program.
        if (ActiveWindow() == w->handle) DeactivateApp();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Only a request: the window is not destroyed here, and what follows is up to the handling
        // of WM_SYSCOMMAND.
        Post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

}  // namespace

// 0 for a key outside the table.
BYTE VkFromScancode(SDL_Scancode sc) {
    const VkEntry* e = EntryOf(sc);
    return e ? e->vk : 0;
}

// The reverse of the table. Several keys can share one virtual key and the first match wins, so
// the order of rows matters: VK_OEM_6 gives the backslash key, not the non-US hash key.
// Side-specific codes such as VK_LSHIFT are not in the table and give SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeFromVk(int vk, bool right) {
    for (const VkEntry& e : kVkTable) {
        if (e.vk != vk) continue;
        // Only these three codes look at the side; for others the argument has no effect.
        if (vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU) {
            bool isRight = e.sc == SDL_SCANCODE_RCTRL || e.sc == SDL_SCANCODE_RSHIFT || e.sc == SDL_SCANCODE_RALT;
            if (isRight != right) continue;
        }
        // Plain Enter must never come out as the keypad's key, wherever the rows stand.
        if (vk == VK_RETURN && e.sc == SDL_SCANCODE_KP_ENTER) continue;
        return e.sc;
    }
    return SDL_SCANCODE_UNKNOWN;
}

void SetKeyState(int vk, bool down) {
    vk &= 255;
    if (down) {
        // The toggle bit flips only as the key goes from up to down, so auto-repeat leaves it
        // alone. Caps Lock from 0x00: press 0x81, release 0x01, press 0x80, release 0x00.
        if (!(g_keys[vk] & 0x80)) g_keys[vk] ^= 1;
        g_keys[vk] |= 0x80;
    } else {
        g_keys[vk] &= 0x7F;
    }
}

bool KeyDown(int vk) { return (g_keys[vk & 255] & 0x80) != 0; }

POINT CursorScreen() { return g_cursor; }
void SetCursorScreen(POINT p) { g_cursor = p; }

// Built from the key state, so the state must be updated before a message is posted.
WPARAM MouseKeyFlags() {
    WPARAM f = 0;
    if (KeyDown(VK_LBUTTON)) f |= MK_LBUTTON;
    if (KeyDown(VK_RBUTTON)) f |= MK_RBUTTON;
    if (KeyDown(VK_MBUTTON)) f |= MK_MBUTTON;
    if (KeyDown(VK_SHIFT)) f |= MK_SHIFT;
    if (KeyDown(VK_CONTROL)) f |= MK_CONTROL;
    return f;
}

void TranslateEvent(const SDL_Event& ev) {
    // Other kinds of event, text input among them, post nothing from here.
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(ev.key); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnButton(ev.button); break;
    case SDL_MOUSEMOTION: OnMotion(ev.motion); break;
    case SDL_MOUSEWHEEL: OnWheel(ev.wheel); break;
    case SDL_WINDOWEVENT: OnWindowEvent(ev.window); break;
    default: break;
    }
}

// 0 is no SDL window's id and stands for an event that belongs to none here.
uint32_t EventWindowId(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return ev.key.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    case SDL_TEXTEDITING: return ev.edit.windowID;
    case SDL_WINDOWEVENT: return ev.window.windowID;
    default: return 0;
    }
}

void PumpEvents() {
    // SDL's events may be pumped only on the thread that set up the video, so a call from another
    // thread does nothing.
    if (!OnUiThread()) return;
    // Runs on each call from the UI thread, even when messages are already waiting and no SDL
    // event is read.
    RemoteServe();
    // One event at a time, and only until a message is there: what follows stays with the
    // desktop, so that a loop started by this message (the menu bar's) reads it raw.
    SDL_Event ev;
    while (!QueueHasMessages() && SDL_PollEvent(&ev)) TranslateEvent(ev);
}

}  // namespace plat::user
namespace plat::test {
// Declared ahead of its definition below because DesktopSize calls it.
void SetDesktop(int width, int height, int bpp);
}
namespace plat::user {

// Looks first at the override, then at the environment, then at the first display. On false the
// three outputs are left untouched.
bool DesktopSize(int* width, int* height, int* bpp) {
    // A program started by a test may be told its desktop: SP_TEST_DESKTOP=800x600x8.
    if (const char* env = std::getenv("SP_TEST_DESKTOP"); env && !g_desktop.set) {
        int w = 0, h = 0, b = 0;
        // Text that does not give all three numbers is ignored, and the real display answers.
        if (std::sscanf(env, "%dx%dx%d", &w, &h, &b) == 3) plat::test::SetDesktop(w, h, b);
    }
    if (g_desktop.set) {
        *width = g_desktop.width;
        *height = g_desktop.height;
        *bpp = g_desktop.bpp;
        return true;
    }
    if (!EnsureVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    // For a format with 8 bits each of red, green and blue in 4 bytes, SDL says 24 and the result
    // is 32. A packed 3-byte format stays 24, and a 16-bit one stays 16.
    int b = int(SDL_BITSPERPIXEL(mode.format));
    // A 32-bit desktop reads as 24 bits of colour in SDL; Windows counts the whole pixel.
    *bpp = b == 24 && SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : b;
    return true;
}

}  // namespace plat::user

using namespace plat::user;

// ---- the test hooks --------------------------------------------------------------------------

namespace plat::test {

namespace {

void Push(SDL_Event& ev) {
    // The event queue must exist before anything can be pushed. SDL copies the event, so the
    // callers' local variables may go out of scope.
    plat::user::EnsureVideo();
    SDL_PushEvent(&ev);
}

// Without an SDL window the id is 0, and key and mouse handlers then depend on the fallback in
// TargetOf.
uint32_t IdOf(HWND hwnd) {
    SDL_Window* s = plat::SdlWindowOf(hwnd);
    return s ? SDL_GetWindowID(s) : 0;
}

}  // namespace

void SetDesktop(int width, int height, int bpp) {
    g_desktop.set = true;
    g_desktop.width = width;
    g_desktop.height = height;
    g_desktop.bpp = bpp;
}

// Clears the set flag as well, so the next DesktopSize call reads SP_TEST_DESKTOP again if it is
// there.
void ClearDesktop() { g_desktop = {}; }

// Reads a full 256 bytes, toggle bits included, and posts no messages. Null leaves the state as it
// was.
void SetKeyboardState(const BYTE* keys) {
    if (keys) std::memcpy(g_keys, keys, sizeof g_keys);
}

void SetCursorScreenPos(POINT p) { SetCursorScreen(p); }

// Only queues the event: the key state changes and the message appears when PumpEvents translates
// it, not on return. A code without a key in the table is pushed as an unknown scancode, which
// OnKey drops.
void InjectKey(HWND hwnd, int vk, bool down, bool repeat, bool rightSide) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = IdOf(hwnd);
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = ScancodeFromVk(vk, rightSide);
    Push(ev);
}

void InjectText(HWND hwnd, const char* utf8) {
    // As the desktop does, a long text comes in several events, split between characters.
    const std::string text = utf8 ? utf8 : "";
    size_t start = 0;
    while (start < text.size()) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = IdOf(hwnd);
        // One byte is kept for the terminator, which leaves 31 in SDL's 32-byte field. The loop
        // steps back while the next piece would begin inside a UTF-8 character: eleven 3-byte
        // characters (33 bytes) go as 30 and 3. It stops one byte past start, so even malformed
        // text moves forward and the outer loop ends.
        size_t end = std::min(text.size(), start + sizeof ev.text.text - 1);
        while (end > start + 1 && end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
        std::memcpy(ev.text.text, text.data() + start, end - start);
        ev.text.text[end - start] = '\0';
        Push(ev);
        start = end;
    }
}

// px and py are pixels of the SDL window, so this can also press on the menu row. Button 2 is
// right, 3 is middle and other numbers are left.
void InjectButtonAt(HWND hwnd, int button, bool down, int px, int py) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = IdOf(hwnd);
    ev.button.button = uint8_t(button == 2 ? SDL_BUTTON_RIGHT : button == 3 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT);
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = px;
    ev.button.y = py;
    Push(ev);
}

// Turns client coordinates into window pixels, which OnButton turns back. Without a window the
// numbers pass through unchanged.
void InjectButton(HWND hwnd, int button, bool down, int clientX, int clientY) {
    Window* w = LookupLocal(hwnd);
    int px = clientX, py = clientY;
    if (w) ClientToWindowPixels(w, clientX, clientY, &px, &py);
    InjectButtonAt(hwnd, button, down, px, py);
}

// Pushes the event alone and does not move the real pointer; g_cursor follows once it is
// translated.
void InjectMoveAt(HWND hwnd, int px, int py) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = IdOf(hwnd);
    ev.motion.x = px;
    ev.motion.y = py;
    Push(ev);
}

void InjectMove(HWND hwnd, int clientX, int clientY) {
    Window* w = LookupLocal(hwnd);
    int px = clientX, py = clientY;
    if (w) ClientToWindowPixels(w, clientX, clientY, &px, &py);
    InjectMoveAt(hwnd, px, py);
}

// Carries no position: the message takes the last tracked cursor, so inject a move first if the
// place matters. Positive steps turn the wheel away from the user.
void InjectWheel(HWND hwnd, int steps) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = IdOf(hwnd);
    ev.wheel.y = steps;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(ev);
}

// data1 and data2 stay 0, which is enough for focus, close, minimize and restore. A moved event
// sent this way would put the window at 0,0.
static void InjectWindowEvent(HWND hwnd, uint8_t what) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = IdOf(hwnd);
    ev.window.event = what;
    Push(ev);
}

void InjectFocus(HWND hwnd, bool gained) {
    InjectWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}
void InjectClose(HWND hwnd) { InjectWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }
void InjectMinimize(HWND hwnd) { InjectWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED); }
void InjectRestore(HWND hwnd) { InjectWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED); }

}  // namespace plat::test

// ---- the public functions --------------------------------------------------------------------

int GetSystemMetrics(int index) {
    int w = 0, h = 0, bpp = 0;
    switch (index) {
    // 0 when the desktop's size cannot be found, the same answer as for an index not handled here.
    case SM_CXSCREEN: return DesktopSize(&w, &h, &bpp) ? w : 0;
    case SM_CYSCREEN: return DesktopSize(&w, &h, &bpp) ? h : 0;
    case SM_CYMENU: return 20;
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER: return 0;  // the desktop's frame lies outside the layer's windows
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

// Answers with the position last tracked or set, without asking the desktop.
BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    *point = CursorScreen();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Stored first, so the new position holds even when no window lies under it and the real
    // pointer stays put.
    SetCursorScreen(POINT{x, y});
    for (HWND h : TopLevelWindows()) {
        Window* w = LookupLocal(h);
        if (!w || !w->sdl || !w->shown) continue;
        SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
        int pw, ph;
        SDL_GetWindowSize(w->sdl, &pw, &ph);
        // The right and bottom edges are outside: a window at 100 with width 640 covers 100 to
        // 739.
        if (x >= w->x && y >= w->y && x < w->x + pw && y < w->y + ph) {
            SDL_WarpMouseInWindow(w->sdl, x - w->x, y - w->y);
            break;
        }
    }
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    Window* w = LookupLocal(hwnd);
    if (!w || !point) return FALSE;
    if (w->sdl) SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
    int px = point->x - w->x, py = point->y - w->y;
    // The client picture is drawn at an offset and perhaps scaled, so both are undone: with 640
    // client pixels drawn 1280 wide from 0, window pixel 300 becomes 150. The product is taken in
    // 64 bits against overflow, and the minimum of 1 prevents a division by zero.
    if (w->placed) {
        const plat::ClientPlacement& p = w->placement;
        point->x = LONG(int64_t(px - p.x) * w->clientWidth / std::max(1, p.drawWidth));
        point->y = LONG(int64_t(py - p.y) * w->clientHeight / std::max(1, p.drawHeight));
    } else {
        point->x = px;
        point->y = py - MenuRowOf(w);
    }
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    Window* w = LookupLocal(hwnd);
    if (!w || !point) return FALSE;
    if (w->sdl) SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
    int px, py;
    // Covers both the placed and the plain layout, so the way back in ScreenToClient must stay in
    // step with it.
    ClientToWindowPixels(w, point->x, point->y, &px, &py);
    point->x = w->x + px;
    point->y = w->y + py;
    return TRUE;
}

int ShowCursor(BOOL show) {
    g_cursorCount += show ? 1 : -1;
    // Before the video is up only the count changes; SDL hears of it at the next call made after
    // that.
    if (VideoReady()) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

BOOL GetKeyboardState(BYTE* keys) {
    if (!keys) return FALSE;
    std::memcpy(keys, g_keys, 256);
    return TRUE;
}

SHORT GetKeyState(int vk) {
    BYTE k = g_keys[vk & 255];
    // The high bit makes the result negative while the key is down: a stored 0x81 gives 0x8001,
    // and 0x01 gives 1.
    return SHORT((k & 0x80 ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
    // Reads the same table as GetKeyState, so a loop that waits on it sees no change until events
    // are pumped. The low bit is always 0.
    return SHORT(KeyDown(vk) ? 0x8000 : 0);
}

HCURSOR SetCursor(HCURSOR cursor) {
    // Only remembers the handle so that the next call can return it; the first call returns null,
    // and the pointer's look does not change here.
    static HCURSOR current = nullptr;
    HCURSOR old = current;
    current = cursor;
    return old;
}
