// Direct3D images: a picture of any size cut into square textures of 256, 128 or 64
// pixels, each drawn as one quad of pre-transformed vertices; the single-texture images
// that layers and the compositor make; and the draw presets that clip a draw to the
// viewport and set the render states for plain, blended, tinted and stencil-masked drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "Draw/Graphic.h"
#include "Platform/D3D8.h"

class CArchive;

// One pre-transformed vertex, vertex format 0x144 (XYZRHW | DIFFUSE | TEX1).
struct ScreenVertex {
    float x, y;
    float z;    // 0
    float rhw;  // 1.0
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
inline constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One tile: its corners in triangle-strip order (top-left, top-right, bottom-left,
// bottom-right), in the image's own coordinates, and its texture (owned).
struct ImageTile {
    ScreenVertex v[4];
    IDirect3DTexture8* texture;
};

void InitTile(ImageTile* tile, float x, float y, int w, int h, IDirect3DTexture8* texture);
void OffsetTile(ImageTile* tile, float dx, float dy);
void SetTileColor(ImageTile* tile, uint32_t argb);
void SetTileUV(ImageTile* tile, const RECT* r, int textureWidth, int textureHeight);
void GetTileRect(const ImageTile* tile, RECT* out);
int CalcTextureSide(int n);

class CD3DImage : public CGraphic {
public:
    CD3DImage() = default;
    ~CD3DImage() override;

    bool Fill(uint32_t argb, RECT* rect) override;
    void GetSize(int* width, int* height) override;
    bool Lock(const RECT* rect, void** bits, int* pitch) override;
    bool Unlock() override;

    bool Create(IDirect3DDevice8* device, int width, int height, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
    bool Load(CArchive* archive, IDirect3DDevice8* device, const char* name);
    bool SplitSurface(IDirect3DDevice8* device, IDirect3DSurface8* source, const RECT* rect);
    void Free();
    bool Draw(IDirect3DDevice8* device, int x, int y, const RECT* source, uint32_t argb);
    void SetDirtyRect(DWORD flags, const RECT* rect);
    // Level 0 of the first tile's texture, with a reference the caller releases.
    IDirect3DSurface8* GetSurface();
    // The first tile's texture, without a new reference.
    IDirect3DTexture8* GetTexture();

    int GetTileCount() const { return static_cast<int>(m_tiles.size()); }
    const ImageTile& GetTile(int i) const { return m_tiles[i]; }
    int IsMultiTile() const { return m_multiTile; }

private:
    int m_width = 0;
    int m_height = 0;
    DWORD m_lockFlags = 0;
    RECT m_dirtyRect{0, 0, 0, 0};
    int m_multiTile = 0;
    std::vector<ImageTile> m_tiles;
};

// Clips a draw of source (the whole image when null) at (x, y) to the device's viewport, as
// the software blits clip to their destination. True when something is left.
bool ClipToViewport(IDirect3DDevice8* device, const RECT* source, RECT* outSource, CD3DImage* image,
                    int x, int y, RECT* outDest);

int DrawImage(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source);
int DrawImageAlphaColor(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                        uint32_t argb);
int DrawImageAlpha(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source);
int DrawImageAlphaMasked(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                         uint32_t argb);
int DrawStencilMask(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source);
int DrawImageColor(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                   uint32_t argb);

// Lets D3DX decode image files with the system's own decoder (CGraphicLoader). Called
// before the first Direct3D image is loaded; calling it again does nothing.
void RegisterD3DXImageDecoder();
