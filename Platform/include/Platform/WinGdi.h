// Device contexts, DIB sections, blits, brushes and fonts (gdi area).
#pragma once

#include "Platform/WinTypes.h"

// ---- bitmaps, DIB sections, memory device contexts and blits --------------------------------
#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows run top to bottom
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

// A DIB section of 16 (5-5-5), 24 or 32 bits per pixel, BI_RGB. Its pixels start zeroed;
// *bits receives the address of the first row in memory (the top row of a top-down DIB).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
HDC CreateCompatibleDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
#define GetObject GetObjectA
DWORD GetObjectType(HGDIOBJ object);
BOOL DeleteDC(HDC dc);
BOOL DeleteObject(HGDIOBJ object);
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// The previous mode, 0 for a bad DC or mode. Every mode stretches by taking whole pixels
// (COLORONCOLOR's deletion of rows and columns).
int SetStretchBltMode(HDC dc, int mode);
// Copies the source rectangle onto the destination rectangle, scaling it: each destination
// pixel takes the source pixel that its position falls on. SRCCOPY only; negative sizes
// (mirroring) are refused.
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                DWORD rop);


// ---- painting, stock objects, brushes and the display's information context -----------------
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
// Fills the rectangle (right and bottom excluded) with the brush; a null brush draws nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// An information context: only "Display" (the desktop) is known; it answers GetDeviceCaps
// and draws nothing. Free it with DeleteDC.
HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* mode);
#define CreateIC CreateICA
int GetDeviceCaps(HDC dc, int index);


// ---- fonts and text -------------------------------------------------------------------------
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFFu

// A font of the given cell height (negative: character height) from the face name in
// Shift-JIS; "ＭＳ　ゴシック" and "ＭＳ Ｐゴシック" are the Japanese Gothic faces. Text is
// drawn without antialiasing, as GDI draws these faces at small sizes.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  LPCSTR faceName);
#define CreateFont CreateFontA
COLORREF SetTextColor(HDC dc, COLORREF color);  // the previous colour, CLR_INVALID on failure
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);                // the previous mode, 0 on failure
// Shift-JIS text of count bytes with its cell's top-left corner at (x, y). Into 32-bit
// pixels the text writes blue, green and red and leaves alpha 0, as GDI does.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
#define TextOut TextOutA
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32A

