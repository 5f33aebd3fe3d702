// The gdi area's object model, shared by the files of Platform/src/gdi (DIB sections and
// blits, painting and stock objects, fonts and text) and by the areas that hand out device
// contexts of their own (window DCs, DirectDraw surface DCs).
//
// Handles are opaque numbers, never object addresses: a stale or foreign handle is looked up,
// found missing and refused, as Windows refuses it, instead of being dereferenced.
//
// - Every object reached through an HGDIOBJ (bitmaps, brushes, pens, fonts) derives from
//   GdiObject and is registered with RegisterObject, which gives it its handle.
// - Every device context derives from DeviceContext and is registered with RegisterDC. A DC
//   draws into the pixels that Target() names: the selected DIB section for a memory DC, the
//   window's backing pixels for a window DC. Drawing code (BitBlt, FillRect, TextOut) works on
//   Target() only and calls Drawn() afterwards, so that a DC over a window can present.
// - An object deleted while a DC still has it selected loses its handle at once and is freed
//   when the last DC lets go of it.
#pragma once

#include <cstdint>

#include "Platform/WinGdi.h"

namespace plat::gdi {

// Pixel memory seen top row first. bpp is 16 (x1r5g5b5), 24 (b, g, r) or 32 (b, g, r, a).
struct Surface {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;  // bytes from one row to the next below it (negative when bottom-up)

    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * stride; }
    // The pixel as 0xAARRGGBB (alpha 0 for 16 and 24 bits); (x, y) must lie inside.
    uint32_t Read(int x, int y) const;
    // Writes 0xAARRGGBB in the surface's format (alpha kept only by 32 bits).
    void Write(int x, int y, uint32_t argb) const;
};

class GdiObject {
public:
    explicit GdiObject(DWORD type) : type_(type) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    DWORD Type() const { return type_; }  // OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT
    HGDIOBJ Handle() const { return handle_; }
    // What GetObject copies out; returns the bytes written (the needed size when out is null),
    // 0 on failure.
    virtual int Describe(int size, void* out) const = 0;

    bool stock = false;  // stock objects ignore DeleteObject

private:
    friend HGDIOBJ RegisterObject(GdiObject* object);
    friend BOOL DeleteGdiObject(HGDIOBJ handle);
    friend void ReleaseSelection(GdiObject* object);
    friend void AddSelection(GdiObject* object);
    DWORD type_;
    HGDIOBJ handle_ = nullptr;
    int selections_ = 0;     // DCs that have it selected
    bool deleted_ = false;   // DeleteObject ran while it was selected
};

// A bitmap made by CreateDIBSection: it owns its pixels.
class Bitmap : public GdiObject {
public:
    Bitmap() : GdiObject(OBJ_BITMAP) {}
    ~Bitmap() override;
    int Describe(int size, void* out) const override;

    // The picture top row first; a bottom-up DIB has a negative stride here. bits is null
    // for the default 1x1 bitmap of a new memory DC.
    Surface surface;
    uint8_t* memory = nullptr;  // the owned pixel block, first row in memory first
};

// Registers an object made with new; the registry owns it from then on. Returns its handle.
HGDIOBJ RegisterObject(GdiObject* object);
// The live object behind a handle, or null (unknown, deleted, null).
GdiObject* LookupObject(HGDIOBJ handle);
template <class T>
T* LookupObjectAs(HGDIOBJ handle, DWORD type) {
    GdiObject* o = LookupObject(handle);
    return o && o->Type() == type ? static_cast<T*>(o) : nullptr;
}
// DeleteObject: false for an unknown handle; stock objects stay; a selected object is freed
// when its last selection ends.
BOOL DeleteGdiObject(HGDIOBJ handle);
void AddSelection(GdiObject* object);
void ReleaseSelection(GdiObject* object);

class DeviceContext {
public:
    DeviceContext();
    virtual ~DeviceContext();  // releases every selected object
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    HDC Handle() const { return handle_; }
    virtual DWORD Type() const { return OBJ_DC; }

    // The pixels this DC draws into, or null when it has none. The base answers the selected
    // DIB section; a window or DirectDraw DC answers its own pixels.
    virtual const Surface* Target() const;
    // Told after drawing changed the rectangle (DC coordinates, already clipped).
    virtual void Drawn(const RECT& rect) { (void)rect; }
    // Whether this DC accepts a bitmap in SelectObject (memory DCs only).
    virtual bool AcceptsBitmap() const { return false; }

    // SelectObject: puts the object into the slot of its type and returns the previous one,
    // or null (nothing changes) for an object this DC does not take.
    HGDIOBJ Select(GdiObject* object);
    // The selected object of a type (OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT), or null.
    GdiObject* Selected(DWORD type) const;

    // Drawing state kept for text and painting.
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = 2;  // OPAQUE
    UINT textAlign = 0;
    int stretchMode = 1;  // BLACKONWHITE

private:
    friend HDC RegisterDC(DeviceContext* dc);
    static int Slot(DWORD type);
    HDC handle_ = nullptr;
    GdiObject* slots_[4] = {};
};

// A memory DC from CreateCompatibleDC: it starts with the shared 1x1 default bitmap.
class MemoryDC : public DeviceContext {
public:
    MemoryDC();
    DWORD Type() const override { return OBJ_MEMDC; }
    bool AcceptsBitmap() const override { return true; }
};

// The shared default bitmap (1x1, no pixels) that a new memory DC holds.
Bitmap* DefaultBitmap();
// The stock font every new DC holds (a proportional Japanese Gothic face, 16 pixels).
GdiObject* StockFont();

// Registers a DC made with new; the registry owns it from then on. Returns its handle.
HDC RegisterDC(DeviceContext* dc);
DeviceContext* LookupDC(HDC handle);
// Unregisters and destroys a DC; false for an unknown handle.
bool DestroyDC(HDC handle);

// Copies a cx x cy block between surfaces of any of the three depths, clipped to both.
// Returns the destination rectangle written (empty when nothing was).
RECT CopyPixels(const Surface& dst, int x, int y, int cx, int cy, const Surface& src, int x1,
                int y1);

}  // namespace plat::gdi
