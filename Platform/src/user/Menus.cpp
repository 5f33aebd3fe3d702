// The program's resources, menus and their item states, accelerator tables, icons.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Encoding.h"
#include "Platform/Resource.h"
#include "Platform/WinBase.h"
#include "user/UserInternal.h"

namespace plat {

namespace {
// Borrowed, not copied: the tables must outlive their use here. While it is null, the loaders
// below find nothing.
const ModuleResources* g_resources = nullptr;
}

void SetModuleResources(const ModuleResources* resources) { g_resources = resources; }

// Linear search, so the first of several dialogs with the same id wins.
const DialogResource* user::FindDialogResource(UINT id) {
    if (!g_resources || !g_resources->dialogs) return nullptr;
    for (size_t i = 0; i < g_resources->dialogCount; ++i)
        if (g_resources->dialogs[i].id == id) return &g_resources->dialogs[i];
    return nullptr;
}

}  // namespace plat

namespace plat::user {

namespace {

struct Accel {
    std::vector<ACCEL> entries;
};

// The surface, once made, points into pixels instead of copying it, so the vector must not be
// resized or freed before the surface.
struct Icon {
    int size = 0;
    std::vector<uint32_t> pixels;
    SDL_Surface* surface = nullptr;
};

// Owner of all menus, accelerator tables and icons. The kinds share one counter, so a handle value
// is found in one map at most, and a handle of the wrong kind is simply unknown.
struct Objects {
    uintptr_t next = 0x20010;
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    std::map<uintptr_t, std::unique_ptr<Accel>> accels;
    std::map<uintptr_t, std::unique_ptr<Icon>> icons;
};

// Allocated once and never deleted, so handles can still be looked up while static objects are
// destroyed at exit.
Objects& Obj() {
    static Objects* o = new Objects;
    return *o;
}

// Handles are map keys and are never dereferenced, so a null, stale or foreign handle gives
// nullptr.
template <class T>
T* Find(std::map<uintptr_t, std::unique_ptr<T>>& m, const void* h) {
    auto it = m.find(reinterpret_cast<uintptr_t>(h));
    return it == m.end() ? nullptr : it->second.get();
}

// Handles go 0x20010, 0x20014, 0x20018 and so on. Destroying an object does not return its number,
// so an old handle does not come to mean a new object.
uintptr_t NextHandle() {
    uintptr_t h = Obj().next;
    Obj().next += 4;
    return h;
}

HMENU NewMenu() {
    auto m = std::make_unique<Menu>();
    uintptr_t h = NextHandle();
    m->handle = reinterpret_cast<HMENU>(h);
    Obj().menus[h] = std::move(m);
    return reinterpret_cast<HMENU>(h);
}

// Resources are named by number only (MAKEINTRESOURCE); a string name finds nothing.
bool IdOf(LPCSTR name, UINT* id) {
    // On failure id stays unset, so callers must check the result before using it.
    if (!IS_INTRESOURCE(name)) return false;
    *id = UINT(reinterpret_cast<uintptr_t>(name));
    return true;
}

// The item by position, or by command anywhere below the menu.
MenuItem* FindItem(Menu* m, UINT item, UINT flags) {
    if (!m) return nullptr;
    // A position counts in this menu alone, whereas a command is searched through the submenus as
    // well. The returned pointer goes into the items vector and is valid until that vector
    // changes.
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (MenuItem& it : m->items) {
        // Popup entries and separators are skipped as command matches, so their id values cannot
        // shadow a real command.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
        if (it.flags & MF_POPUP)
            if (MenuItem* found = FindItem(LookupMenu(it.sub), item, flags)) return found;
    }
    return nullptr;
}

void Changed(HMENU menu) {
    // Redraw the bar of any window that shows this menu (or one below it).
    for (HWND h : TopLevelWindows()) {
        Window* w = LookupLocal(h);
        if (!w || !w->menu) continue;
        // The handle is not compared, so each top-level window with a menu is marked. That also
        // covers a change made through a submenu's handle.
        ++w->overlayGeneration;
        (void)menu;
    }
}

}  // namespace

// The pointer stays valid until the menu is destroyed: adding other menus does not move it, since
// the map holds each one by unique_ptr.
Menu* LookupMenu(HMENU menu) { return Find(Obj().menus, menu); }

// Made on first use and kept in the Icon. The caller must not free it, as DestroyIcon does, and
// must not use it after that. If SDL fails, the next call tries again.
SDL_Surface* IconSurface(HICON icon) {
    Icon* i = Find(Obj().icons, icon);
    if (!i) return nullptr;
    if (!i->surface)
        i->surface = SDL_CreateRGBSurfaceWithFormatFrom(i->pixels.data(), i->size, i->size, 32,
                                                        i->size * 4, SDL_PIXELFORMAT_ARGB8888);
    return i->surface;
}

}  // namespace plat::user

using namespace plat::user;

// ---- strings --------------------------------------------------------------------------------

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size) {
    const plat::ModuleResources* r = plat::g_resources;
    if (!buffer || size <= 0) return 0;
    // The caller gets an empty string on each failure below this point.
    buffer[0] = 0;
    if (!r) return 0;
    for (size_t i = 0; i < r->stringCount; ++i) {
        if (r->strings[i].id != id) continue;
        const char* t = r->strings[i].text;
        size_t n = std::min(std::strlen(t), size_t(size - 1));
        // Never cut a two-byte character in half.
        size_t k = 0;
        // Advances by whole characters. Three two-byte characters into a 6-byte buffer give n = 5;
        // k goes 2, 4, and the next step to 6 does not fit, so 4 bytes and the terminator are
        // written.
        while (k < n) {
            size_t step = plat::IsCp932LeadByte(uint8_t(t[k])) ? 2 : 1;
            if (k + step > n) break;
            k += step;
        }
        std::memcpy(buffer, t, k);
        buffer[k] = 0;
        return int(k);
    }
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return 0;
}

// ---- menus ----------------------------------------------------------------------------------

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
    const plat::ModuleResources* r = plat::g_resources;
    UINT id;
    if (!r || !IdOf(name, &id)) return nullptr;
    for (size_t i = 0; i < r->menuCount; ++i) {
        const plat::MenuResource& res = r->menus[i];
        if (res.id != id) continue;
        // Each load builds a new menu tree, so item states changed in one copy do not show in
        // another.
        HMENU root = NewMenu();
        // stack[level] is the menu that receives items of that level. The resource is a flat list
        // in which a popup is followed by its own items one level deeper.
        std::vector<HMENU> stack{root};
        for (size_t k = 0; k < res.count; ++k) {
            const plat::MenuItemResource& it = res.items[k];
            if (it.level < 0 || size_t(it.level) >= stack.size()) continue;  // malformed: skip
            // Drops the deeper menus left from earlier items. For levels 0 (popup A), 1, 0 (popup
            // B), 1 the stack is root and A, then cut back to root, then root and B, so the last
            // item goes into B.
            stack.resize(size_t(it.level) + 1);
            MenuItem item;
            item.text = it.text ? it.text : "";
            item.id = it.id;
            item.flags = it.flags;
            if (it.flags & MF_POPUP) {
                item.sub = NewMenu();
            }
            // The level check guarantees at least the root on the stack, and menus on it were
            // created in this call, so the lookup succeeds.
            Menu* parent = LookupMenu(stack.back());
            parent->items.push_back(item);
            if (item.sub) stack.push_back(item.sub);
        }
        return root;
    }
    SetLastError(1814);
    return nullptr;
}

BOOL DestroyMenu(HMENU menu) {
    Menu* m = LookupMenu(menu);
    if (!m) return FALSE;
    // Submenu handles are copied out first, because the erase below frees m and its items.
    std::vector<HMENU> subs;
    for (MenuItem& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    // Erased before the submenus are visited, so even a menu that contains itself ends the
    // recursion: the second lookup fails.
    Obj().menus.erase(reinterpret_cast<uintptr_t>(menu));
    for (HMENU s : subs) DestroyMenu(s);
    for (HWND h : TopLevelWindows()) {
        Window* w = LookupLocal(h);
        // Windows that show the menu let go of the handle and are redrawn without it.
        if (w && w->menu == menu) {
            w->menu = nullptr;
            OverlayChanged(w);
        }
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    return w ? w->menu : nullptr;
}

// Attaches a menu, or removes it when menu is null. The previous menu is not destroyed and stays
// with the caller. Child windows and unknown handles are refused.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = LookupLocal(hwnd);
    if (!w || w->parent || (menu && !LookupMenu(menu))) return FALSE;
    if (w->menu == menu) return TRUE;
    // Measured on both sides of the assignment, since the height of the row depends on the
    // attached menu. If it goes from 0 to 20 with a client height of 480, the window becomes 500
    // high.
    const int before = MenuRowOf(w);
    w->menu = menu;
    const int after = MenuRowOf(w);
    // The client area keeps its size: the window grows or shrinks by the menu row.
    if (before != after && w->sdl && !w->placed)
        SDL_SetWindowSize(w->sdl, std::max(1, w->clientWidth), std::max(1, w->clientHeight + after));
    OverlayChanged(w);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = LookupLocal(hwnd);
    if (!w) return FALSE;
    OverlayChanged(w);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = LookupMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    return m->items[size_t(position)].sub;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = LookupMenu(menu);
    return m ? int(m->items.size()) : -1;
}

// Returns -1 for a popup entry or a bad position and 0 for a separator, so 0 is not a command.
UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = LookupMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
    const MenuItem& it = m->items[size_t(position)];
    if (it.flags & MF_POPUP) return UINT(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

// The flags argument carries both the lookup mode and the new state. Returns the earlier grey and
// disabled bits, or -1 if the item is not found.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = FindItem(LookupMenu(menu), item, flags);
    if (!it) return UINT(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are cleared before the new ones are set, so MF_ENABLED, which is 0, enables the
    // item. Other flags such as the check mark survive.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    Changed(menu);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = FindItem(LookupMenu(menu), item, flags);
    if (!it) return UINT(-1);
    UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    // A popup reports its flags in the low byte and its item count above them: with 5 items,
    // MF_POPUP (0x10) becomes 0x510. A missing submenu counts as 0 items rather than -1.
    if (it->flags & MF_POPUP) {
        int n = GetMenuItemCount(it->sub);
        state = (state & 0xFF) | (UINT(std::max(n, 0)) << 8);
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    MenuItem* it = FindItem(LookupMenu(menu), item, flags);
    if (!it) return 0;
    // Without a buffer the call reports the full length in bytes, excluding the terminator.
    if (!text || size <= 0) return int(it->text.size());
    size_t n = std::min(it->text.size(), size_t(size - 1));
    std::memcpy(text, it->text.data(), n);
    text[n] = 0;
    return int(n);
}

// ---- accelerators ---------------------------------------------------------------------------

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto a = std::make_unique<Accel>();
    // The entries are copied, so the caller's array, or the resource table, is not referenced
    // afterwards.
    a->entries.assign(entries, entries + count);
    uintptr_t h = NextHandle();
    Obj().accels[h] = std::move(a);
    return reinterpret_cast<HACCEL>(h);
}

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
    const plat::ModuleResources* r = plat::g_resources;
    UINT id;
    if (!r || !IdOf(name, &id)) return nullptr;
    for (size_t i = 0; i < r->acceleratorCount; ++i) {
        if (r->accelerators[i].id == id)
            return CreateAcceleratorTableA(r->accelerators[i].entries, int(r->accelerators[i].count));
    }
    SetLastError(1814);
    return nullptr;
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
    return Obj().accels.erase(reinterpret_cast<uintptr_t>(accel)) ? TRUE : FALSE;
}

// Turns a key press into WM_COMMAND if the table has it. A return of 1 tells the message loop that
// the message is used up and should not be dispatched as well.
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg) {
    Accel* a = Find(Obj().accels, accel);
    if (!a || !msg || !LookupLocal(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    // Bit 29 of a key message's lParam is set while Alt is held.
    const bool alt = (msg->lParam & (LPARAM(1) << 29)) != 0;
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool shift = KeyDown(VK_SHIFT);
    for (const ACCEL& e : a->entries) {
        if (!(e.fVirt & FVIRTKEY)) continue;  // character accelerators need WM_CHAR
        if (e.key != (msg->wParam & 0xFFFF)) continue;
        // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is held too.
        if (bool(e.fVirt & FALT) != alt || bool(e.fVirt & FCONTROL) != ctrl ||
            bool(e.fVirt & FSHIFT) != shift)
            continue;
        // Sent, so the command has been handled when this returns. The 1 in the high word marks an
        // accelerator, where a menu pick has 0.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(e.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// ---- icons and cursors ----------------------------------------------------------------------

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    const plat::ModuleResources* r = plat::g_resources;
    UINT id;
    if (!IdOf(name, &id)) return nullptr;
    if (r) {
        for (size_t i = 0; i < r->iconCount; ++i) {
            const plat::IconResource& res = r->icons[i];
            // An unusable entry is passed over rather than ending the search, so a later one with
            // the same id can still serve. The limit also bounds the copy below to 256 * 256
            // pixels.
            if (res.id != id || res.size <= 0 || res.size > 256 || !res.pixels) continue;
            auto icon = std::make_unique<Icon>();
            icon->size = res.size;
            // The icon keeps its own copy of the pixels, which the SDL surface later uses in
            // place.
            icon->pixels.assign(res.pixels, res.pixels + size_t(res.size) * res.size);
            uintptr_t h = NextHandle();
            Obj().icons[h] = std::move(icon);
            return reinterpret_cast<HICON>(h);
        }
    }
    SetLastError(1814);
    return nullptr;
}

BOOL DestroyIcon(HICON icon) {
    Icon* i = Find(Obj().icons, icon);
    if (!i) return FALSE;
    // The surface goes first, because it points into the pixels that the erase frees.
    if (i->surface) SDL_FreeSurface(i->surface);
    Obj().icons.erase(reinterpret_cast<uintptr_t>(icon));
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // The system's cursors are the desktop's; the arrow is the one the program asks for.
    if (!instance && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(uintptr_t(0x7F00));
    return nullptr;
}
