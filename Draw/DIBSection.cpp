/*
 * Builds a GDI bitmap whose pixels can be reached both through a memory DC and directly through a
 * row table, and writes it out as a BMP file. CreateDIB makes the GDI objects, then the row table,
 * and fills the members only when both exist. The pixels belong to the bitmap, so the bits and row
 * pointers end with Free, which the destructor and each accepted CreateDIB call run. SaveBMP reads
 * through the row table and leaves the section unchanged.
 */
#include "Draw/DIBSection.h"

#include <cstring>
#include <new>
#include <vector>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/WinGdi.h"

bool CreateSelectedDib(int width, int height, int bpp, DibHandles* handles, void** bits, BITMAP* bm) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    bi.bmiHeader.biCompression = BI_RGB;
    void* section = nullptr;
    // No DC is needed here, because with DIB_RGB_COLORS the call takes no palette from one.
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &section, nullptr, 0);
    if (!bitmap) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP desc{};
    if (!dc || GetObject(bitmap, sizeof desc, &desc) != int(sizeof desc)) {
        if (dc) DeleteDC(dc);
        DeleteObject(bitmap);
        return false;
    }
    handles->bitmap = bitmap;
    handles->dc = dc;
    // The bitmap that came with the DC is kept, since GDI wants it back in place before the DC is
    // deleted.
    handles->oldBitmap = SelectObject(dc, bitmap);
    *bits = section;
    *bm = desc;
    return true;
}

void ReleaseSelectedDib(DibHandles* handles) {
    if (handles->dc) {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        if (handles->oldBitmap) SelectObject(handles->dc, handles->oldBitmap);
        DeleteDC(handles->dc);
    }
    if (handles->bitmap) DeleteObject(handles->bitmap);
    *handles = DibHandles{};
}

CDIBSection::~CDIBSection() { Free(); }

bool CDIBSection::CreateDIB(int width, int height, int iBPP) {
    if (width <= 0 || height <= 0 || width >= kMaxImageSide || height >= kMaxImageSide)
        return false;
    // A refused size returns above and keeps the present section; a failure from here on leaves
    // the object empty.
    Free();

    DibHandles gdi;
    void* bits = nullptr;
    BITMAP bm{};
    if (!CreateSelectedDib(width, height, iBPP, &gdi, &bits, &bm)) return false;
    uint8_t** rows = bm.bmHeight > 0 ? new (std::nothrow) uint8_t*[bm.bmHeight] : nullptr;
    if (!rows) {
        ReleaseSelectedDib(&gdi);
        return false;
    }
    m_gdi = gdi;
    m_bits = static_cast<uint8_t*>(bits);
    m_rect = RECT{0, 0, bm.bmWidth, bm.bmHeight};
    // Rounds up to a multiple of 4, as DIB rows are laid out: 5 pixels of 24 bits are 15 bytes and
    // take 16.
    m_pitch = (bm.bmWidthBytes + 3) & ~3;
    m_bpp = bm.bmBitsPixel;
    m_rows = rows;
    for (int y = 0; y < bm.bmHeight; ++y) m_rows[y] = m_bits + static_cast<ptrdiff_t>(y) * m_pitch;
    return true;
}

void CDIBSection::Free() {
    // Can be called repeatedly: the handles are emptied by the release and deleting a null table
    // does nothing.
    ReleaseSelectedDib(&m_gdi);
    delete[] m_rows;
    m_bits = nullptr;
    m_rows = nullptr;
    m_rect = RECT{0, 0, 0, 0};
    m_pitch = 0;
    m_bpp = 0;
}

namespace {

// One row of the section as 24-bit blue, green, red bytes (padded to 4 bytes).
void RowAs24(const uint8_t* in, int width, int bpp, uint8_t* out) {
    for (int x = 0; x < width; ++x, out += 3) {
        if (bpp == 32) {
            std::memcpy(out, in + size_t(x) * 4, 3);
        } else if (bpp == 16) {  // 5-5-5
            const unsigned v = unsigned(in[size_t(x) * 2]) | unsigned(in[size_t(x) * 2 + 1]) << 8;
            const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
            // Repeating the top bits in the low ones spreads 0..31 over 0..255: 31 gives 255 and
            // 16 gives 132.
            out[0] = uint8_t(b << 3 | b >> 2);
            out[1] = uint8_t(g << 3 | g >> 2);
            out[2] = uint8_t(r << 3 | r >> 2);
        } else {
            std::memcpy(out, in + size_t(x) * 3, 3);
        }
    }
}

}  // namespace

bool CDIBSection::SaveBMP(const char* path) {
    if (!path || !m_bits || (m_bpp != 16 && m_bpp != 24 && m_bpp != 32)) return false;
    // The file is always a 24-bit picture: a section of another depth is written converted,
    // so that the header describes the rows that follow it.
    const int width = m_rect.right;
    const size_t outPitch = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> row;
    try {
        // The row buffer is had before the file is opened, so running out of memory here leaves an
        // existing file untouched.
        row.assign(outPitch, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    FILE* f = fopen(path, "wb");
    if (!f) return false;

    const uint32_t height = static_cast<uint32_t>(m_rect.bottom);
    const uint32_t imageSize = static_cast<uint32_t>(outPitch) * height;
    std::vector<uint8_t> head;
    plat::PutBytes(head, "BM", 2);
    plat::PutU32(head, 0);  // the file size, filled in once the pixels are written
    plat::PutU32(head, 0);
    plat::PutU32(head, 54);
    plat::PutU32(head, 40);
    plat::PutU32(head, static_cast<uint32_t>(width));
    plat::PutU32(head, height);
    plat::PutU16(head, 1);
    plat::PutU16(head, 24);
    plat::PutU32(head, BI_RGB);
    plat::PutU32(head, imageSize);
    // The fields above fill 38 bytes; the last 16 of the 54 header bytes stay zero.
    head.resize(54, 0);

    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    // A positive height in the header means bottom-up rows, so the last row is written first.
    for (int y = m_rect.bottom - 1; ok && y >= 0; --y) {
        RowAs24(m_rows[y], width, m_bpp, row.data());
        ok = std::fwrite(row.data(), 1, outPitch, f) == outPitch;
    }
    if (ok) {
        long size = std::ftell(f);
        std::vector<uint8_t> sz;
        plat::PutU32(sz, static_cast<uint32_t>(size));
        // The size field lies at offset 2, right after the two letters.
        ok = size > 0 && std::fseek(f, 2, SEEK_SET) == 0 && std::fwrite(sz.data(), 1, 4, f) == 4;
    }
    // Closing flushes buffered data, so a write error may show only here.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
