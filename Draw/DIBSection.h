// A GDI DIB section with its own memory DC and a table of its rows: the decoder's pixel
// store and a plain bitmap holder (the screen capture of the Direct3D device).
#pragma once

#include <cstdint>

#include "Platform/WinGdi.h"
#include "Platform/WinTypes.h"

// Decoded images are refused from this width or height on, so that no image header can ask
// for more memory than any picture of the game needs.
inline constexpr int kMaxImageSide = 16384;

// The GDI objects of a DIB section selected into its own memory DC.
struct DibHandles {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ oldBitmap = nullptr;
};
// A top-down DIB section with BI_RGB pixels, selected into a memory DC compatible with the
// screen, with its bits and its GetObject description. False, with nothing kept, when the
// section, the DC or its description cannot be had.
bool CreateSelectedDib(int width, int height, int bpp, DibHandles* handles, void** bits, BITMAP* bm);
// Selects the old bitmap back and deletes the DC, then deletes the bitmap (each when there);
// the handles are empty afterwards.
void ReleaseSelectedDib(DibHandles* handles);

class CDIBSection {
public:
    CDIBSection() = default;
    virtual ~CDIBSection();
    CDIBSection(const CDIBSection&) = delete;
    CDIBSection& operator=(const CDIBSection&) = delete;

    // A top-down DIB of 16, 24 or 32 bits per pixel, zeroed, selected into a memory DC.
    // False for a size not above 0 or not below kMaxImageSide, or when it cannot be made.
    bool CreateDIB(int width, int height, int iBPP);
    void Free();

    uint8_t* GetBits() const { return m_bits; }
    uint8_t* const* GetRowTable() const { return m_rows; }
    int GetPitch() const { return m_pitch; }
    int GetBPP() const { return m_bpp; }
    const RECT* GetRect() const { return &m_rect; }
    HDC GetDC() const { return m_gdi.dc; }
    HBITMAP GetBitmap() const { return m_gdi.bitmap; }

    // Writes the section as a bottom-up 24-bit BMP file; a 16- or 32-bit section is
    // converted (its fourth bytes are dropped). False when the file cannot be written
    // completely.
    bool SaveBMP(const char* path);

protected:
    DibHandles m_gdi;
    uint8_t* m_bits = nullptr;
    uint8_t** m_rows = nullptr;
    RECT m_rect{0, 0, 0, 0};
    int m_pitch = 0;
    int m_bpp = 0;
};
