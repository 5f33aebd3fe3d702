// Modal dialogs from the program's templates. The dialog is a popup window without an SDL
// window of its own: the layer draws it, with FreeType text as its menus and boxes, over the
// owner's window (so it also shows over full screen), and its controls are child windows
// of the classes "STATIC", "EDIT" and "BUTTON". The modal loop reads the desktop's events
// itself; the owner gets no input until the dialog ends. Typed text arrives as UTF-8 from
// the desktop's text input (keyboard or input method) and is kept in the system code page.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/Resource.h"
#include "Platform/TestUser.h"
#include "Platform/WinBase.h"
#include "user/UserInternal.h"

namespace plat::test {

namespace {
// The most recently constructed script, not owned. DialogBoxParamA reads it on entry, and a
// non-null value replaces the event loop with scripted answers.
ScriptedDialogs* g_scriptedDialogs = nullptr;
}

ScriptedDialogs::ScriptedDialogs() { g_scriptedDialogs = this; }
ScriptedDialogs::~ScriptedDialogs() {
    // Clears the pointer only if it is still this object's, so destroying an older script leaves a
    // newer one in force.
    if (g_scriptedDialogs == this) g_scriptedDialogs = nullptr;
}

bool ScriptedDialogs::Next(DialogAnswer* out) {
    // With no answers left *out stays untouched, and the dialog is then answered with its default
    // button.
    if (answers_.empty()) return false;
    *out = answers_.front();
    answers_.erase(answers_.begin());
    return true;
}

}  // namespace plat::test

namespace plat::user {

namespace {

constexpr char kDialogClass[] = "#32770";
// Build adds this row to the window height, and ClientOriginInHost adds it to the window's y to
// reach the client area. The two must agree, or mouse hits and drawing shift against each other.
constexpr int kCaptionRow = 20;  // the frame's row above the client area, as GetWindowRect counts it
constexpr int kEditMargin = 3;
// An edit control's limit before EM_LIMITTEXT, and its largest.
constexpr size_t kDefaultEditLimit = 30000;
constexpr size_t kMaxEditLimit = 0x7FFFFFFE;

enum class Kind { Text, Icon, Edit, Button };

// The layer's record of one child window. The text itself is kept in the window's title and is
// read through TextOf, so it is not duplicated here.
struct Control {
    HWND hwnd = nullptr;
    Kind kind = Kind::Text;
    int id = 0;
    DWORD style = 0;
    RECT rect{};  // in the dialog's client area, pixels
    HICON icon = nullptr;
    // An edit control: byte offsets into its text (always on character boundaries).
    size_t caret = 0;
    // The fixed end of the selection, while caret is the moving end. It may lie on either side of
    // the caret, and equal offsets mean that nothing is selected.
    size_t anchor = 0;
    size_t limit = kDefaultEditLimit;
    int scroll = 0;            // pixels of the text scrolled out at the left
    // Drawn at the caret but not part of the text until the desktop commits it. While it is not
    // empty, KeyDown leaves key presses to the input method.
    std::string composition;  // the input method's unfinished text, UTF-8
};

// State of one open dialog. It lives on the stack of DialogBoxParamA, which enters it in g_dialogs
// and takes it out again before returning.
struct Dialog {
    HWND hwnd = nullptr;
    HWND host = nullptr;  // the window it is drawn in
    DLGPROC proc = nullptr;
    // Set only on the interactive path, so DrawDialogOverlay skips a dialog answered by a script.
    bool shown = false;
    // EndDialog merely sets this. The windows stay until DialogBoxParamA cleans up, so a handler
    // that is still running can go on using the dialog and its controls.
    bool ended = false;
    INT_PTR result = 0;
    // Filled by Build and not resized afterwards. Pointers to its elements, as from ControlOf or
    // FirstEdit, depend on that.
    std::vector<Control> controls;
    int focus = -1;    // index into controls
    int pressed = -1;  // the button held down by the mouse
    // Whether the mouse is over the held button. It decides both the pressed look and whether
    // releasing the mouse counts as a click.
    bool pressInside = false;
    bool selecting = false;  // the mouse drags a selection in the focused edit
    int defaultId = IDOK;
    int fontPx = 12;
    bool shift = false, ctrl = false;
};

// Pointers to objects owned by the running DialogBoxParamA calls. The order matters for drawing,
// since a nested dialog must be painted over its parent.
std::vector<Dialog*> g_dialogs;  // the open dialogs, innermost last

Dialog* DialogOf(HWND hwnd) {
    for (Dialog* d : g_dialogs)
        if (d->hwnd == hwnd) return d;
    return nullptr;
}

Control* ControlOf(HWND hwnd, Dialog** owner = nullptr) {
    for (Dialog* d : g_dialogs)
        for (Control& c : d->controls)
            if (c.hwnd == hwnd) {
                if (owner) *owner = d;
                return &c;
            }
    return nullptr;
}

Control* ControlById(Dialog* d, int id) {
    if (!d) return nullptr;
    // With duplicate ids the first control in template order is the one found.
    for (Control& c : d->controls)
        if (c.id == id) return &c;
    return nullptr;
}

// ---- edit text ------------------------------------------------------------------------------

std::string TextOf(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    return w ? w->title : std::string();
}

void SetText(HWND hwnd, std::string text) {
    if (Window* w = LookupLocal(hwnd)) w->title = std::move(text);
}

// The start of the character before byte offset pos (character boundaries are found from the
// start: a trail byte can look like a lead byte).
size_t PrevBoundary(const std::string& s, size_t pos) {
    // With the bytes 82 A0 61, a two-byte character and then 'a', offset 3 gives 2 and offset 2
    // gives 0.
    size_t i = 0, last = 0;
    while (i < pos && i < s.size()) {
        last = i;
        i += IsCp932LeadByte(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    return last;
}

size_t NextBoundary(const std::string& s, size_t pos) {
    // pos must already be on a boundary. On a trail byte the answer could land in the middle of
    // the next character.
    if (pos >= s.size()) return s.size();
    return std::min(s.size(), pos + (IsCp932LeadByte(uint8_t(s[pos])) && pos + 1 < s.size() ? 2 : 1));
}

// pos moved back onto a character boundary.
size_t Boundary(const std::string& s, size_t pos) {
    pos = std::min(pos, s.size());
    size_t i = 0;
    while (i < pos) {
        size_t n = NextBoundary(s, i);
        // An offset inside a two-byte character goes back to its start: for the bytes 82 A0,
        // offset 1 gives 0.
        if (n > pos) return i;
        i = n;
    }
    return i;
}

void ClampEdit(Control& c) {
    // The title can change apart from these offsets, so both are fitted to the present text before
    // an edit relies on them.
    const std::string s = TextOf(c.hwnd);
    c.caret = Boundary(s, c.caret);
    c.anchor = Boundary(s, c.anchor);
}

void Notify(Dialog* d, const Control& c, int code) {
    // SendMessageA runs the dialog procedure before it returns. The procedure may read the text or
    // end the dialog, so callers store the new text first.
    if (d && d->hwnd) SendMessageA(d->hwnd, WM_COMMAND, MAKEWPARAM(c.id, code), LPARAM(c.hwnd));
}

bool DeleteSelection(Control& c, std::string& s) {
    // Works on the caller's copy of the text. The caller has to write s back with SetText, or the
    // offsets no longer match the stored text.
    if (c.caret == c.anchor) return false;
    size_t a = std::min(c.caret, c.anchor), b = std::max(c.caret, c.anchor);
    s.erase(a, b - a);
    c.caret = c.anchor = a;
    return true;
}

// Inserts UTF-8 text at the caret in place of the selection: each character in the system
// code page, as many whole characters as the limit leaves room for; characters without a
// form in the code page and control characters are left out.
void InsertUtf8(Dialog* d, Control& c, const std::string& utf8) {
    std::string s = TextOf(c.hwnd);
    ClampEdit(c);
    // The selection is removed even if none of the new characters can be inserted, and that alone
    // counts as a change.
    bool changed = DeleteSelection(c, s);
    bool full = false;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        const uint8_t b = uint8_t(utf8[i]);
        // The lead byte gives the length of the UTF-8 sequence. If the string ends early, substr
        // cuts the piece short instead of reading past the end.
        if (b >= 0xF0) n = 4;
        else if (b >= 0xE0) n = 3;
        else if (b >= 0xC0) n = 2;
        std::string ch = utf8.substr(i, n);
        i += n;
        if (ch.size() == 1 && (uint8_t(ch[0]) < 0x20 || ch[0] == 0x7F)) continue;
        std::string code = Utf8ToCp932(ch);
        // A lone "?" for any other character marks one the code page lacks, while a question mark
        // that was really typed is kept.
        if (code.empty() || (code == "?" && ch != "?")) continue;
        // The limit counts bytes. With a limit of 5 and 4 bytes present, a two-byte character does
        // not fit. Insertion stops there, even if a later single-byte character would have fitted.
        if (s.size() + code.size() > c.limit) {
            full = true;
            break;
        }
        s.insert(c.caret, code);
        c.caret += code.size();
        changed = true;
    }
    c.anchor = c.caret;
    SetText(c.hwnd, s);
    // Sent after SetText, so a handler that reads the control sees the new text. One insertion can
    // send both notifications, the change first.
    if (changed) Notify(d, c, EN_CHANGE);
    if (full) Notify(d, c, EN_MAXTEXT);
}

void SelectAll(Control& c) {
    c.anchor = 0;
    c.caret = TextOf(c.hwnd).size();
}

// ---- geometry -------------------------------------------------------------------------------

struct Metrics {
    int baseX, baseY;
};

Metrics BaseUnits(int fontPx) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // A null buffer makes DrawText measure only. The width of the 52 letters is halved with
    // rounding to give the average: 364 pixels give 364 / 26 = 14, then (14 + 1) / 2 = 7.
    const int width = DrawText(nullptr, 0, 0, 0, 0, 0, letters, 0, fontPx, false, false);
    return Metrics{std::max(1, (width / 26 + 1) / 2), fontPx};
}

// Four horizontal units make one base width and eight vertical units one base height. With baseX
// 7, 50 units give 350 / 4 = 87 pixels. The 64-bit product cannot overflow before the division.
int DuX(const Metrics& m, int v) { return int(int64_t(v) * m.baseX / 4); }
int DuY(const Metrics& m, int v) { return int(int64_t(v) * m.baseY / 8); }

// The dialog's client origin in the host window's pixels.
bool ClientOriginInHost(const Dialog& d, Window* host, int* x, int* y) {
    Window* w = LookupLocal(d.hwnd);
    if (!w || !host) return false;
    int hx = host->x, hy = host->y;
    // A host with an SDL window is measured at its present desktop position, and the stored x and
    // y serve for a host without one.
    if (host->sdl) SDL_GetWindowPosition(host->sdl, &hx, &hy);
    *x = w->x - hx;
    *y = w->y - hy + kCaptionRow;
    return true;
}

int TextWidth(const std::string& cp932, int px) {
    return DrawText(nullptr, 0, 0, 0, 0, 0, Cp932ToUtf8(cp932), 0, px, false, false);
}

// The byte offset in the edit's text nearest to x pixels from the text's start.
size_t OffsetAt(const Control& c, int x, int px) {
    const std::string s = TextOf(c.hwnd);
    size_t best = 0;
    // Offset 0 is the first candidate, at distance |x|. Every later boundary is judged by the full
    // width of the text before it.
    int bestDist = std::abs(x);
    for (size_t i = NextBoundary(s, 0); i <= s.size(); i = NextBoundary(s, i)) {
        int dist = std::abs(TextWidth(s.substr(0, i), px) - x);
        // On a tie the earlier boundary stays, so a click exactly halfway across a character puts
        // the caret before it.
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
        // NextBoundary keeps returning the size once it is at the end, so without this exit the
        // loop would not finish. It also ends the loop for an empty text.
        if (i == s.size()) break;
    }
    return best;
}

// Keeps the caret inside the visible part of an automatically scrolling edit.
void ScrollToCaret(Control& c, int px) {
    const std::string s = TextOf(c.hwnd);
    const int visible = std::max(1, int(c.rect.right - c.rect.left) - 2 * kEditMargin);
    const int caretX = TextWidth(s.substr(0, c.caret), px) +
                       (c.composition.empty() ? 0 : DrawText(nullptr, 0, 0, 0, 0, 0, c.composition, 0, px, false, false));
    // An edit without automatic scrolling always shows its text from the start.
    if (!(c.style & ES_AUTOHSCROLL)) {
        c.scroll = 0;
        return;
    }
    // Brings a caret beyond the right edge onto the last visible pixel: with 100 visible, caretX
    // 130 and scroll 0, scroll becomes 31 and the caret stands at 99.
    if (caretX - c.scroll > visible - 1) c.scroll = caretX - visible + 1;
    // A caret beyond the left edge gets a third of the width as context: caretX 60 with scroll 90
    // and 100 visible gives 60 - 33 = 27.
    if (caretX < c.scroll) c.scroll = std::max(0, caretX - visible / 3);
    const int total = TextWidth(s, px);
    // Text that became shorter is pulled back to the right so that no needless gap stays: total
    // 110, scroll 50 and 100 visible give scroll 11.
    if (total - c.scroll < visible) c.scroll = std::max(0, total - visible + 1);
}

// ---- drawing --------------------------------------------------------------------------------

// A rectangle of a pixel buffer as a buffer of its own: text drawn into it is clipped to it.
struct Sub {
    uint32_t* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    int ox = 0, oy = 0;  // where the rectangle's origin lies in the sub-buffer
};

Sub SubOf(uint32_t* argb, int pitch, int width, int height, RECT r) {
    Sub s;
    const int l = std::max<int>(0, r.left), t = std::max<int>(0, r.top);
    const int rr = std::min<int>(width, r.right), b = std::min<int>(height, r.bottom);
    // An empty intersection leaves p null. The drawing helpers test for that, and Text then just
    // measures.
    if (rr <= l || b <= t) return s;
    // The pitch is in bytes, so the row is found with byte arithmetic before the pixel offset is
    // added.
    s.p = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(argb) + int64_t(t) * pitch) + l;
    s.pitch = pitch;
    s.w = rr - l;
    s.h = b - t;
    // Negative when the left side was clipped off: a rectangle starting at -5 gives l = 0 and ox =
    // -5, so its content keeps its place instead of sliding into view.
    s.ox = int(r.left) - l;
    s.oy = int(r.top) - t;
    return s;
}

void Fill(const Sub& s, int x, int y, int w, int h, uint32_t colour) {
    if (s.p) FillPixels(s.p, s.pitch, s.w, s.h, s.ox + x, s.oy + y, w, h, colour);
}

int Text(const Sub& s, int x, int baseline, const std::string& utf8, uint32_t colour, int px) {
    // Both branches return the text's advance, so callers can add it to x whether or not anything
    // was drawn.
    if (!s.p) return DrawText(nullptr, 0, 0, 0, 0, 0, utf8, colour, px, false, false);
    return DrawText(s.p, s.pitch, s.w, s.h, s.ox + x, s.oy + baseline, utf8, colour, px, false, true);
}

void Frame(const Sub& s, int w, int h, uint32_t colour) {
    Fill(s, 0, 0, w, 1, colour);
    Fill(s, 0, h - 1, w, 1, colour);
    Fill(s, 0, 0, 1, h, colour);
    Fill(s, w - 1, 0, 1, h, colour);
}

void DrawIcon(const Sub& s, HICON icon) {
    SDL_Surface* surface = IconSurface(icon);
    if (!s.p || !surface || !surface->pixels) return;
    for (int y = 0; y < surface->h; ++y) {
        const int yy = s.oy + y;
        if (yy < 0 || yy >= s.h) continue;
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + int64_t(y) * surface->pitch);
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s.p) + int64_t(yy) * s.pitch);
        for (int x = 0; x < surface->w; ++x) {
            const int xx = s.ox + x;
            if (xx < 0 || xx >= s.w) continue;
            const uint32_t c = src[x], a = c >> 24, d = row[xx];
            auto mix = [&](int shift) {
                // Blends straight alpha with rounding: colour 255 at alpha 128 over 0 gives (32640
                // + 127) / 255 = 128. Alpha 255 gives the icon's colour exactly and alpha 0 the
                // background's.
                return ((((c >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
            };
            row[xx] = 0xFF000000u | mix(16) | mix(8) | mix(0);
        }
    }
}

void DrawEdit(const Sub& s, const Control& c, bool focused, int px) {
    const int w = int(c.rect.right - c.rect.left), h = int(c.rect.bottom - c.rect.top);
    Fill(s, 0, 0, w, h, 0xFFFFFFFFu);
    Frame(s, w, h, focused ? 0xFF0078D7u : 0xFF7A7A7Au);
    // The text's own clip: inside the border.
    const Sub in = s.p ? SubOf(s.p, s.pitch, s.w, s.h, RECT{s.ox + 1, s.oy + 1, s.ox + w - 1, s.oy + h - 1}) : Sub{};
    const std::string text = TextOf(c.hwnd);
    const int baseline = (h - 2 - px) / 2 + TextAscent(px);
    // One less than the margin, because this clip begins one pixel inside the border. OffsetAt's
    // callers subtract the full margin from the control's edge and so arrive at the same place.
    int x = kEditMargin - 1 - c.scroll;
    const size_t a = std::min(c.caret, c.anchor), b = std::max(c.caret, c.anchor);
    // Unfinished input is shown underlined between the two halves of the text at the caret. No
    // selection is painted during that time.
    if (!c.composition.empty()) {
        x += Text(in, x, baseline, Cp932ToUtf8(text.substr(0, c.caret)), 0xFF000000u, px);
        const int start = x;
        x += Text(in, x, baseline, c.composition, 0xFF000000u, px);
        Fill(in, start, baseline + 2, x - start, 1, 0xFF000000u);
        const int caretX = x;
        Text(in, x, baseline, Cp932ToUtf8(text.substr(c.caret)), 0xFF000000u, px);
        if (focused) Fill(in, caretX, baseline - TextAscent(px), 1, px + 2, 0xFF000000u);
        return;
    }
    x += Text(in, x, baseline, Cp932ToUtf8(text.substr(0, a)), 0xFF000000u, px);
    if (b > a) {
        const std::string sel = Cp932ToUtf8(text.substr(a, b - a));
        // Measured before drawing, since the highlight has to be filled first and the text drawn
        // over it.
        const int sw = Text(Sub{}, 0, 0, sel, 0, px);
        Fill(in, x, 1, sw, h - 4, focused ? 0xFF0078D7u : 0xFFCCCCCCu);
        x += Text(in, x, baseline, sel, focused ? 0xFFFFFFFFu : 0xFF000000u, px);
    }
    Text(in, x, baseline, Cp932ToUtf8(text.substr(b)), 0xFF000000u, px);
    // The caret is drawn only when there is no selection to mark the place.
    if (focused && a == b) {
        const int caretX = kEditMargin - 1 - c.scroll + TextWidth(text.substr(0, c.caret), px);
        Fill(in, caretX, baseline - TextAscent(px), 1, px + 2, 0xFF000000u);
    }
}

void DrawButton(const Sub& s, const Control& c, const Dialog& d, int index, int px) {
    const int w = int(c.rect.right - c.rect.left), h = int(c.rect.bottom - c.rect.top);
    const bool focused = index == d.focus;
    // The default look goes to the focused button, or to the default button while the focus
    // is on a control that is not a button.
    const bool focusOnButton = d.focus >= 0 && d.controls[size_t(d.focus)].kind == Kind::Button;
    const bool isDefault = focusOnButton ? focused : c.id == d.defaultId;
    // The button springs back visually while the mouse is dragged off it, in step with MouseUp,
    // which sends no command there.
    const bool down = index == d.pressed && d.pressInside;
    Fill(s, 0, 0, w, h, isDefault ? 0xFF0078D7u : 0xFFADADADu);
    Fill(s, 1, 1, w - 2, h - 2, down ? 0xFFCCE4F7u : 0xFFE1E1E1u);
    if (focused) {
        for (int x = 3; x < w - 3; x += 2) {
            Fill(s, x, 3, 1, 1, 0xFF000000u);
            Fill(s, x, h - 4, 1, 1, 0xFF000000u);
        }
    }
    const std::string label = Cp932ToUtf8(TextOf(c.hwnd));
    // An empty Sub has no pixels, so this call yields just the width needed for centring. A
    // pressed button moves its label by one pixel each way.
    const int tw = Text(Sub{}, 0, 0, label, 0, px);
    Text(s, (w - tw) / 2 + (down ? 1 : 0), (h - px) / 2 + TextAscent(px) + (down ? 1 : 0), label, 0xFF000000u, px);
}

void PaintDialog(const Dialog& d, Window* host, uint32_t* argb, int pitch, int width, int height) {
    Window* w = LookupLocal(d.hwnd);
    int cx = 0, cy = 0;
    if (!w || !ClientOriginInHost(d, host, &cx, &cy)) return;
    const int px = d.fontPx;
    const int dw = w->clientWidth, dh = w->clientHeight;
    const int top = cy - kCaptionRow;
    // Painted from the outside in: the border extends one pixel beyond caption and client area,
    // and the next two fills leave just that rim visible.
    FillPixels(argb, pitch, width, height, cx - 1, top - 1, dw + 2, dh + kCaptionRow + 2, 0xFF5A5A5Au);
    FillPixels(argb, pitch, width, height, cx, top, dw, kCaptionRow, 0xFF2B579Au);
    FillPixels(argb, pitch, width, height, cx, cy, dw, dh, 0xFFF0F0F0u);
    Sub caption = SubOf(argb, pitch, width, height, RECT{cx, top, cx + dw, cy});
    Text(caption, 8, (kCaptionRow - px) / 2 + TextAscent(px), Cp932ToUtf8(w->title), 0xFFFFFFFFu, px);
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        Window* cw = LookupLocal(c.hwnd);
        if (!cw || !cw->shown) continue;
        // Clipped to the dialog's client area.
        const RECT r{std::max<LONG>(cx + c.rect.left, cx), std::max<LONG>(cy + c.rect.top, cy),
                     std::min<LONG>(cx + c.rect.right, cx + dw), std::min<LONG>(cy + c.rect.bottom, cy + dh)};
        Sub s = SubOf(argb, pitch, width, height, r);
        // Moves the origin back to the control's true corner after clipping. With the client at x
        // 100 and a control at -4, r.left is 100 and ox becomes 96 - 100 = -4.
        s.ox += int(cx + c.rect.left - r.left);
        s.oy += int(cy + c.rect.top - r.top);
        switch (c.kind) {
        case Kind::Text: Text(s, 0, TextAscent(px), Cp932ToUtf8(cw->title), 0xFF000000u, px); break;
        case Kind::Icon: DrawIcon(s, c.icon); break;
        case Kind::Edit: DrawEdit(s, c, int(i) == d.focus, px); break;
        case Kind::Button: DrawButton(s, c, d, int(i), px); break;
        }
    }
}

// ---- focus and commands ---------------------------------------------------------------------

bool CanFocus(const Control& c) {
    Window* w = LookupLocal(c.hwnd);
    // The disabled state comes from the window, where it can change while the dialog is open. The
    // tab stop comes from the template style kept in the control.
    return w && w->shown && !(w->style & WS_DISABLED) && (c.style & WS_TABSTOP) &&
           (c.kind == Kind::Edit || c.kind == Kind::Button);
}

void UpdateTextInput(const Dialog& d);

void SetFocusTo(Dialog& d, int index, bool selectAll) {
    if (index < 0 || size_t(index) >= d.controls.size()) return;
    // The control losing the focus drops its unfinished input, since later composition events go
    // to the newly focused one.
    if (d.focus >= 0 && size_t(d.focus) < d.controls.size()) d.controls[size_t(d.focus)].composition.clear();
    d.focus = index;
    Control& c = d.controls[size_t(index)];
    if (c.kind == Kind::Edit && selectAll) {
        SelectAll(c);
        ScrollToCaret(c, d.fontPx);
    }
    // Comes after scrolling, because the input rectangle is computed from the caret and the scroll
    // offset.
    UpdateTextInput(d);
}

void MoveFocus(Dialog& d, int step) {
    const int n = int(d.controls.size());
    if (n == 0) return;
    int i = d.focus;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative. With three controls and no focus, step
        // 1 begins at (-1 + 1 + 3) % 3 = 0 and step -1 at (0 - 1 + 3) % 3 = 2.
        i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + n) % n;
        if (CanFocus(d.controls[size_t(i)])) {
            SetFocusTo(d, i, true);
            return;
        }
    }
}

void Command(Dialog& d, int id) {
    // The id needs no control: IDCANCEL from Escape or a closed window is sent with a null handle
    // in a dialog without such a button. Whether the dialog ends is up to its procedure.
    Control* c = ControlById(&d, id);
    SendMessageA(d.hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(c ? c->hwnd : nullptr));
}

int DefaultId(Dialog& d) {
    // Asked by message, so the dialog procedure can name another default. A reply without the
    // DC_HASDEFID mark in its high word means IDOK.
    const LRESULT r = SendMessageA(d.hwnd, DM_GETDEFID, 0, 0);
    return HIWORD(r) == DC_HASDEFID ? int(LOWORD(r)) : IDOK;
}

// Enter: the focused button, else the default button.
void PressEnter(Dialog& d) {
    if (d.focus >= 0 && d.controls[size_t(d.focus)].kind == Kind::Button) {
        Command(d, d.controls[size_t(d.focus)].id);
        return;
    }
    Command(d, DefaultId(d));
}

void UpdateTextInput(const Dialog& d) {
    if (!VideoReady()) return;
    const bool edit = d.focus >= 0 && d.controls[size_t(d.focus)].kind == Kind::Edit;
    if (!edit) {
        SDL_StopTextInput();
        return;
    }
    // The input method's candidates appear below the caret.
    const Control& c = d.controls[size_t(d.focus)];
    int cx = 0, cy = 0;
    if (ClientOriginInHost(d, LookupLocal(d.host), &cx, &cy)) {
        // The scroll offset is subtracted because the text width is counted from the start of the
        // text, not from the visible edge.
        SDL_Rect r{cx + int(c.rect.left) + kEditMargin + TextWidth(TextOf(c.hwnd).substr(0, c.caret), d.fontPx) - c.scroll,
                   cy + int(c.rect.top), 1, int(c.rect.bottom - c.rect.top)};
        SDL_SetTextInputRect(&r);
    }
    SDL_StartTextInput();
}

void EditKey(Dialog& d, Control& c, SDL_Scancode sc) {
    // A working copy. It is written back below only if a key changed the text, while caret and
    // anchor are changed directly in the control.
    std::string s = TextOf(c.hwnd);
    ClampEdit(c);
    bool changed = false;
    switch (sc) {
    case SDL_SCANCODE_LEFT:
        // Without Shift, an existing selection collapses to its left end and the caret moves no
        // further. With Shift the anchor stays, so the selection grows or shrinks.
        if (!d.shift && c.caret != c.anchor) c.caret = std::min(c.caret, c.anchor);
        else c.caret = PrevBoundary(s, c.caret);
        if (!d.shift) c.anchor = c.caret;
        break;
    case SDL_SCANCODE_RIGHT:
        if (!d.shift && c.caret != c.anchor) c.caret = std::max(c.caret, c.anchor);
        else c.caret = NextBoundary(s, c.caret);
        if (!d.shift) c.anchor = c.caret;
        break;
    case SDL_SCANCODE_HOME:
        c.caret = 0;
        if (!d.shift) c.anchor = c.caret;
        break;
    case SDL_SCANCODE_END:
        c.caret = s.size();
        if (!d.shift) c.anchor = c.caret;
        break;
    case SDL_SCANCODE_BACKSPACE:
        if (!DeleteSelection(c, s) && c.caret > 0) {
            // Removes a whole character, both bytes of a two-byte one, so the remaining text stays
            // valid in the code page.
            const size_t p = PrevBoundary(s, c.caret);
            s.erase(p, c.caret - p);
            c.caret = c.anchor = p;
        }
        changed = true;
        break;
    case SDL_SCANCODE_DELETE:
        if (!DeleteSelection(c, s) && c.caret < s.size()) s.erase(c.caret, NextBoundary(s, c.caret) - c.caret);
        changed = true;
        break;
    case SDL_SCANCODE_A:
        if (d.ctrl) SelectAll(c);
        break;
    case SDL_SCANCODE_C:
    case SDL_SCANCODE_X:
        if (d.ctrl && c.caret != c.anchor) {
            const size_t a = std::min(c.caret, c.anchor), b = std::max(c.caret, c.anchor);
            // SDL's clipboard holds UTF-8, so the selected bytes are converted from the system
            // code page.
            if (VideoReady()) SDL_SetClipboardText(Cp932ToUtf8(s.substr(a, b - a)).c_str());
            if (sc == SDL_SCANCODE_X) changed = DeleteSelection(c, s);
        }
        break;
    case SDL_SCANCODE_V:
        if (d.ctrl && VideoReady()) {
            if (char* clip = SDL_GetClipboardText()) {
                std::string line = clip;
                // SDL hands over an allocated string that the caller must free, so it is copied
                // first.
                SDL_free(clip);
                // Only the first line is pasted: "abc\r\ndef" gives "abc". Without a line break
                // the search returns npos and the whole text is taken.
                line = line.substr(0, line.find_first_of("\r\n"));
                InsertUtf8(&d, c, line);
                ScrollToCaret(c, d.fontPx);
            }
        }
        // InsertUtf8 has already stored the text and notified the dialog, so the working copy is
        // out of date and must not be written back.
        return;
    // Keys that type characters end here, since their text arrives separately as SDL_TEXTINPUT.
    default: return;
    }
    if (changed) {
        SetText(c.hwnd, s);
        Notify(&d, c, EN_CHANGE);
    }
    ScrollToCaret(c, d.fontPx);
}

void KeyDown(Dialog& d, const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    if (sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT) d.shift = true;
    if (sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL) d.ctrl = true;
    // The event's modifier state counts too, so a Shift key that went down before this loop saw it
    // still has its effect.
    const bool shift = d.shift || (key.keysym.mod & KMOD_SHIFT);
    Control* focused = d.focus >= 0 ? &d.controls[size_t(d.focus)] : nullptr;
    // Enter, Escape or an arrow would otherwise close the dialog or move the caret while the user
    // is still choosing a conversion.
    if (focused && focused->kind == Kind::Edit && !focused->composition.empty()) return;  // the input method's
    switch (sc) {
    case SDL_SCANCODE_TAB: MoveFocus(d, shift ? -1 : 1); return;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: PressEnter(d); return;
    case SDL_SCANCODE_ESCAPE: Command(d, IDCANCEL); return;
    default: break;
    }
    if (!focused) return;
    if (focused->kind == Kind::Button) {
        if (sc == SDL_SCANCODE_SPACE) Command(d, focused->id);
        else if (sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_UP) MoveFocus(d, -1);
        else if (sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_DOWN) MoveFocus(d, 1);
        return;
    }
    if (focused->kind == Kind::Edit) {
        // EditKey reads Shift from the dialog, so the combined state is lent to it for this one
        // key. Afterwards the flag again follows the key events alone.
        const bool oldShift = d.shift;
        d.shift = shift;
        EditKey(d, *focused, sc);
        d.shift = oldShift;
        UpdateTextInput(d);
    }
}

int HitControl(const Dialog& d, int x, int y) {
    // The first shown control in template order wins where controls overlap. Right and bottom
    // edges are exclusive, so touching controls do not share a pixel.
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        Window* w = LookupLocal(c.hwnd);
        if (!w || !w->shown) continue;
        if (x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom) return int(i);
    }
    return -1;
}

// Event coordinates (host window pixels) in the dialog's client area.
bool ToClient(const Dialog& d, int px, int py, int* x, int* y) {
    int cx = 0, cy = 0;
    if (!ClientOriginInHost(d, LookupLocal(d.host), &cx, &cy)) return false;
    *x = px - cx;
    *y = py - cy;
    return true;
}

void MouseDown(Dialog& d, int x, int y) {
    const int hit = HitControl(d, x, y);
    if (hit < 0) return;
    Control& c = d.controls[size_t(hit)];
    // Pressing only arms the button. The command is sent by MouseUp, and only if the mouse is
    // released inside.
    if (c.kind == Kind::Button && CanFocus(c)) {
        SetFocusTo(d, hit, false);
        d.pressed = hit;
        d.pressInside = true;
    } else if (c.kind == Kind::Edit && CanFocus(c)) {
        SetFocusTo(d, hit, false);
        c.composition.clear();
        // From client to text coordinates: x 50 in a control at left 20 with scroll 40 gives 50 -
        // 20 - 3 + 40 = 67 pixels from the start of the text.
        c.caret = c.anchor = OffsetAt(c, x - int(c.rect.left) - kEditMargin + c.scroll, d.fontPx);
        d.selecting = true;
        ScrollToCaret(c, d.fontPx);
        UpdateTextInput(d);
    }
}

void MouseMove(Dialog& d, int x, int y) {
    if (d.pressed >= 0) {
        const RECT& r = d.controls[size_t(d.pressed)].rect;
        d.pressInside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    } else if (d.selecting && d.focus >= 0) {
        Control& c = d.controls[size_t(d.focus)];
        // Only the caret follows the mouse. The anchor stays where the button went down, and the
        // selection lies between them.
        c.caret = OffsetAt(c, x - int(c.rect.left) - kEditMargin + c.scroll, d.fontPx);
        ScrollToCaret(c, d.fontPx);
    }
}

void MouseUp(Dialog& d, int x, int y) {
    d.selecting = false;
    if (d.pressed < 0) return;
    const int pressed = d.pressed;
    // Evaluates the release position too, since the last motion event may have reported a
    // different place.
    MouseMove(d, x, y);
    const bool inside = d.pressInside;
    // Cleared before the command is sent, because the procedure may open another dialog or end
    // this one while the command runs.
    d.pressed = -1;
    d.pressInside = false;
    if (inside) Command(d, d.controls[size_t(pressed)].id);
}

void Redraw(const Dialog& d) { OverlayChanged(LookupLocal(d.host)); }

// The event loop of a shown dialog, until it ends.
void RunLoop(Dialog& d) {
    Window* host = LookupLocal(d.host);
    const uint32_t hostId = host ? host->sdlId : 0;
    while (!d.ended) {
        // Checked on every turn, since a command or a translated event may have destroyed either
        // window.
        if (!LookupLocal(d.host) || !LookupLocal(d.hwnd)) {
            // The window went away under the dialog: it ends as cancelled.
            d.ended = true;
            d.result = IDCANCEL;
            break;
        }
        SDL_Event ev;
        // The timeout brings the loop back to its checks ten times a second even when no event
        // arrives.
        if (!SDL_WaitEventTimeout(&ev, 100)) continue;
        const uint32_t id = EventWindowId(ev);
        // Events that carry no window id are accepted as well as the host's own.
        const bool mine = id == 0 || id == hostId;
        int x = 0, y = 0;
        switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (mine && ev.button.button == SDL_BUTTON_LEFT && ToClient(d, ev.button.x, ev.button.y, &x, &y))
                MouseDown(d, x, y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (mine && ev.button.button == SDL_BUTTON_LEFT && ToClient(d, ev.button.x, ev.button.y, &x, &y))
                MouseUp(d, x, y);
            break;
        case SDL_MOUSEMOTION:
            if (mine && ToClient(d, ev.motion.x, ev.motion.y, &x, &y)) MouseMove(d, x, y);
            break;
        case SDL_KEYDOWN:
            if (mine) KeyDown(d, ev.key);
            break;
        case SDL_KEYUP: {
            // Key releases are taken from any window, so a modifier let go elsewhere does not stay
            // held here.
            const SDL_Scancode sc = ev.key.keysym.scancode;
            if (sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT) d.shift = false;
            if (sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL) d.ctrl = false;
            break;
        }
        case SDL_TEXTINPUT:
            if (mine && d.focus >= 0 && d.controls[size_t(d.focus)].kind == Kind::Edit) {
                Control& c = d.controls[size_t(d.focus)];
                // The committed text replaces the unfinished one, which would otherwise be shown
                // twice.
                c.composition.clear();
                // Text typed with Ctrl held is a shortcut's, not text.
                if (!d.ctrl) InsertUtf8(&d, c, ev.text.text);
                ScrollToCaret(c, d.fontPx);
                UpdateTextInput(d);
            }
            break;
        case SDL_TEXTEDITING:
            if (mine && d.focus >= 0 && d.controls[size_t(d.focus)].kind == Kind::Edit) {
                Control& c = d.controls[size_t(d.focus)];
                // Each event brings the current unfinished text, which replaces the previous one.
                // An empty string takes it away.
                c.composition = ev.edit.text;
                ScrollToCaret(c, d.fontPx);
            }
            break;
        case SDL_WINDOWEVENT:
            // Closing the host window cancels the dialog, and the event is not passed on to the
            // window itself.
            if (mine && ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                Command(d, IDCANCEL);
                break;
            }
            // Other window events still reach the layer, so the windows keep up with the desktop
            // while the dialog is open.
            TranslateEvent(ev);
            break;
        case SDL_MOUSEWHEEL: break;  // modal: the window underneath gets no input
        default: TranslateEvent(ev); break;
        }
        // Skipped once the dialog has ended, since the cleanup in DialogBoxParamA repaints the
        // host without it.
        if (!d.ended) Redraw(d);
    }
}

// ---- the scripted answers of a test ---------------------------------------------------------

bool EnvironmentScripted() {
    // The log variable alone turns scripting on. With no answers set, dialogs are then answered by
    // their default button.
    const char* log = std::getenv("SP_TEST_DIALOG_LOG");
    return log && *log;
}

// SP_TEST_DIALOG_ANSWERS: answers separated by ';', each a button id, optionally followed by
// ':' and UTF-8 text to type.
bool EnvironmentAnswer(plat::test::DialogAnswer* out) {
    // Counts across all dialogs of the process. The variable is split again on each call, and this
    // index picks the next answer.
    static size_t next = 0;
    const char* a = std::getenv("SP_TEST_DIALOG_ANSWERS");
    std::vector<std::string> answers;
    if (a) {
        std::string all = a;
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            // Empty pieces are skipped: "1:abc;;2" gives two answers, button 1 with the text "abc"
            // and button 2 with none.
            if (end > start) answers.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    if (next >= answers.size()) return false;
    const std::string& s = answers[next++];
    const size_t colon = s.find(':');
    out->button = std::atoi(s.substr(0, colon).c_str());
    out->typedUtf8 = colon == std::string::npos ? std::string() : s.substr(colon + 1);
    return true;
}

void EnvironmentLog(const plat::test::DialogCall& call) {
    const char* log = std::getenv("SP_TEST_DIALOG_LOG");
    if (!log || !*log) return;
    // One line per dialog, with tabs between template id, caption, result and final edit text,
    // converted to UTF-8.
    std::string line = std::to_string(call.templateId) + "\t" + Cp932ToUtf8(call.caption) + "\t" +
                       std::to_string(call.result) + "\t" + Cp932ToUtf8(call.finalEdit) + "\n";
    AppendTestLogLine(log, line);
}

Control* FirstEdit(Dialog& d) {
    for (Control& c : d.controls)
        if (c.kind == Kind::Edit) return &c;
    return nullptr;
}

void RunScripted(Dialog& d, const plat::test::DialogAnswer* answer) {
    if (answer && !answer->typedUtf8.empty()) {
        if (Control* edit = FirstEdit(d)) {
            const int index = int(edit - d.controls.data());
            // Focusing selects the present text, so the typed answer replaces it instead of being
            // added.
            if (d.focus != index) SetFocusTo(d, index, true);
            // Takes the same way as real typing, so the length limit and the change notifications
            // apply to scripted text too.
            InsertUtf8(&d, *edit, answer->typedUtf8);
        }
    }
    if (!d.ended) Command(d, answer ? answer->button : DefaultId(d));
    // A procedure that refuses the button gets a cancel, and after that the dialog is ended with
    // -1, so a scripted run cannot hang here.
    if (!d.ended) Command(d, IDCANCEL);
    if (!d.ended) {
        d.ended = true;
        d.result = -1;
    }
}

// ---- building ---------------------------------------------------------------------------------

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while the window is being created, as Build stores the handle only afterwards. Those
    // early messages get the default handling.
    Dialog* d = DialogOf(hwnd);
    if (d && d->proc) {
        const INT_PTR r = d->proc(hwnd, message, wParam, lParam);
        // Returned even when zero. Falling through would reach the default answer of 1, which
        // would move the focus the procedure has just set.
        if (message == WM_INITDIALOG) return LRESULT(r);  // FALSE: the procedure set the focus
        if (r) return LRESULT(r);
    }
    switch (message) {
    case WM_CLOSE:
        // The window is not destroyed here. The procedure receives a cancel and decides whether to
        // call EndDialog.
        if (d) Command(*d, IDCANCEL);
        return 0;
    case DM_GETDEFID: return d ? MAKELONG(d->defaultId, DC_HASDEFID) : 0;
    case WM_INITDIALOG: return 1;  // the dialog sets the first control's focus
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The class is shared with buttons outside dialogs, which have no Control record and are
    // handled by their own procedure.
    if (Window* w = LookupLocal(hwnd); w && !InDialog(w) && strcasecmp(w->className.c_str(), "BUTTON") == 0)
        return PlainButtonProc(hwnd, message, wParam, lParam);
    Dialog* d = nullptr;
    Control* c = ControlOf(hwnd, &d);
    if (c && c->kind == Kind::Edit) {
        switch (message) {
        case EM_LIMITTEXT:
            c->limit = wParam == 0 ? kMaxEditLimit : std::min<size_t>(size_t(wParam), kMaxEditLimit);
            return 0;
        case EM_GETLIMITTEXT: return LRESULT(c->limit);
        case EM_SETSEL: {
            const size_t size = TextOf(hwnd).size();
            // A negative position means the end of the text, so positions 0 and -1 select
            // everything.
            const auto pos = [&](LPARAM v) { return v < 0 ? size : std::min(size, size_t(v)); };
            // Going through int restores the sign of a -1 that was passed as a 32-bit value in a
            // 64-bit parameter.
            c->anchor = pos(LPARAM(intptr_t(int(wParam))));
            c->caret = pos(LPARAM(intptr_t(int(lParam))));
            ClampEdit(*c);
            if (d) ScrollToCaret(*c, d->fontPx);
            return 0;
        }
        case EM_GETSEL: {
            const size_t a = std::min(c->caret, c->anchor), b = std::max(c->caret, c->anchor);
            // The pointers receive the full offsets, while the return value has 16 bits for each
            // and stops at 0xFFFF.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(a);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(b);
            return MAKELONG(std::min<size_t>(a, 0xFFFF), std::min<size_t>(b, 0xFFFF));
        }
        default: break;
        }
    }
    switch (message) {
    case WM_SETTEXT:
        SetText(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        if (c && c->kind == Kind::Edit) {
            // The old offsets belong to the replaced text and might lie beyond the end of the new
            // one.
            c->caret = c->anchor = 0;
            c->scroll = 0;
        }
        return TRUE;
    case WM_GETTEXTLENGTH: return LRESULT(TextOf(hwnd).size());
    case WM_GETTEXT: return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), int(wParam));
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void RegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    const auto reg = [](const char* name, WNDPROC proc) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        RegisterClassExA(&wc);  // a class registered before keeps its own procedure
    };
    reg(kDialogClass, DialogWindowProc);
    reg("STATIC", ControlWindowProc);
    reg("EDIT", ControlWindowProc);
    reg("BUTTON", ControlWindowProc);
}

Kind KindOf(const plat::DialogItemResource& item) {
    if (strcasecmp(item.className, "EDIT") == 0) return Kind::Edit;
    if (strcasecmp(item.className, "BUTTON") == 0) return Kind::Button;
    // The low five bits of a static control's style hold its type. Any class that is neither edit
    // nor button ends up here and is drawn as text unless it is an icon.
    return (item.style & 0x1F) == SS_ICON ? Kind::Icon : Kind::Text;
}

// Builds the dialog window and its controls; false when a window cannot be made.
bool Build(Dialog& d, const plat::DialogResource& res, HINSTANCE instance, HWND owner) {
    RegisterClasses();
    // Points to pixels at 96 per inch: 9 points give 12 and 10 give 13. A missing size counts as
    // 9, and the result is at least 6.
    d.fontPx = std::max(6, int(int64_t(res.pointSize > 0 ? res.pointSize : 9) * 96 / 72));
    const Metrics m = BaseUnits(d.fontPx);
    const int cw = DuX(m, res.cx), ch = DuY(m, res.cy);
    POINT origin{0, 0};
    if (owner) ClientToScreen(owner, &origin);
    int x = origin.x + DuX(m, res.x), y = origin.y + DuY(m, res.y);
    if ((res.style & DS_CENTER) && owner) {
        RECT oc{};
        GetClientRect(owner, &oc);
        x = origin.x + (int(oc.right) - cw) / 2;
        // The caption row is part of the height being centred: an owner 480 high and a client
        // height of 200 give (480 - 200 - 20) / 2 = 130.
        y = origin.y + (int(oc.bottom) - ch - kCaptionRow) / 2;
    }
    // Created hidden whatever the template says, so that WM_INITDIALOG can fill in the controls
    // before anything is shown.
    const DWORD style = (res.style | WS_POPUP | WS_CAPTION) & ~WS_VISIBLE;
    d.hwnd = CreateDrawnPopup(WS_EX_DLGMODALFRAME, kDialogClass, res.caption, style, x, y, cw, ch + kCaptionRow,
                              owner, instance, nullptr);
    if (!d.hwnd) return false;
    for (size_t i = 0; i < res.count; ++i) {
        const plat::DialogItemResource& item = res.items[i];
        if (!item.className) continue;
        Control c;
        c.kind = KindOf(item);
        c.id = item.id;
        c.style = item.style;
        // The far edges are converted from the sums, so neighbours meet without a rounding gap.
        // With baseX 7, an item at 1 of width 1 ends at DuX(2) = 3, exactly where an item at 2
        // begins.
        c.rect = RECT{DuX(m, item.x), DuY(m, item.y), DuX(m, item.x + item.cx), DuY(m, item.y + item.cy)};
        if (c.kind == Kind::Icon) {
            c.icon = LoadIconA(instance, MAKEINTRESOURCEA(item.icon));
            // An icon control takes the icon's size, as the desktop's does.
            if (SDL_Surface* s = c.icon ? IconSurface(c.icon) : nullptr)
                c.rect = RECT{c.rect.left, c.rect.top, c.rect.left + s->w, c.rect.top + s->h};
        }
        // If several buttons carry the default style, the last one in the template counts.
        if (c.kind == Kind::Button && (item.style & 0x0F) == BS_DEFPUSHBUTTON) d.defaultId = item.id;
        const bool iconText = c.kind == Kind::Icon;
        c.hwnd = CreateWindowExA(0, item.className, iconText || !item.text ? "" : item.text,
                                 WS_CHILD | WS_VISIBLE | item.style, int(c.rect.left), int(c.rect.top),
                                 int(c.rect.right - c.rect.left), int(c.rect.bottom - c.rect.top), d.hwnd,
                                 reinterpret_cast<HMENU>(intptr_t(item.id)), instance, nullptr);
        if (!c.hwnd) return false;
        // Added only after its window exists, so messages sent during creation do not find a
        // Control yet.
        d.controls.push_back(std::move(c));
    }
    return true;
}

}  // namespace

bool DrawDialogOverlay(Window* w, uint32_t* argb, int pitch, int width, int height) {
    if (!w || !argb) return false;
    bool drew = false;
    // Outermost first, so a nested dialog covers the one that opened it.
    for (const Dialog* d : g_dialogs) {
        if (!d->shown || d->host != w->handle) continue;
        PaintDialog(*d, w, argb, pitch, width, height);
        drew = true;
    }
    return drew;
}

LRESULT CALLBACK DialogControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace plat::user

using namespace plat::user;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param) {
    // Only numeric ids are supported. A template given by name leaves the id 0 and fails below as
    // not found.
    const UINT templateId = IS_INTRESOURCE(dialogTemplate) ? UINT(reinterpret_cast<uintptr_t>(dialogTemplate)) : 0;
    const plat::DialogResource* res = templateId ? FindDialogResource(templateId) : nullptr;
    if (!res) {
        SetLastError(1812);  // ERROR_RESOURCE_DATA_NOT_FOUND
        return -1;
    }
    // A script object takes precedence over the environment variables. Neither needs a host
    // window, so scripted dialogs also run without a display.
    plat::test::ScriptedDialogs* scripted = plat::test::g_scriptedDialogs;
    const bool environment = !scripted && EnvironmentScripted();
    Window* host = nullptr;
    if (!scripted && !environment) {
        host = BoxHostFor(owner);
        if (!host) {
            SetLastError(ERROR_INVALID_PARAMETER);  // nowhere to show it
            return -1;
        }
        if (!owner || !LookupLocal(owner)) owner = host->handle;
    }
    // Remembered so that the program's own text input can be restored once the dialog's edits have
    // switched it on or off.
    const bool textInputWas = VideoReady() && SDL_IsTextInputActive();

    Dialog dialog;
    dialog.proc = procedure;
    dialog.host = host ? host->handle : nullptr;
    g_dialogs.push_back(&dialog);
    // Every exit after this point must go through here, or g_dialogs would keep a pointer into a
    // stack frame that is gone. The windows are destroyed while the dialog is still listed, so
    // messages sent meanwhile can find it.
    const auto finish = [&](INT_PTR result) {
        for (Control& c : dialog.controls)
            if (c.icon) DestroyIcon(c.icon);
        if (dialog.hwnd) DestroyWindow(dialog.hwnd);
        g_dialogs.erase(std::remove(g_dialogs.begin(), g_dialogs.end(), &dialog), g_dialogs.end());
        if (VideoReady()) {
            if (textInputWas) SDL_StartTextInput();
            else SDL_StopTextInput();
        }
        // Comes after the removal from the list, so that the repaint no longer includes this
        // dialog.
        if (Window* h = LookupLocal(dialog.host)) OverlayChanged(h);
        return result;
    };
    if (!Build(dialog, *res, instance, owner)) return finish(-1);

    // The first control that takes the focus; WM_INITDIALOG answering nonzero gives it the
    // focus (an edit control then has all its text selected).
    int first = -1;
    for (size_t i = 0; i < dialog.controls.size() && first < 0; ++i)
        if (CanFocus(dialog.controls[i])) first = int(i);
    const HWND firstHwnd = first >= 0 ? dialog.controls[size_t(first)].hwnd : nullptr;
    const LRESULT init = SendMessageA(dialog.hwnd, WM_INITDIALOG, WPARAM(firstHwnd), param);
    // The procedure may have ended the dialog during WM_INITDIALOG or answered zero after placing
    // the focus, and in both cases the focus is left alone.
    if (!dialog.ended && init && first >= 0) SetFocusTo(dialog, first, true);

    plat::test::DialogCall call{};
    call.templateId = templateId;
    call.caption = res->caption ? res->caption : "";
    GetWindowRect(dialog.hwnd, &call.windowRect);
    Control* edit = FirstEdit(dialog);
    // Read after WM_INITDIALOG, so it includes what the procedure filled in.
    if (edit) call.initialEdit = TextOf(edit->hwnd);

    if (scripted || environment) {
        plat::test::DialogAnswer answer;
        // Taken even if the dialog ended during WM_INITDIALOG, so each scripted dialog uses up one
        // answer and later ones stay in step.
        bool have = scripted ? scripted->Next(&answer) : EnvironmentAnswer(&answer);
        if (!dialog.ended) RunScripted(dialog, have ? &answer : nullptr);
    } else if (!dialog.ended) {
        ShowWindow(dialog.hwnd, SW_SHOW);
        dialog.shown = true;
        UpdateTextInput(dialog);
        Redraw(dialog);
        RunLoop(dialog);
    }
    // Has to be read before finish destroys the windows that hold the text.
    if (edit) call.finalEdit = TextOf(edit->hwnd);
    call.result = dialog.result;
    if (scripted) scripted->Record(call);
    else if (environment) EnvironmentLog(call);
    return finish(dialog.result);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Dialog* d = DialogOf(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only marks the dialog. The loop sees the flag when the current handler returns, and a later
    // call before that replaces the result.
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Dialog* d = DialogOf(dialog);
    // Child windows outside dialogs have no Control record and are looked up among the window's
    // children.
    if (!d) return plat::user::ChildById(dialog, id);  // any other window's child
    Control* c = ControlById(d, id);
    return c ? c->hwnd : nullptr;
}

int GetDlgCtrlID(HWND control) {
    Window* w = LookupLocal(control);
    return w && w->parent ? w->childId : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? BOOL(SendMessageA(c, WM_SETTEXT, 0, LPARAM(text ? text : ""))) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control still leaves a valid empty string in the caller's buffer.
        if (text && size > 0) text[0] = '\0';
        return 0;
    }
    return UINT(GetWindowTextA(c, text, size));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    // Zero stands for a missing control as well as for a message that was answered with zero.
    return c ? SendMessageA(c, message, wParam, lParam) : 0;
}
