/*
 * Keeps the handle tables and lifetimes of GDI objects and device contexts, and does the pixel
 * access and copying beneath them. Registering hands out a number as the handle, and lookups turn
 * it back into a pointer under the registry lock. Each DC holds one object per slot and counts as
 * a selection on it; an object is freed only once it is both deleted and unselected. Destructors
 * run outside the registry lock, because destroying a DC takes that lock again to release its
 * selections.
 */
#include "gdi/GdiObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat::gdi {

namespace {

// One registry for objects and DCs. Handles count up from 0x1000 and are never reused
// within a run, so a stale handle can never reach a newer object.
struct Registry {
    std::mutex lock;
    uintptr_t next = 0x1000;
    // Objects and DCs have separate tables but share the counter, so a DC handle passed to an
    // object function is simply not found.
    std::unordered_map<uintptr_t, GdiObject*> objects;
    std::unordered_map<uintptr_t, DeviceContext*> dcs;
};

Registry& Reg() {
    static Registry* r = new Registry;  // outlives every static object that holds handles
    return *r;
}

uintptr_t Key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace

// ---- pixels --------------------------------------------------------------------------------

uint32_t Surface::Read(int x, int y) const {
    const uint8_t* p = Row(y);
    switch (bpp) {
    case 32: {
        uint32_t v;
        // Copied rather than cast, which avoids alignment and aliasing trouble. The top byte is
        // returned as stored, while the 24-bit and 16-bit cases return it as 0.
        std::memcpy(&v, p + x * 4, 4);
        return v;
    }
    case 24:
        p += x * 3;
        return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    case 16: {
        uint16_t v;
        std::memcpy(&v, p + x * 2, 2);
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The high bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        r = (r << 3) | (r >> 2);
        g = (g << 3) | (g >> 2);
        b = (b << 3) | (b >> 2);
        return (r << 16) | (g << 8) | b;
    }
    default:
        return 0;
    }
}

void Surface::Write(int x, int y, uint32_t argb) const {
    uint8_t* p = Row(y);
    switch (bpp) {
    case 32:
        std::memcpy(p + x * 4, &argb, 4);
        break;
    case 24:
        p += x * 3;
        p[0] = argb & 0xFF;
        p[1] = (argb >> 8) & 0xFF;
        p[2] = (argb >> 16) & 0xFF;
        break;
    case 16: {
        // Keeps the top 5 bits of each channel as 5-5-5 and drops the rest, so 132 goes back to 16
        // and a value from Read survives the round trip.
        uint16_t v = static_cast<uint16_t>(((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x03E0) |
                                           ((argb >> 3) & 0x001F));
        std::memcpy(p + x * 2, &v, 2);
        break;
    }
    default:
        break;
    }
}

// Copies a rectangle between surfaces, converting the depth where needed, and returns the part of
// the destination really written. An empty rectangle means that nothing was.
RECT CopyPixels(const Surface& dst, int x, int y, int cx, int cy, const Surface& src, int x1,
                int y1) {
    RECT out{0, 0, 0, 0};
    if (!dst.bits || !src.bits || cx <= 0 || cy <= 0) return out;
    // Clip in 64 bits: the arguments come straight from callers.
    int64_t dx = x, dy = y, sx = x1, sy = y1, w = cx, h = cy;
    // Cutting one side moves the other by the same amount, so pixels stay paired: a destination x
    // of -3 becomes 0, the source x grows by 3 and the width shrinks by 3. These steps only ever
    // raise a coordinate, so a later one cannot make an earlier one negative again.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // A start beyond the right or bottom edge makes the size negative, which the next test treats
    // as empty.
    w = std::min({w, int64_t(src.width) - sx, int64_t(dst.width) - dx});
    h = std::min({h, int64_t(src.height) - sy, int64_t(dst.height) - dy});
    if (w <= 0 || h <= 0) return out;

    const int W = static_cast<int>(w), H = static_cast<int>(h);
    const int DX = static_cast<int>(dx), DY = static_cast<int>(dy);
    const int SX = static_cast<int>(sx), SY = static_cast<int>(sy);
    // A copy within one surface downwards walks the rows from the bottom.
    const bool backwards = dst.bits == src.bits && DY > SY;
    for (int n = 0; n < H; ++n) {
        // Moving rows 0 to 9 down by one in forward order would overwrite row 1 before it was
        // read.
        const int row = backwards ? H - 1 - n : n;
        uint8_t* d = dst.Row(DY + row);
        const uint8_t* s = src.Row(SY + row);
        if (dst.bpp == src.bpp) {
            const int bytes = dst.bpp / 8;
            // memmove, because source and destination can overlap within a row when a surface is
            // copied onto itself sideways.
            std::memmove(d + DX * bytes, s + SX * bytes, size_t(W) * bytes);
        } else if (dst.bpp == 32 && src.bpp == 24) {
            uint8_t* dp = d + DX * 4;
            const uint8_t* sp = s + SX * 3;
            for (int i = 0; i < W; ++i, dp += 4, sp += 3) {
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                // The 24-bit source has no fourth byte, so it is cleared, as the general path
                // below would also leave it.
                dp[3] = 0;
            }
        } else {
            for (int i = 0; i < W; ++i) dst.Write(DX + i, DY + row, src.Read(SX + i, SY + row));
        }
    }
    // Right and bottom are exclusive, in destination coordinates.
    out = RECT{DX, DY, DX + W, DY + H};
    return out;
}

// ---- objects -------------------------------------------------------------------------------

Bitmap::~Bitmap() { std::free(memory); }

// A null out asks for the size needed; a buffer that is too small gets nothing and returns 0.
int Bitmap::Describe(int size, void* out) const {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    if (surface.bits) {
        bm.bmWidth = surface.width;
        bm.bmHeight = surface.height;
        // The negative stride of a bottom-up bitmap is internal, so callers see the plain row
        // size, and bmBits is the start of the memory rather than the top row.
        bm.bmWidthBytes = surface.stride < 0 ? -surface.stride : surface.stride;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(surface.bpp);
        bm.bmBits = memory;
    } else {  // the default 1x1 monochrome bitmap
        bm.bmWidth = 1;
        bm.bmHeight = 1;
        bm.bmWidthBytes = 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 1;
    }
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
}

// The registry takes the object over: DeleteGdiObject or the last ReleaseSelection will delete it,
// so it must come from new.
HGDIOBJ RegisterObject(GdiObject* object) {
    if (!object) return nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    uintptr_t key = r.next++;
    object->handle_ = reinterpret_cast<HGDIOBJ>(key);
    r.objects[key] = object;
    return object->handle_;
}

// The lock covers only the lookup, so the caller must see to it that the object is not deleted
// while the pointer is in use.
GdiObject* LookupObject(HGDIOBJ handle) {
    if (!handle) return nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.objects.find(Key(handle));
    return it == r.objects.end() ? nullptr : it->second;
}

BOOL DeleteGdiObject(HGDIOBJ handle) {
    if (!handle) return FALSE;
    Registry& r = Reg();
    GdiObject* victim = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.objects.find(Key(handle));
        if (it == r.objects.end()) return FALSE;
        GdiObject* o = it->second;
        // Stock objects are shared by all DCs, so deleting one reports success and leaves it
        // registered.
        if (o->stock) return TRUE;
        // The handle dies now even if a DC still draws with the object, so it cannot be selected
        // or deleted a second time.
        r.objects.erase(it);
        if (o->selections_ > 0)
            o->deleted_ = true;  // freed when the last DC lets go
        else
            victim = o;
    }
    // Deleted after the lock is released, so that a destructor taking its own lock, as the font's
    // does, never runs inside this one.
    delete victim;
    return TRUE;
}

void AddSelection(GdiObject* object) {
    if (!object) return;
    std::lock_guard<std::mutex> g(Reg().lock);
    ++object->selections_;
}

void ReleaseSelection(GdiObject* object) {
    if (!object) return;
    bool free = false;
    {
        std::lock_guard<std::mutex> g(Reg().lock);
        // The count and the deleted flag are read together under the lock, so either this call or
        // DeleteGdiObject frees the object, never both.
        free = --object->selections_ == 0 && object->deleted_;
    }
    if (free) delete object;
}

// The placeholder that a memory DC holds until a real bitmap is selected. It has no pixels, so
// Target returns null for it and drawing has nowhere to go.
Bitmap* DefaultBitmap() {
    static Bitmap* b = [] {
        Bitmap* bm = new Bitmap;
        bm->stock = true;
        RegisterObject(bm);
        return bm;
    }();
    return b;
}

// ---- device contexts -----------------------------------------------------------------------

DeviceContext::DeviceContext() { Select(StockFont()); }

// Releasing a slot can free its object, if that was deleted while this DC was the last to hold it.
DeviceContext::~DeviceContext() {
    for (GdiObject*& o : slots_) {
        ReleaseSelection(o);
        o = nullptr;
    }
}

int DeviceContext::Slot(DWORD type) {
    switch (type) {
    case OBJ_BITMAP: return 0;
    case OBJ_BRUSH: return 1;
    case OBJ_PEN: return 2;
    case OBJ_FONT: return 3;
    default: return -1;
    }
}

// Slot 0 holds only bitmaps, since Select picks the slot by type, and that is what makes the cast
// valid.
const Surface* DeviceContext::Target() const {
    const GdiObject* o = slots_[0];
    if (!o) return nullptr;
    const Surface& s = static_cast<const Bitmap*>(o)->surface;
    return s.bits ? &s : nullptr;
}

// Returns the handle of the object replaced, or null if the slot was empty or the object is not
// accepted.
HGDIOBJ DeviceContext::Select(GdiObject* object) {
    if (!object) return nullptr;
    int slot = Slot(object->Type());
    if (slot < 0) return nullptr;
    if (slot == 0 && !AcceptsBitmap()) return nullptr;
    GdiObject* old = slots_[slot];
    // Selecting the same object again must leave the count alone, as the DC holds just one
    // selection on it.
    if (old == object) return object->Handle();
    AddSelection(object);
    slots_[slot] = object;
    // The previous object's handle, taken before the release can free it.
    HGDIOBJ previous = old ? old->Handle() : nullptr;
    ReleaseSelection(old);
    return previous;
}

GdiObject* DeviceContext::Selected(DWORD type) const {
    int slot = Slot(type);
    return slot < 0 ? nullptr : slots_[slot];
}

// Starting with a registered bitmap gives the first SelectObject of a bitmap a real handle to
// return, which callers can select back before they delete their own.
MemoryDC::MemoryDC() { Select(DefaultBitmap()); }

HDC RegisterDC(DeviceContext* dc) {
    if (!dc) return nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    uintptr_t key = r.next++;
    dc->handle_ = reinterpret_cast<HDC>(key);
    r.dcs[key] = dc;
    return dc->handle_;
}

DeviceContext* LookupDC(HDC handle) {
    if (!handle) return nullptr;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.dcs.find(Key(handle));
    return it == r.dcs.end() ? nullptr : it->second;
}

bool DestroyDC(HDC handle) {
    if (!handle) return false;
    Registry& r = Reg();
    DeviceContext* dc = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.dcs.find(Key(handle));
        if (it == r.dcs.end()) return false;
        dc = it->second;
        r.dcs.erase(it);
    }
    // The destructor calls ReleaseSelection, which takes the registry lock, so deleting inside the
    // block above would deadlock.
    delete dc;
    return true;
}

}  // namespace plat::gdi
