// D3DX surface loading on the device's own surfaces: a decoded or read rectangle is copied
// into the destination without filtering (D3DX_FILTER_NONE), or scaled to it by point
// sampling for every other filter.
#include "Platform/D3DX8.h"

#include <algorithm>
#include <new>
#include <vector>
#include "Platform/Crt.h"
#include "d3d8/D3D8Internal.h"

namespace plat {
namespace {
// Brings pictures from memory, files or other surfaces into a destination surface. The memory and
// file loaders both open a stream and pass it to DecodeInto, which calls the registered decoder;
// the surface loader reads its pixels through Read instead. These paths meet in Store, which crops
// or scales, applies the colour key and writes the result in one call. A decoder has to be
// registered before the stream loaders can succeed.
D3DXImageDecoder g_decoder = nullptr;
}
// With no decoder set, the memory and file loaders fail with D3DXERR_INVALIDDATA.
void SetD3DXImageDecoder(D3DXImageDecoder decoder) { g_decoder = decoder; }
}  // namespace plat

namespace {

using plat::d3d8::Surface;

// Takes 64-bit sizes, so unsigned surface sizes and signed picture sizes compare correctly with
// the signed edges.
bool ValidRect(const RECT& r, int64_t w, int64_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w &&
           r.bottom <= h;
}

// Writes the source rectangle of a top-down picture into destRect of the surface.
HRESULT Store(IDirect3DSurface8* dest, const RECT* destRect, const uint32_t* src, int64_t srcW,
              int64_t srcH, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey, bool opaque) {
    auto* d = static_cast<Surface*>(dest);
    if (!d || !src) return D3DERR_INVALIDCALL;
    if (d->format() != D3DFMT_A8R8G8B8 && d->format() != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    const RECT dr = destRect ? *destRect : RECT{0, 0, (LONG)d->width(), (LONG)d->height()};
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, (LONG)srcW, (LONG)srcH};
    if (!ValidRect(dr, d->width(), d->height()) || !ValidRect(sr, srcW, srcH)) return D3DERR_INVALIDCALL;
    const int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // One row at a time: no second copy of the whole picture is held.
    std::vector<uint32_t> o(static_cast<size_t>(dw), 0u);
    const bool scale = (filter & 0xFFFF) != D3DX_FILTER_NONE;
    for (int64_t y = 0; y < dh; ++y) {
        std::fill(o.begin(), o.end(), 0u);
        const int64_t sy = scale ? y * sh / dh : y;
        if (sy < sh) {  // beyond the picture: transparent black
            const uint32_t* row = src + (sr.top + sy) * srcW + sr.left;
            for (int64_t x = 0; x < dw; ++x) {
                const int64_t sx = scale ? x * sw / dw : x;
                if (sx >= sw) break;
                uint32_t p = row[sx];
                if (opaque) p |= 0xFF000000u;
                if (colorKey != 0 && p == colorKey) p = 0;
                o[x] = p;
            }
        }
        const RECT line{dr.left, LONG(dr.top + y), dr.right, LONG(dr.top + y + 1)};
        if (!d->Write(line, o.data(), static_cast<size_t>(dw)))
            return d->Backed() ? D3DERR_INVALIDCALL : E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// Memory that cannot be had ends a call as a failure, never the program.
template <class Fn>
HRESULT OrOutOfMemory(Fn fn) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

namespace {

HRESULT DecodeInto(FILE* stream, int64_t size, IDirect3DSurface8* dest, const RECT* destRect,
                   const RECT* srcRect, DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo) {
    plat::D3DXDecodedImage img;
    if (!plat::g_decoder) return D3DXERR_INVALIDDATA;
    const HRESULT decoded =
        OrOutOfMemory([&] { return plat::g_decoder(stream, size, &img) ? D3D_OK : D3DXERR_INVALIDDATA; });
    if (FAILED(decoded)) return decoded;
    if (img.width <= 0 || img.height <= 0 ||
        img.pixels.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height))
        return D3DXERR_INVALIDDATA;
    if (srcInfo) {
        *srcInfo = D3DXIMAGE_INFO{(UINT)img.width, (UINT)img.height, 1, 1, D3DFMT_A8R8G8B8,
                                  D3DRTYPE_TEXTURE, img.format};
    }
    return OrOutOfMemory([&] {
        return Store(dest, destRect, img.pixels.data(), img.width, img.height, srcRect, filter,
                     colorKey, false);
    });
}

}  // namespace

HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY*,
                                               const RECT* destRect, LPCVOID srcData, UINT srcDataSize,
                                               const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                               D3DXIMAGE_INFO* srcInfo) {
    if (!destSurface || !srcData || srcDataSize == 0) return D3DERR_INVALIDCALL;
    // The decoder reads streams: a read-only view of the caller's bytes.
    FILE* f = fmemopen(const_cast<void*>(srcData), srcDataSize, "rb");
    if (!f) return E_OUTOFMEMORY;
    HRESULT hr = DecodeInto(f, srcDataSize, destSurface, destRect, srcRect, filter, colorKey, srcInfo);
    // DecodeInto leaves the stream open, so it is closed here whether or not decoding worked.
    std::fclose(f);
    return hr;
}

HRESULT WINAPI D3DXLoadSurfaceFromFileA(IDirect3DSurface8* destSurface, const PALETTEENTRY*,
                                        const RECT* destRect, LPCSTR srcFile, const RECT* srcRect,
                                        DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo) {
    if (!destSurface || !srcFile) return D3DERR_INVALIDCALL;
    FILE* f = WinFopen(srcFile, "rb");
    if (!f) return D3DERR_NOTAVAILABLE;
    // Stays -1 if seeking fails, so such a stream, like an empty file, ends as
    // D3DXERR_INVALIDDATA.
    int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    HRESULT hr = D3DXERR_INVALIDDATA;
    // Measuring left the position at the end; the decoder has to start from the first byte.
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0)
        hr = DecodeInto(f, size, destSurface, destRect, srcRect, filter, colorKey, srcInfo);
    std::fclose(f);
    return hr;
}

HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destSurface, const PALETTEENTRY*,
                                          const RECT* destRect, IDirect3DSurface8* srcSurface,
                                          const PALETTEENTRY*, const RECT* srcRect, DWORD filter,
                                          D3DCOLOR colorKey) {
    auto* s = static_cast<Surface*>(srcSurface);
    if (!s || !destSurface) return D3DERR_INVALIDCALL;
    if (s->format() != D3DFMT_A8R8G8B8 && s->format() != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, (LONG)s->width(), (LONG)s->height()};
    if (!ValidRect(sr, s->width(), s->height())) return D3DERR_INVALIDCALL;
    const int64_t w = sr.right - sr.left, h = sr.bottom - sr.top;
    return OrOutOfMemory([&] {
        std::vector<uint32_t> px(static_cast<size_t>(w * h));
        if (!s->Read(sr, px.data(), static_cast<size_t>(w))) return HRESULT(D3DERR_INVALIDCALL);
        // A source without alpha reads as opaque.
        return Store(destSurface, destRect, px.data(), w, h, nullptr, filter, colorKey,
                     s->format() == D3DFMT_X8R8G8B8);
    });
}
