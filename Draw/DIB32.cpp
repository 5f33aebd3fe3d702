/*
 * Keeps a 32-bit picture in a GDI bitmap and gives direct access to its pixels. CreateSurface
 * makes the bitmap and a table of row pointers; filling and pixel access go through that table,
 * while Lock hands out an address worked out from the base and the pitch. Free drops all of it, so
 * pointers from Lock die with the surface.
 */
#include "Draw/DIB32.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Draw/DIBSection.h"
#include "Platform/WinGdi.h"

CDIB32::~CDIB32() { Free(); }

bool CDIB32::Create(int width, int height) {
    if (CreateSurface(width, height)) return true;
    Free();
    return false;
}

bool CDIB32::CreateSurface(int width, int height) {
    Free();
    if (width <= 0 || height <= 0) return false;

    // The handles stay local until the row table exists too, so a failure leaves the object empty
    // and leaks nothing.
    DibHandles gdi;
    void* bits = nullptr;
    BITMAP bm{};
    if (!CreateSelectedDib(width, height, 32, &gdi, &bits, &bm)) return false;
    uint32_t** rows = new (std::nothrow) uint32_t*[height];
    if (!rows) {
        ReleaseSelectedDib(&gdi);
        return false;
    }
    m_gdi = gdi;
    m_bits = static_cast<uint32_t*>(bits);
    m_pitch = (bm.bmWidthBytes + 3) & ~3;
    m_rect = RECT{0, 0, width, height};
    m_rows.reset(rows);
    for (int y = 0; y < height; ++y)
        m_rows[y] = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(m_bits) +
                                                static_cast<ptrdiff_t>(y) * m_pitch);
    return true;
}

void CDIB32::Free() {
    ReleaseSelectedDib(&m_gdi);
    m_rows.reset();
    m_bits = nullptr;
    m_hasAlpha = 0;
    m_locked = 0;
    m_pitch = 0;
    m_rect = RECT{0, 0, 0, 0};
}

void CDIB32::GetSize(int* width, int* height) {
    if (width) *width = m_rect.right;
    if (height) *height = m_rect.bottom;
}

bool CDIB32::Fill(uint32_t argb, RECT* rect) {
    if (!m_bits) return false;
    RECT r = m_rect;
    if (rect) {
        // The caller's rectangle is clipped in place, so it reports the area really filled.
        rect->left = std::max<LONG>(rect->left, 0);
        rect->top = std::max<LONG>(rect->top, 0);
        rect->right = std::min<LONG>(rect->right, m_rect.right);
        rect->bottom = std::min<LONG>(rect->bottom, m_rect.bottom);
        r = *rect;
    }
    // An empty area is success, not an error.
    if (r.left >= r.right || r.top >= r.bottom) return true;
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(m_rows[y] + r.left, w, argb);
    return true;
}

uint32_t CDIB32::GetPixel(int x, int y) const { return Inside(x, y) ? m_rows[y][x] : 0; }

void CDIB32::SetPixel(int x, int y, uint32_t argb) {
    if (Inside(x, y)) m_rows[y][x] = argb;
}

uint32_t CDIB32::SetColorKeyRGB(int r, int g, int b) {
    m_colorKey = static_cast<uint32_t>((r << 16) | (g << 8) | b) & 0xFFFFFF;
    return m_colorKey;
}

bool CDIB32::SetColorKeyFromPixel(int x, int y) {
    if (!Inside(x, y)) return false;
    m_colorKey = m_rows[y][x] & 0xFFFFFF;
    return true;
}

bool CDIB32::SetAlpha(int a) {
    if (!m_bits) return false;
    // The bits are ORed in, so alpha can only gain bits: 0x80 over 0x40 gives 0xC0. The value
    // comes out exact where the old alpha was 0.
    const uint32_t bits = static_cast<uint32_t>(a & 0xFF) << 24;
    const int w = m_rect.right;
    for (int y = 0; y < m_rect.bottom; ++y) {
        uint32_t* row = m_rows[y];
        for (int x = 0; x < w; ++x) row[x] |= bits;
    }
    return true;
}

int CDIB32::GetAlpha(int x, int y) const {
    if (!Inside(x, y)) return 0;
    const uint32_t p = m_rows[y][x];
    // Without an alpha channel the colour key decides: a pixel equal to the key is transparent,
    // the rest opaque.
    if (m_hasAlpha) return PixelA(p);
    return p == m_colorKey ? 0 : 255;
}

bool CDIB32::Lock(const RECT* rect, void** bits, int* pitch) {
    if (!m_bits || m_locked) return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(m_bits);
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > m_rect.right ||
            rect->bottom > m_rect.bottom)
            return false;
        // Only the top-left corner moves the address: top 2, left 3 with a pitch of 400 gives 812
        // bytes. The pitch stays that of the whole surface.
        p += static_cast<ptrdiff_t>(rect->top) * m_pitch + static_cast<ptrdiff_t>(rect->left) * 4;
    }
    if (bits) *bits = p;
    if (pitch) *pitch = m_pitch;
    m_locked = 1;
    return true;
}

bool CDIB32::Unlock() {
    // Succeeds even when nothing was locked.
    m_locked = 0;
    return true;
}
