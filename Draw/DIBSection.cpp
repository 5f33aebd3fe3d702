/*
 * Wraps a GDI bitmap whose pixels the program can write directly, and saves it as a BMP. CreateDIB
 * builds the bitmap, its memory DC and a table of row pointers, and stores them in the members
 * once they have all been made. Free hands them back and returns to the empty state, so it serves
 * the destructor and a second CreateDIB alike.
 */
#include "Draw/DIBSection.h"

#include <cstring>
#include <new>
#include <vector>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/WinGdi.h"

CDIBSection::~CDIBSection() { Free(); }

bool CDIBSection::CreateDIB(int width, int height, int iBPP) {
    if (width <= 0 || height <= 0 || width >= kMaxImageSide || height >= kMaxImageSide)
        return false;
    // A refused size leaves the old section in place; from here on it is gone, even if the new one
    // fails.
    Free();

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height asks GDI for top-down rows, so m_rows[0] is the top line.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(iBPP);
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    uint8_t** rows = nullptr;
    if (dc && GetObject(bitmap, sizeof bm, &bm) == int(sizeof bm) && bm.bmHeight > 0)
        rows = new (std::nothrow) uint8_t*[bm.bmHeight];
    if (!rows) {
        if (dc) DeleteDC(dc);
        DeleteObject(bitmap);
        return false;
    }
    m_bitmap = bitmap;
    m_dc = dc;
    m_oldBitmap = SelectObject(dc, bitmap);
    m_bits = static_cast<uint8_t*>(bits);
    m_rect = RECT{0, 0, bm.bmWidth, bm.bmHeight};
    // Rounds up to a multiple of 4: 15 bytes become 16, and 16 stay 16.
    m_pitch = (bm.bmWidthBytes + 3) & ~3;
    m_bpp = bm.bmBitsPixel;
    m_rows = rows;
    for (int y = 0; y < bm.bmHeight; ++y) m_rows[y] = m_bits + static_cast<ptrdiff_t>(y) * m_pitch;
    return true;
}

void CDIBSection::Free() {
    if (m_dc) {
        // A bitmap should not be deleted while selected into a DC, so the old one goes back first.
        if (m_oldBitmap) SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
    delete[] m_rows;
    m_bitmap = nullptr;
    m_dc = nullptr;
    m_oldBitmap = nullptr;
    m_bits = nullptr;
    m_rows = nullptr;
    m_rect = RECT{0, 0, 0, 0};
    m_pitch = 0;
    m_bpp = 0;
}

bool CDIBSection::SaveBMP(const char* path) {
    // The header always says 24 bits; any other section would be written as a picture its
    // own header misdescribes.
    if (!path || !m_bits || m_bpp != 24) return false;
    FILE* f = fopen(path, "wb");
    if (!f) return false;

    const uint32_t height = static_cast<uint32_t>(m_rect.bottom);
    const uint32_t imageSize = static_cast<uint32_t>(m_pitch) * height;
    std::vector<uint8_t> head;
    plat::PutBytes(head, "BM", 2);
    plat::PutU32(head, 0);  // the file size, filled in once the pixels are written
    plat::PutU32(head, 0);
    plat::PutU32(head, 54);
    plat::PutU32(head, 40);
    plat::PutU32(head, static_cast<uint32_t>(m_rect.right));
    plat::PutU32(head, height);
    plat::PutU16(head, 1);
    plat::PutU16(head, 24);
    plat::PutU32(head, BI_RGB);
    plat::PutU32(head, imageSize);
    // The fields above fill 38 bytes; the other 16 of the 54 are zero.
    head.resize(54, 0);

    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (int y = m_rect.bottom - 1; ok && y >= 0; --y)
        ok = std::fwrite(m_rows[y], 1, size_t(m_pitch), f) == size_t(m_pitch);
    if (ok) {
        // The position after the last row is the file size, which belongs at offset 2, right after
        // "BM".
        long size = std::ftell(f);
        std::vector<uint8_t> sz;
        plat::PutU32(sz, static_cast<uint32_t>(size));
        ok = size > 0 && std::fseek(f, 2, SEEK_SET) == 0 && std::fwrite(sz.data(), 1, 4, f) == 4;
    }
    // Buffered bytes may reach the disk as late as the close, so a failed close fails the save.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
