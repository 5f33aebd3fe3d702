/*
 * Keeps a small bitmap whose pixels can be read directly, shrinks a screen image into it and turns
 * it into a BMP file. Create has to succeed first: it fills m_header, from which Capture and
 * BuildBMP take the size and format. Capture draws through the memory DC, and the same pixels
 * appear behind m_bits, where BuildBMP copies them for WriteBMP. Release returns the object to its
 * empty state, in which capturing and writing do nothing.
 */
#include "Src/savethumbnail.h"

#include <cstring>
#include <new>

#include "Platform/ByteReader.h"
#include "Platform/FileUtil.h"

CSaveThumbnail g_SaveThumbnail;

CSaveThumbnail::CSaveThumbnail() : m_header{}, m_bitmap(nullptr), m_bits(nullptr), m_dc(nullptr) {}

CSaveThumbnail::~CSaveThumbnail() { Release(); }

int CSaveThumbnail::Create(HWND window, int width, int height, int bpp) {
    Release();
    if (width <= 0 || height <= 0 || (bpp != 16 && bpp != 24 && bpp != 32)) return 0;
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = width;
    m_header.biHeight = height;  // positive: rows stored bottom-up
    m_header.biPlanes = 1;
    m_header.biBitCount = WORD(bpp);
    m_header.biCompression = BI_RGB;
    // Rows of a DIB are padded to four bytes; for the 80-pixel thumbnail (240 bytes a row)
    // this is width x 3 x height.
    const uint64_t stride = (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4;
    // For 80 x 60 at 24 bits a row has 1920 bits: (1920 + 31) / 32 * 4 = 240 bytes, 14400 in all.
    // At a width of 33 the 99 bytes of a row become 100.
    m_header.biSizeImage = DWORD(stride * uint64_t(height));

    // The leading :: is needed, since the member GetDC would otherwise hide the Win32 function.
    HDC windowDc = ::GetDC(window);
    m_bitmap = CreateDIBSection(windowDc, reinterpret_cast<const BITMAPINFO*>(&m_header), DIB_RGB_COLORS, &m_bits,
                                nullptr, 0);
    if (m_bitmap) {
        m_dc = CreateCompatibleDC(windowDc);
        if (m_dc) SelectObject(m_dc, m_bitmap);
    }
    if (windowDc) ReleaseDC(window, windowDc);
    if (!m_bitmap || !m_dc) {
        Release();
        return 0;
    }
    return 1;
}

void CSaveThumbnail::Capture(HDC source, int width, int height) {
    if (!m_dc) return;
    SetStretchBltMode(m_dc, COLORONCOLOR);
    StretchBlt(m_dc, 0, 0, m_header.biWidth, m_header.biHeight, source, 0, 0, width, height, SRCCOPY);
}

std::vector<uint8_t> CSaveThumbnail::BuildBMP() const {
    std::vector<uint8_t> out;
    if (!m_dc || !m_bits) return out;
    try {
        out.reserve(BMP_HEADERS_SIZE + m_header.biSizeImage);
        plat::PutBytes(out, "BM", 2);
        plat::PutU32(out, m_header.biSizeImage + BMP_HEADERS_SIZE);
        plat::PutU16(out, 0);
        plat::PutU16(out, 0);
        plat::PutU32(out, BMP_HEADERS_SIZE);
        plat::PutU32(out, m_header.biSize);
        plat::PutU32(out, uint32_t(m_header.biWidth));
        plat::PutU32(out, uint32_t(m_header.biHeight));
        plat::PutU16(out, m_header.biPlanes);
        plat::PutU16(out, m_header.biBitCount);
        plat::PutU32(out, m_header.biCompression);
        plat::PutU32(out, m_header.biSizeImage);
        plat::PutU32(out, uint32_t(m_header.biXPelsPerMeter));
        plat::PutU32(out, uint32_t(m_header.biYPelsPerMeter));
        plat::PutU32(out, m_header.biClrUsed);
        plat::PutU32(out, m_header.biClrImportant);
        plat::PutBytes(out, m_bits, m_header.biSizeImage);  // bottom row first, as the section holds them
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same empty result as a missing section, and WriteBMP
        // turns it into 0.
        out.clear();
    }
    return out;
}

int CSaveThumbnail::WriteBMP(const char* path) const {
    if (!m_dc || !path) return 0;
    const std::vector<uint8_t> file = BuildBMP();
    if (file.empty()) return 0;
    return plat::ReplaceFileContents(path, file.data(), file.size()) ? 1 : 0;
}

void CSaveThumbnail::Release() {
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    // Clearing the members lets Release run again, from Create or the destructor.
    if (m_dc) DeleteDC(m_dc);
    if (m_bitmap) DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_header = BITMAPINFOHEADER{};
}
