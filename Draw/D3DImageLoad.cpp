// CD3DImage::Load: the name resolution shared with the software images, the probe, then a
// decode through D3DX into a rounded-up image surface that is cut into textures. D3DX decodes
// with the system's own decoder, registered here.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Base/Log.h"
#include "Draw/D3DImage.h"
#include "Draw/GraphicLoader.h"
#include "Draw/ImageSource.h"
#include "Platform/D3DX8.h"

namespace {

// D3DX's decoder: the format is told by the file's first bytes, so that only the decoder of
// that format runs (and the error log gets only its own lines, as from a platform library).
bool DecodeForD3DX(FILE* stream, int64_t size, plat::D3DXDecodedImage* out) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const long start = std::ftell(stream);
    uint8_t head[8] = {};
    const size_t got = size >= 8 ? std::fread(head, 1, 8, stream) : 0;
    if (start < 0 || std::fseek(stream, start, SEEK_SET) != 0) return false;
    CGraphicLoader loader;
    int w = 0, h = 0, alpha = 0;
    bool ok;
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
        ok = loader.LoadBMP(stream, &w, &h, &alpha);
        out->format = D3DXIFF_BMP;
    } else if (got == 8 && std::equal(head, head + 8, kPng)) {
        ok = loader.LoadPNG(stream, &w, &h, &alpha);
        out->format = D3DXIFF_PNG;
    } else {
        ok = loader.LoadJPEGAsRGB(stream, &w, &h, &alpha);
        out->format = D3DXIFF_JPG;
    }
    if (!ok || w <= 0 || h <= 0) return false;
    const int bpp = loader.GetBPP();
    if (bpp != 24 && bpp != 32) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    uint8_t* const* rows = loader.GetRowTable();
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = rows[y];
        uint32_t* o = out->pixels.data() + static_cast<size_t>(y) * w;
        if (bpp == 32) {
            for (int x = 0; x < w; ++x, p += 4) o[x] = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        } else {
            for (int x = 0; x < w; ++x, p += 3) o[x] = p[0] | p[1] << 8 | p[2] << 16 | 0xFF000000u;
        }
    }
    return true;
}

}  // namespace

void RegisterD3DXImageDecoder() { plat::SetD3DXImageDecoder(DecodeForD3DX); }

bool CD3DImage::Load(CArchive* archive, IDirect3DDevice8* device, const char* name) {
    if (!device || !name) return false;
    Free();
    RegisterD3DXImageDecoder();

    CImageSource source;
    if (!source.Open(archive, name)) return false;
    const bool fromArchive = source.FromArchive();
    const std::string path = source.Path();
    int w = 0, h = 0, alpha = 0;
    if (!ProbeImage(source.File(), source.Size(), &w, &h, &alpha)) {
        ErrorLogPrintf("画像のサイズ・αの有無が取得できませんでした。%s\n", name);
        return false;
    }
    std::vector<uint8_t> entry;
    const DWORD size = fromArchive ? DWORD(source.Size()) : 0;
    if (fromArchive) {
        // The archive's stream is shared: read the whole entry now, in one read.
        try {
            entry.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (size == 0 || std::fread(entry.data(), 1, size, source.File()) != size) return false;
    }
    source.Close();  // a loose file is read again by path below

    const int W = (w + 63) & ~63, H = (h + 63) & ~63;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(W, H, D3DFMT_A8R8G8B8, &surface))) {
        ErrorLogPrintf("CreateImageSurface失敗。%s(%d,%d)\n", name, W, H);
        return false;
    }
    const HRESULT hr =
        fromArchive ? D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, entry.data(), size,
                                                      nullptr, D3DX_FILTER_NONE, 0, nullptr)
                    : D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path.c_str(), nullptr,
                                               D3DX_FILTER_NONE, 0, nullptr);
    if (FAILED(hr)) {
        surface->Release();
        return false;
    }
    const RECT all{0, 0, W, H};
    const bool cut = SplitSurface(device, surface, &all);
    surface->Release();
    if (!cut) return false;
    m_name = name;
    m_width = w;
    m_height = h;
    m_hasAlpha = alpha;
    m_multiTile = m_tiles.size() > 1 ? 1 : 0;
    return true;
}
