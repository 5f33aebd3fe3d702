// D3DX 8 surface loading (d3dx8 area). Image files are decoded by the system's own image
// decoder, which the system registers at start with plat::SetD3DXImageDecoder: the platform
// layer does not depend on the system's code, and so one decoder serves software images and
// Direct3D images alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/D3D8.h"
#include "Platform/WinTypes.h"

struct tagPALETTEENTRY;
typedef struct tagPALETTEENTRY PALETTEENTRY;

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_DITHER (1 << 19)

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59)

typedef enum _D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

typedef struct _D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// Decode an image file (BMP, PNG or JPEG) into destRect of the surface (the whole surface
// when null); with D3DX_FILTER_NONE the picture is not scaled, the part of destRect beyond
// it becomes transparent black and the part beyond destRect is cut off. colorKey (0xAARRGGBB,
// 0 for none) turns matching pixels transparent black.
HRESULT WINAPI D3DXLoadSurfaceFromFileA(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                        const RECT* destRect, LPCSTR srcFile, const RECT* srcRect,
                                        DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo);
HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface8* destSurface,
                                               const PALETTEENTRY* destPalette, const RECT* destRect,
                                               LPCVOID srcData, UINT srcDataSize, const RECT* srcRect,
                                               DWORD filter, D3DCOLOR colorKey,
                                               D3DXIMAGE_INFO* srcInfo);
HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                          const RECT* destRect, IDirect3DSurface8* srcSurface,
                                          const PALETTEENTRY* srcPalette, const RECT* srcRect,
                                          DWORD filter, D3DCOLOR colorKey);
#define D3DXLoadSurfaceFromFile D3DXLoadSurfaceFromFileA

namespace plat {

// One decoded image: top-down pixels 0xAARRGGBB, opaque (alpha 0xFF) where the file has no
// alpha channel, and which kind of file it was.
struct D3DXDecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    D3DXIMAGE_FILEFORMAT format = D3DXIFF_BMP;
};
// Decodes the image file that starts at the stream's position and is size bytes long (the
// stream is a file or a view of memory; the decoder must not close it). False when it is not
// an image the decoder can read.
using D3DXImageDecoder = bool (*)(FILE* stream, int64_t size, D3DXDecodedImage* out);
void SetD3DXImageDecoder(D3DXImageDecoder decoder);

}  // namespace plat
