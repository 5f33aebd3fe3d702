// MessageBoxA: the desktop's own box through SDL, or, where the desktop cannot show one
// (no helper program, a display without a window manager), a box the layer draws in the game
// window, which also shows over full screen. Tests answer through ScriptedMessageBoxes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/TestUser.h"
#include "user/UserInternal.h"

namespace plat::test {

namespace {
// Not owned. While this is set, MessageBoxA answers from that object and reaches neither the
// environment variables nor SDL.
ScriptedMessageBoxes* g_scripted = nullptr;
}

ScriptedMessageBoxes::ScriptedMessageBoxes() { g_scripted = this; }
ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    // The object made last holds the registration, so an older one that dies later must not clear
    // it.
    if (g_scripted == this) g_scripted = nullptr;
}

}  // namespace plat::test

namespace plat::user {

namespace {

// The label points at a string literal, so buttons can be copied freely and their text handed to
// SDL without a lifetime concern.
struct Button {
    int id;
    const char* label;  // UTF-8
};

// u8 literals have the type char8_t, which does not convert to const char* by itself; the cast
// keeps the bytes as they are.
const char* U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The order here is the order on screen, and DefaultIndex counts along it. The list is never
// empty, since unknown types fall back to a lone OK; callers index into it and take a remainder by
// its size without checking.
std::vector<Button> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, U(u8"キャンセル")}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, U(u8"中止(&A)")}, {IDRETRY, U(u8"再試行(&R)")}, {IDIGNORE, U(u8"無視(&I)")}};
    case MB_YESNOCANCEL: return {{IDYES, U(u8"はい(&Y)")}, {IDNO, U(u8"いいえ(&N)")}, {IDCANCEL, U(u8"キャンセル")}};
    case MB_YESNO: return {{IDYES, U(u8"はい(&Y)")}, {IDNO, U(u8"いいえ(&N)")}};
    case MB_RETRYCANCEL: return {{IDRETRY, U(u8"再試行(&R)")}, {IDCANCEL, U(u8"キャンセル")}};
    default: return {{IDOK, "OK"}};
    }
}

// Gives an index into the list of ButtonsOf, not an id. A default the box does not have falls back
// to the first button: MB_YESNO with MB_DEFBUTTON3 gives d = 2, which is not below the count of 2,
// so the result is 0.
size_t DefaultIndex(UINT type, size_t count) {
    size_t d = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    return d < count ? d : 0;
}

// The answer to Esc or the frame's close button: Cancel when there is one, OK for a lone OK,
// nothing otherwise (a Yes/No question must be answered).
int EscapeAnswer(const std::vector<Button>& b) {
    for (const Button& x : b)
        if (x.id == IDCANCEL) return IDCANCEL;
    // Zero serves as "no answer" because none of the button ids is 0. Abort/Retry/Ignore has three
    // buttons and no Cancel, so it ends here with 0.
    return b.size() == 1 ? b[0].id : 0;
}

// ---- the drawn box --------------------------------------------------------------------------

constexpr int kPx = 12;
constexpr int kLine = 18;
constexpr int kPad = 16;
constexpr int kCaption = 22;
constexpr int kButtonW = 88;
constexpr int kButtonH = 24;
constexpr int kButtonGap = 8;

// State of one drawn box, shared by the event loop, Layout and Paint. The host is kept as a
// handle, not a pointer, so that it can be looked up again after events may have destroyed the
// window. It stays null when the box has a window of its own. The rectangles run parallel to the
// buttons, and a pressed value of -1 means that no button is held down.
struct DrawnBox {
    HWND host = nullptr;
    std::string caption;
    std::vector<std::string> lines;
    std::vector<Button> buttons;
    size_t focus = 0;
    int pressed = -1;
    RECT frame{};
    std::vector<RECT> buttonRects;
};
// Points at a local variable of the innermost running RunDrawnBox, and is null when no box is
// drawn. DrawBoxOverlay reads it to paint the box into its host.
DrawnBox* g_box = nullptr;

// Measures by calling DrawText with no pixel buffer. The mnemonics flag must be the one used for
// painting, or centred labels would be placed by the wrong width.
int Width(const std::string& s, bool mnemonics) { return DrawText(nullptr, 0, 0, 0, 0, 0, s, 0, kPx, mnemonics, false); }

// Fills the frame and button rectangles from the texts and the area, and must run before Paint or
// HitButton. One short line with OK and Cancel in a 640 by 480 area: the buttons need 2 * 88 + 8 =
// 184, so the minimum width of 260 wins; the height is 22 + 16 + 18 + 16 + 24 + 16 = 112; the
// frame starts at (190, 184).
void Layout(DrawnBox& b, int areaX, int areaY, int areaW, int areaH) {
    int textW = Width(b.caption, false);
    for (const std::string& l : b.lines) textW = std::max(textW, Width(l, false));
    int buttonsW = int(b.buttons.size()) * kButtonW + int(b.buttons.size() - 1) * kButtonGap;
    int w = std::max({260, textW + 2 * kPad, buttonsW + 2 * kPad});
    w = std::min(w, std::max(120, areaW - 8));
    int h = kCaption + kPad + int(b.lines.size()) * kLine + kPad + kButtonH + kPad;
    // A box taller than the area starts at its top edge, so the caption stays visible and the
    // overflow goes to the bottom.
    int x = areaX + (areaW - w) / 2, y = areaY + std::max(0, (areaH - h) / 2);
    b.frame = RECT{x, y, x + w, y + h};
    // Layout can run twice on the same box, so the old rectangles must go first or the indices
    // would no longer match the buttons.
    b.buttonRects.clear();
    int bx = x + (w - buttonsW) / 2, by = y + h - kPad - kButtonH;
    for (size_t i = 0; i < b.buttons.size(); ++i) {
        b.buttonRects.push_back(RECT{bx, by, bx + kButtonW, by + kButtonH});
        bx += kButtonW + kButtonGap;
    }
}

// Paints from back to front, each fill covering part of the one before. The pitch is in bytes. The
// box is only read here, so it can be repainted at any time from the same state.
void Paint(const DrawnBox& b, uint32_t* argb, int pitch, int width, int height) {
    const RECT& f = b.frame;
    const int ascent = TextAscent(kPx);
    // One pixel larger than the frame on each side; what the next fill leaves uncovered is the
    // border.
    FillPixels(argb, pitch, width, height, f.left - 1, f.top - 1, f.right - f.left + 2, f.bottom - f.top + 2, 0xFF5A5A5Au);
    FillPixels(argb, pitch, width, height, f.left, f.top, f.right - f.left, f.bottom - f.top, 0xFFF0F0F0u);
    FillPixels(argb, pitch, width, height, f.left, f.top, f.right - f.left, kCaption, 0xFF2B579Au);
    DrawText(argb, pitch, width, height, f.left + 8, f.top + (kCaption - kPx) / 2 + ascent - 1, b.caption, 0xFFFFFFFFu, kPx, false, true);
    int y = f.top + kCaption + kPad;
    for (const std::string& l : b.lines) {
        DrawText(argb, pitch, width, height, f.left + kPad, y + ascent, l, 0xFF000000u, kPx, false, true);
        y += kLine;
    }
    for (size_t i = 0; i < b.buttons.size(); ++i) {
        const RECT& r = b.buttonRects[i];
        bool focus = i == b.focus;
        FillPixels(argb, pitch, width, height, r.left, r.top, r.right - r.left, r.bottom - r.top, focus ? 0xFF0078D7u : 0xFFADADADu);
        // Inset by one pixel, so the fill before it remains as an outline whose colour shows the
        // focus.
        FillPixels(argb, pitch, width, height, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2,
                   int(i) == b.pressed ? 0xFFCCE4F7u : 0xFFE1E1E1u);
        int tw = Width(b.buttons[i].label, true);
        DrawText(argb, pitch, width, height, r.left + (kButtonW - tw) / 2, r.top + (kButtonH - kPx) / 2 + ascent - 1,
                 b.buttons[i].label, 0xFF000000u, kPx, true, true);
    }
}

int HitButton(const DrawnBox& b, int x, int y) {
    for (size_t i = 0; i < b.buttonRects.size(); ++i) {
        const RECT& r = b.buttonRects[i];
        // Right and bottom edges are exclusive, as in the fills: a button from 100 to 188 is hit
        // at 187 but not at 188.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int(i);
    }
    return -1;
}

}  // namespace

// Picks the window to draw in: the owner, then the active window, then the first usable top-level
// window. A hidden or minimized window is passed over because a box drawn there could not be seen
// or answered.
Window* BoxHostFor(HWND owner) {
    auto usable = [](Window* w) { return w && w->sdl && w->shown && !w->minimized ? w : nullptr; };
    if (Window* w = usable(LookupLocal(owner))) return w;
    if (Window* w = usable(LookupLocal(ActiveWindow()))) return w;
    for (HWND h : TopLevelWindows())
        if (Window* w = usable(LookupLocal(h))) return w;
    return nullptr;
}

namespace {

// Runs the drawn box in the host window, or in a window of its own when there is none.
int RunDrawnBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    // Without video there is nothing to draw on, and 0 tells the caller that no button was chosen.
    if (!EnsureVideo()) return 0;
    DrawnBox box;
    box.caption = caption;
    size_t start = 0;
    // Splits at line feeds and drops a carriage return before them, so "a\r\nb" gives "a" and "b".
    // Empty text still gives one empty line, and a trailing line feed adds one.
    for (;;) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        box.lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    box.buttons = ButtonsOf(type);
    box.focus = DefaultIndex(type, box.buttons.size());

    Window* host = BoxHostFor(owner);
    SDL_Window* own = nullptr;
    int areaW = 0, areaH = 0;
    if (host) {
        box.host = host->handle;
        SDL_GetWindowSize(host->sdl, &areaW, &areaH);
    } else {
        // A first layout in a large area only finds the size the box wants; the two extra pixels
        // are for the border outside the frame.
        Layout(box, 0, 0, 4096, 4096);
        areaW = box.frame.right - box.frame.left + 2;
        areaH = box.frame.bottom - box.frame.top + 2;
        own = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, areaW, areaH,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!own) {
            // With no window to draw in, the message goes to stderr and the default button
            // answers, so the program does not hang.
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return box.buttons[box.focus].id;
        }
        SDL_RaiseWindow(own);
    }
    Layout(box, 0, 0, areaW, areaH);
    const uint32_t ownId = own ? SDL_GetWindowID(own) : 0;
    const uint32_t hostId = host ? host->sdlId : 0;

    // A box can open while another is running, since TranslateEvent is called from the loop. The
    // outer one is put back at the end, so every path from here on must reach that line: the
    // pointer would otherwise outlive the local box.
    DrawnBox* outer = g_box;
    g_box = &box;
    // Brings the current state to the screen. In its own window the box is painted into a buffer
    // and blitted, which converts to the window's pixel format; in a host window it only reports
    // the change, and the pixels come through DrawBoxOverlay.
    auto show = [&] {
        if (own) {
            SDL_Surface* s = SDL_GetWindowSurface(own);
            if (!s) return;
            std::vector<uint32_t> frame(size_t(areaW) * areaH, 0xFF000000u);
            Paint(box, frame.data(), areaW * 4, areaW, areaH);
            // This surface borrows the buffer's memory, so it is freed before the buffer goes out
            // of scope.
            SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), areaW, areaH, 32, areaW * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
            if (src) {
                SDL_BlitSurface(src, nullptr, s, nullptr);
                SDL_FreeSurface(src);
            }
            SDL_UpdateWindowSurface(own);
        } else if (Window* w = LookupLocal(box.host)) {
            OverlayChanged(w);
        }
    };
    show();
    int answer = 0;
    const int escape = EscapeAnswer(box.buttons);
    while (!answer) {
        // An event passed on may have destroyed the host. The box can then no longer be seen, so
        // it ends with the escape answer or, failing that, the focused button.
        if (box.host && !LookupLocal(box.host)) {
            answer = escape ? escape : box.buttons[box.focus].id;
            break;
        }
        SDL_Event ev;
        // The timeout brings the loop back to the host check even when no events arrive.
        if (!SDL_WaitEventTimeout(&ev, 100)) continue;
        // Only the button, key-down and window events below ask whose they are.
        const uint32_t id = EventWindowId(ev);
        // Events that carry no window id count as the box's. An unused own or host id is 0 too, so
        // it adds no further match.
        const bool mine = id == 0 || id == ownId || id == hostId;
        switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (mine && ev.button.button == SDL_BUTTON_LEFT) {
                box.pressed = HitButton(box, ev.button.x, ev.button.y);
                if (box.pressed >= 0) box.focus = size_t(box.pressed);
                show();
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (mine && ev.button.button == SDL_BUTTON_LEFT) {
                int hit = HitButton(box, ev.button.x, ev.button.y);
                // As with ordinary buttons, press and release must meet on the same one; dragging
                // off before letting go cancels the click.
                if (hit >= 0 && hit == box.pressed) answer = box.buttons[size_t(hit)].id;
                box.pressed = -1;
                show();
            }
            break;
        case SDL_KEYDOWN: {
            if (!mine) break;
            SDL_Scancode sc = ev.key.keysym.scancode;
            size_t n = box.buttons.size();
            if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER || sc == SDL_SCANCODE_SPACE) {
                answer = box.buttons[box.focus].id;
            } else if (sc == SDL_SCANCODE_ESCAPE) {
                // For a box without an escape answer this assigns 0, and the loop goes on.
                answer = escape;
            } else if (sc == SDL_SCANCODE_LEFT || (sc == SDL_SCANCODE_TAB && (ev.key.keysym.mod & KMOD_SHIFT))) {
                // Adding n before subtracting keeps the unsigned value from wrapping below zero:
                // from button 0 of 3, (0 + 3 - 1) % 3 gives 2.
                box.focus = (box.focus + n - 1) % n;
                show();
            } else if (sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_TAB) {
                box.focus = (box.focus + 1) % n;
                show();
            } else {
                // The letters are those shown as mnemonics in the labels. A letter counts only if
                // this box has the button, so Y does nothing in an OK box.
                int want = sc == SDL_SCANCODE_Y ? IDYES : sc == SDL_SCANCODE_N ? IDNO : sc == SDL_SCANCODE_A ? IDABORT
                         : sc == SDL_SCANCODE_R ? IDRETRY : sc == SDL_SCANCODE_I ? IDIGNORE : 0;
                for (const Button& b : box.buttons)
                    if (want && b.id == want) answer = want;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE && mine && escape) answer = escape;
            else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN) show();
            // Window events still reach the layer while the box is open, except those of the box's
            // own window.
            if (!own || id != ownId) TranslateEvent(ev);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            break;  // the box is modal: the window underneath gets no input
        default:
            TranslateEvent(ev);
            break;
        }
    }
    // Must come before OverlayChanged, so that a redraw of the host no longer finds this box.
    g_box = outer;
    if (own) SDL_DestroyWindow(own);
    if (Window* w = LookupLocal(box.host)) OverlayChanged(w);
    return answer;
}

// Returns the id of the pressed button. If SDL could not show a box, shown is false and the
// returned 0 is no answer; MessageBoxA then draws the box itself.
int NativeBox(HWND owner, const std::string& text, const std::string& caption, UINT type, bool* shown) {
    std::vector<Button> buttons = ButtonsOf(type);
    std::vector<SDL_MessageBoxButtonData> data;
    size_t def = DefaultIndex(type, buttons.size());
    int escape = EscapeAnswer(buttons);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData d{};
        d.buttonid = buttons[i].id;
        std::string label = buttons[i].label;
        d.text = buttons[i].label;
        if (i == def) d.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // An escape answer of 0 matches no button, so a Yes/No box gets no escape key. A lone OK
        // gets both flags.
        if (buttons[i].id == escape) d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(d);
    }
    SDL_MessageBoxData box{};
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: box.flags = SDL_MESSAGEBOX_WARNING; break;
    default: box.flags = SDL_MESSAGEBOX_INFORMATION; break;
    }
    // Keeps the buttons in the order of the list instead of leaving it to the platform.
    box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    Window* w = LookupLocal(owner);
    box.window = w ? w->sdl : nullptr;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = int(data.size());
    box.buttons = data.data();
    int pressed = -1;
    *shown = SDL_ShowMessageBox(&box, &pressed) == 0;
    if (!*shown) return 0;
    // SDL reports -1 when the box was closed without a button. The caller still needs an id, so a
    // Yes/No box answers with its default here.
    if (pressed < 0) return escape ? escape : buttons[def].id;  // closed by the frame
    return pressed;
}

}  // namespace

// Appends the line with a single write at the end of the file, creating the file if needed.
// Failures are ignored, so a log that cannot be written does not change the answer.
void AppendTestLogLine(const char* path, const std::string& line) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, line.data(), line.size());
        (void)ignored;
        ::close(fd);
    }
}

// Paints over the frame of the host window only, and returns whether it drew anything. A box in
// its own window has a null host and matches no window here.
bool DrawBoxOverlay(Window* w, uint32_t* argb, int pitch, int width, int height) {
    if (!g_box || !w || g_box->host != w->handle) return false;
    Paint(*g_box, argb, pitch, width, height);
    return true;
}

}  // namespace plat::user

// Queued answers go first, in order; once they run out, the default button answers. A queued
// answer is not checked against the buttons of the box. The texts are recorded as passed in,
// without conversion to UTF-8, and null becomes an empty string.
int plat::test::ScriptedMessageBoxes::Take(HWND owner, const char* text, const char* caption, UINT type) {
    std::vector<plat::user::Button> b = plat::user::ButtonsOf(type);
    int answer = b[plat::user::DefaultIndex(type, b.size())].id;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.erase(answers_.begin());
    }
    calls_.push_back(MessageBoxCall{owner, text ? text : "", caption ? caption : "", type, answer});
    // Runs after the call is recorded and the answer taken, so the callback can look at this box
    // but not change its result.
    if (whileShown_) whileShown_();
    return answer;
}

namespace {

// A program started by a test answers its boxes from SP_TEST_MESSAGEBOX_ANSWERS and writes each
// box as one line to the file SP_TEST_MESSAGEBOX_LOG: type, tab, caption, tab, text with line
// breaks as "\n" (UTF-8). The answers are separated by commas: a plain id answers the next box
// in turn; "id@text" answers every box whose text (UTF-8) begins with that text, wherever it
// comes, and takes no turn. When the turns run out, the default button answers.
bool EnvironmentAnswer(LPCSTR text, LPCSTR caption, UINT type, int* answer) {
    const char* log = std::getenv("SP_TEST_MESSAGEBOX_LOG");
    // The log variable alone switches this path on; without it the answers are ignored and a real
    // box appears.
    if (!log || !*log) return false;
    // Counts turns for the life of the process, while the answer list is parsed anew for every
    // box.
    static size_t next = 0;
    const std::string t = plat::Cp932ToUtf8(text ? text : "");
    std::vector<int> turns;
    int matched = 0;
    bool hasMatch = false;
    if (const char* a = std::getenv("SP_TEST_MESSAGEBOX_ANSWERS")) {
        std::string all = a;
        // With "6,7@Save,,2" the turns become 6 and 2, and the empty entry is skipped. A box
        // reading "Save now?" gets 7 and leaves the turn where it was. As commas separate entries,
        // the text after the sign cannot contain one.
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find(',', at);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(at, end - at);
            at = end + 1;
            if (entry.empty()) continue;
            const size_t sign = entry.find('@');
            if (sign == std::string::npos) {
                turns.push_back(std::atoi(entry.c_str()));
            } else if (!hasMatch && t.compare(0, entry.size() - sign - 1, entry, sign + 1) == 0) {
                matched = std::atoi(entry.substr(0, sign).c_str());
                hasMatch = true;
            }
        }
    }
    std::vector<plat::user::Button> b = plat::user::ButtonsOf(type);
    if (hasMatch) {
        *answer = matched;
    } else {
        *answer = next < turns.size() ? turns[next] : b[plat::user::DefaultIndex(type, b.size())].id;
        ++next;
    }
    std::string line = std::to_string(type) + "\t" + plat::Cp932ToUtf8(caption ? caption : "") + "\t";
    // Going byte by byte is fine in UTF-8, where the line feed byte never occurs inside a longer
    // character.
    for (char c : t) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    line += "\n";
    plat::user::AppendTestLogLine(log, line);
    return true;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    using namespace plat::user;
    // Both scripted ways come before any video call, so tests need no display.
    if (plat::test::g_scripted) return plat::test::g_scripted->Take(owner, text, caption, type);
    int scripted = 0;
    if (EnvironmentAnswer(text, caption, type, &scripted)) return scripted;
    std::string t = plat::Cp932ToUtf8(text ? text : "");
    // Only a null caption becomes "Error"; an empty one stays empty.
    std::string c = plat::Cp932ToUtf8(caption ? caption : "Error");
    // A headless driver has no desktop to show a box of its own: draw it at once.
    const char* driver = EnsureVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
    // If video could not start, the driver is null and this is false, so SDL's own box still gets
    // its chance before the drawn one.
    const bool headless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!headless) {
        bool shown = false;
        int answer = NativeBox(owner, t, c, type, &shown);
        if (shown) return answer;
    }
    return RunDrawnBox(owner, t, c, type);
}
