// StretchBlt and the stretch mode.
#include <algorithm>
#include <cstdint>

#include "Platform/WinGdi.h"
#include "gdi/GdiObjects.h"

using namespace plat::gdi;

// StretchBlt walks the destination pixels and computes for each the one source pixel it shows,
// without blending neighbours. Both DCs are resolved to surfaces first, and the destination DC is
// told of the drawn rectangle once at the end.
int SetStretchBltMode(HDC dc, int mode) {
    DeviceContext* d = LookupDC(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                DWORD rop) {
    DeviceContext* d = LookupDC(dst);
    DeviceContext* s = LookupDC(src);
    if (!d || !s || rop != SRCCOPY || cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0) return FALSE;
    const Surface* ds = d->Target();
    const Surface* ss = s->Target();
    if (!ds || !ss) return FALSE;
    // Also keeps cx and cy from being zero in the divisions below.
    if (cx == 0 || cy == 0 || cx1 == 0 || cy1 == 0 || !ds->bits || !ss->bits) return TRUE;
    // Only the destination pixels inside its surface are visited, so the work is bounded by
    // the surface whatever the rectangles say.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    // The sum is made in 64 bits, so a large x plus cx cannot overflow.
    const int64_t right = std::min<int64_t>(int64_t(x) + cx, ds->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + cy, ds->height);
    if (right <= left || bottom <= top) return TRUE;
    for (int64_t dy = top; dy < bottom; ++dy) {
        // With y = 0, cy = 4, y1 = 10 and cy1 = 2, rows 0 to 3 read source rows 10, 10, 11, 11.
        const int64_t sy = int64_t(y1) + (dy - y) * cy1 / cy;
        // Destination rows that map outside the source keep their old pixels.
        if (sy < 0 || sy >= ss->height) continue;
        for (int64_t dx = left; dx < right; ++dx) {
            const int64_t sx = int64_t(x1) + (dx - x) * cx1 / cx;
            if (sx < 0 || sx >= ss->width) continue;
            ds->Write(int(dx), int(dy), ss->Read(int(sx), int(sy)));
        }
    }
    d->Drawn(RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)});
    return TRUE;
}
