// The program's resources (strings, menus, accelerator tables, icons, dialogs) held as data in the
// program. The program hands its table to the layer once, before it loads any of them;
// LoadStringA, LoadMenuA, LoadAcceleratorsA, LoadIconA and DialogBoxParamA then find them by id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/WinUser.h"

namespace plat {

struct StringResource {
    UINT id;
    const char* text;  // system code page
};

// A menu as a list in reading order: level 0 entries are the bar's popups (MF_POPUP),
// level 1 their items; an item of level n + 1 belongs to the last entry of level n.
struct MenuItemResource {
    int level;
    UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, ...
    const char* text;
    UINT id;
};
struct MenuResource {
    UINT id;
    const MenuItemResource* items;
    size_t count;
};

struct AcceleratorResource {
    UINT id;
    const ACCEL* entries;
    size_t count;
};

// A square icon as 0xAARRGGBB pixels, top row first.
struct IconResource {
    UINT id;
    int size;
    const uint32_t* pixels;
};

// A dialog template: the dialog's style, place and size in dialog units, its caption and
// font, and its controls in tab order. Dialog units come from the font: a quarter of its
// average character width across, an eighth of its height down.
struct DialogItemResource {
    const char* className;  // "STATIC", "EDIT" or "BUTTON"
    const char* text;       // system code page; an SS_ICON static names its icon by id
    int id;
    DWORD style;            // WS_ and control styles; WS_CHILD and WS_VISIBLE are implied
    int x, y, cx, cy;       // dialog units
    UINT icon;              // SS_ICON: the icon resource
};
struct DialogResource {
    UINT id;
    DWORD style;
    int x, y, cx, cy;  // dialog units; the place is relative to the owner's client area
    const char* caption;
    const char* fontFace;
    int pointSize;
    const DialogItemResource* items;
    size_t count;
};

struct ModuleResources {
    const StringResource* strings;
    size_t stringCount;
    const MenuResource* menus;
    size_t menuCount;
    const AcceleratorResource* accelerators;
    size_t acceleratorCount;
    const IconResource* icons;
    size_t iconCount;
    const DialogResource* dialogs = nullptr;
    size_t dialogCount = 0;
};

// The program's resources for every instance handle (the program is one module).
void SetModuleResources(const ModuleResources* resources);

}  // namespace plat
