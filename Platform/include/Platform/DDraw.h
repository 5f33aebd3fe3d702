// DirectDraw 7 (ddraw area): the primary surface is the window's picture, off-screen plain
// surfaces are 32-bit X8R8G8B8 memory with a GDI device context, a clipper keeps blits to
// the primary inside its window, and surfaces can be lost and restored as on Windows.
#pragma once

#include "Platform/WinTypes.h"

// Declares the DirectDraw 7 types that callers use to put a picture on the screen: result codes,
// flag bits, fixed-layout records and abstract interfaces. DirectDrawCreateEx gives the main
// object, on which SetCooperativeLevel comes before CreateSurface; CreateClipper makes the clipper
// that is attached to a surface with SetClipper. Pixels then move by Blt, by a device context or
// by Lock. A call that answers DDERR_SURFACELOST needs Restore, after which the picture must be
// drawn again.
struct IUnknown;

#define DD_OK S_OK
// This and the next three are plain COM results under a second name, so a comparison cannot tell a
// DirectDraw failure from a general one with the same value.
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDMODE ((HRESULT)0x88760078)
#define DDERR_INVALIDOBJECT ((HRESULT)0x88760082)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AE)
#define DDERR_SURFACELOST ((HRESULT)0x887601C2)
#define DDERR_NOEXCLUSIVEMODE ((HRESULT)0x887601E1)
#define DDERR_PRIMARYSURFACEALREADYEXISTS ((HRESULT)0x88760234)
#define DDERR_NOCLIPPERATTACHED ((HRESULT)0x8876023C)
#define DDERR_UNSUPPORTEDMODE ((HRESULT)0x8876024E)
#define DDERR_NOTLOCKED ((HRESULT)0x88760248)

// Full-screen work needs FULLSCREEN and EXCLUSIVE together, 0x11; a program in a window uses
// NORMAL alone.
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_ALLOWREBOOT 0x00000002
#define DDSCL_NOWINDOWCHANGES 0x00000004
#define DDSCL_NORMAL 0x00000008
#define DDSCL_EXCLUSIVE 0x00000010

// These bits go in dwFlags and say which members of DDSURFACEDESC2 are filled in. A size and
// capabilities together need 0x1 | 0x2 | 0x4 = 0x7.
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_REFRESHRATE 0x00020000

#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_PRIMARYSURFACE 0x00000200
#define DDSCAPS_SYSTEMMEMORY 0x00000800
#define DDSCAPS_VIDEOMEMORY 0x00004000

#define DDPF_ALPHAPIXELS 0x00000001
#define DDPF_RGB 0x00000040

#define DDBLT_ASYNC 0x00000200
#define DDBLT_COLORFILL 0x00000400
#define DDBLT_KEYSRC 0x00008000
#define DDBLT_WAIT 0x01000000

// Being 0, this flag changes nothing when combined and cannot be tested for with &.
#define DDLOCK_SURFACEMEMORYPTR 0x00000000
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020

// The mode callback returns one of these: OK asks for the next mode, CANCEL ends the enumeration.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1
#define DDEDM_REFRESHRATES 0x00000001

typedef struct _DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

typedef struct _DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT;
// Eight DWORDs of 4 bytes; the check catches a DWORD of another width.
static_assert(sizeof(DDPIXELFORMAT) == 32);

typedef struct _DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
} DDSCAPS2;

// Set dwSize with sizeof, not with a literal: an 8-byte lpSurface moves from offset 36 to 40, and
// the record grows from 124 to 136 bytes.
typedef struct _DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // Bytes from one row to the next, which can be more than dwWidth * 4; step through locked
        // pixels by this.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;  // the record is 124 bytes with 32-bit pointers
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

// The 100-byte blit effects record; only the fill colour is used here, and the members that
// hold surface pointers on Windows are kept as 32-bit values so that the size stays.
typedef struct _DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    DWORD dwZDestConst;
    DWORD dwZSrcConstBitDepth;
    DWORD dwZSrcConst;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    DWORD dwAlphaDestConst;
    DWORD dwAlphaSrcConstBitDepth;
    DWORD dwAlphaSrcConst;
    // Read for a blit with DDBLT_COLORFILL, as a pixel in the surface's own format: 0x00FF0000 is
    // red in X8R8G8B8.
    DWORD dwFillColor;
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
} DDBLTFX, *LPDDBLTFX;
// 21 DWORDs and two 8-byte colour keys: 84 + 16 = 100.
static_assert(sizeof(DDBLTFX) == 100);

struct IDirectDrawClipper {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;

protected:
    virtual ~IDirectDrawClipper() = default;
};
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

struct IDirectDrawSurface7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // A colour fill takes no source, so source and sourceRect are null and fx carries the colour.
    virtual HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX fx) = 0;
    // Each successful GetDC must be matched by ReleaseDC before the surface is used for blits
    // again.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT IsLost() = 0;
    // Brings back the surface's memory but not its contents.
    virtual HRESULT Restore() = 0;
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;

protected:
    virtual ~IDirectDrawSurface7() = default;
};
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;

typedef HRESULT(CALLBACK* LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 desc, LPVOID context);

struct IDirectDraw7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                  IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) = 0;

protected:
    virtual ~IDirectDraw7() = default;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

extern const GUID IID_IDirectDraw7;

// The interface asked for is IID_IDirectDraw7, and the result arrives as an untyped pointer, so
// the variable behind directDraw must be an LPDIRECTDRAW7.
HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* directDraw, REFIID iid, IUnknown* outer);

namespace plat {
// For tests: every surface of the object reports DDERR_SURFACELOST until restored, as after
// a switch away from an exclusive full-screen program.
void DDrawLoseSurfaces(IDirectDraw7* directDraw);
}  // namespace plat
