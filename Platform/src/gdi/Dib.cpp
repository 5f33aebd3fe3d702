// DIB sections, memory device contexts, object selection and BitBlt.
#include <cstdlib>
#include <cstring>

#include "Platform/WinBase.h"
#include "Platform/WinGdi.h"
#include "gdi/GdiObjects.h"

using namespace plat::gdi;

namespace {

// Windows refuses DIB sections beyond 2 GiB of pixels; so do we, which also keeps every
// offset within an int.
constexpr int64_t kMaxDibBytes = int64_t(0x7FFFFFFF);

}  // namespace

// Creates a zero-filled, uncompressed bitmap and returns its handle, with the pixel memory at
// *bits. The DC argument is ignored and file-backed sections are refused. *bits is cleared first,
// so it stays null on every failure.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        (bpp != 16 && bpp != 24 && bpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which rounds up to 4 words, or
    // 16 bytes.
    const int64_t stride = ((width * bpp + 31) / 32) * 4;
    const int64_t bytes = stride * height;
    if (stride > kMaxDibBytes || bytes > kMaxDibBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* mem = std::calloc(1, static_cast<size_t>(bytes));
    if (!mem) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Bitmap* bm = new Bitmap;
    // The Bitmap owns this block from here on and releases it with std::free, so it must come from
    // the malloc family.
    bm->memory = static_cast<uint8_t*>(mem);
    bm->surface.bits = bm->memory;
    bm->surface.width = static_cast<int>(width);
    bm->surface.height = static_cast<int>(height);
    bm->surface.bpp = bpp;
    bm->surface.stride = static_cast<int>(stride);
    // A bottom-up DIB holds its bottom row first in memory, as its callers expect at *bits;
    // the DC sees the picture top row first through a negative stride.
    if (h.biHeight > 0) {
        // With 3 rows of 16 bytes the top row starts at byte 32, and each following row lies 16
        // bytes lower.
        bm->surface.bits = bm->memory + (height - 1) * stride;
        bm->surface.stride = -static_cast<int>(stride);
    }
    HGDIOBJ handle = RegisterObject(bm);
    if (bits) *bits = mem;
    return static_cast<HBITMAP>(handle);
}

HDC CreateCompatibleDC(HDC) {
    return RegisterDC(new MemoryDC);
}

// Returns the handle that was selected before, which the caller can select again later to restore
// the DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* d = LookupDC(dc);
    GdiObject* o = LookupObject(object);
    if (!d || !o) return nullptr;
    return d->Select(o);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    GdiObject* o = LookupObject(object);
    if (!o || size < 0) return 0;
    return o->Describe(size, out);
}

DWORD GetObjectType(HGDIOBJ object) {
    // DCs and objects draw their handles from one counter, so a handle found here cannot also name
    // an object.
    if (DeviceContext* d = LookupDC(static_cast<HDC>(object))) return d->Type();
    GdiObject* o = LookupObject(object);
    return o ? o->Type() : 0;
}

BOOL DeleteDC(HDC dc) {
    return DestroyDC(dc) ? TRUE : FALSE;
}

// An object still selected in a DC loses its handle at once, but its memory stays until the last
// DC releases it.
BOOL DeleteObject(HGDIOBJ object) {
    return DeleteGdiObject(object);
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    DeviceContext* d = LookupDC(dst);
    DeviceContext* s = LookupDC(src);
    // Plain copying is the only raster operation supported; any other code fails before a pixel is
    // touched.
    if (!d || !s || rop != SRCCOPY) return FALSE;
    const Surface* ds = d->Target();
    const Surface* ss = s->Target();
    if (!ds || !ss) return FALSE;
    RECT written = CopyPixels(*ds, x, y, cx, cy, *ss, x1, y1);
    // A copy clipped away entirely still succeeds, but the DC is not told of any drawing.
    if (written.right > written.left) d->Drawn(written);
    return TRUE;
}
