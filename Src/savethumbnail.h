// The screen thumbnail saved beside each save file: a small DIB section with its own memory
// device context. The popup menu captures the screen into it when it opens, and the save
// screen writes it as "ss<NN>.dat", a BMP file, after a successful save.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Win32.h"

// The thumbnail AppInitialize makes: 80 x 60 pixels at 24 bits.
inline constexpr int SAVE_THUMBNAIL_WIDTH = 80;
inline constexpr int SAVE_THUMBNAIL_HEIGHT = 60;
inline constexpr int SAVE_THUMBNAIL_BPP = 24;
inline constexpr uint32_t BMP_HEADERS_SIZE = 54;  // file header and info header

class CSaveThumbnail {
public:
    CSaveThumbnail();
    ~CSaveThumbnail();
    CSaveThumbnail(const CSaveThumbnail&) = delete;
    CSaveThumbnail& operator=(const CSaveThumbnail&) = delete;

    // A bottom-up DIB section of width x height at bpp bits (16, 24 or 32) with a memory DC
    // that holds it, made on the window's device context: 1, or 0 (released) when the
    // section or the DC cannot be made.
    int Create(HWND window, int width, int height, int bpp);
    // Stretches the source rectangle (0, 0, width, height) onto the whole thumbnail with
    // whole pixels (COLORONCOLOR); nothing before Create.
    void Capture(HDC source, int width, int height);
    // The thumbnail as a BMP file: 1, or 0 before Create or when the file cannot be
    // written (an older file of that name then stays as it was).
    int WriteBMP(const char* path) const;
    // The BMP file's bytes; empty before Create.
    std::vector<uint8_t> BuildBMP() const;
    void Release();

    const BITMAPINFOHEADER& GetHeader() const { return m_header; }
    const void* GetBits() const { return m_bits; }
    HDC GetDC() const { return m_dc; }

private:
    BITMAPINFOHEADER m_header;  // also the BITMAPINFO of the section (no colour table)
    HBITMAP m_bitmap;
    void* m_bits;
    HDC m_dc;
};

extern CSaveThumbnail g_SaveThumbnail;
