// Direct3D images: tiles, drawing, locking, and the draw presets.
#include "Draw/D3DImage.h"

#include <algorithm>

#include "Platform/D3DX8.h"

// ---- tiles ------------------------------------------------------------------------------------

void InitTile(ImageTile* t, float x, float y, int w, int h, IDirect3DTexture8* texture) {
    // The corners go in strip order with the texture coordinates spanning the whole texture and a
    // white diffuse, which leaves texels unchanged when modulated. The texture pointer is stored
    // without a new reference.
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    t->v[0] = ScreenVertex{x, y, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    t->v[1] = ScreenVertex{x + fw, y, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f};
    t->v[2] = ScreenVertex{x, y + fh, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f};
    t->v[3] = ScreenVertex{x + fw, y + fh, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f};
    t->texture = texture;
}

void OffsetTile(ImageTile* t, float dx, float dy) {
    for (ScreenVertex& v : t->v) {
        v.x += dx;
        v.y += dy;
    }
}

void SetTileColor(ImageTile* t, uint32_t argb) {
    for (ScreenVertex& v : t->v) v.diffuse = argb;
}

void SetTileUV(ImageTile* t, const RECT* r, int tw, int th) {
    // The rectangle is in texels and is divided by the texture's size: texels 0 to 100 of a
    // 128-wide texture give u from 0 to 0.78125.
    const float l = static_cast<float>(r->left) / tw, rr = static_cast<float>(r->right) / tw;
    const float top = static_cast<float>(r->top) / th, b = static_cast<float>(r->bottom) / th;
    t->v[0].u = l, t->v[0].v = top;
    t->v[1].u = rr, t->v[1].v = top;
    t->v[2].u = l, t->v[2].v = b;
    t->v[3].u = rr, t->v[3].v = b;
}

void GetTileRect(const ImageTile* t, RECT* out) {
    // Corners 0 and 3 are enough, being opposite ones. The casts truncate, which loses nothing for
    // stored tiles because they are placed at whole coordinates.
    out->left = static_cast<LONG>(t->v[0].x);
    out->top = static_cast<LONG>(t->v[0].y);
    out->right = static_cast<LONG>(t->v[3].x);
    out->bottom = static_cast<LONG>(t->v[3].y);
}

// Gives the largest of the three sides that fits in n, and 64 for anything smaller: 200 gives 128,
// 64 gives 64, 1000 gives 256.
int CalcTextureSide(int n) { return n < 128 ? 64 : n < 256 ? 128 : 256; }

// ---- the image --------------------------------------------------------------------------------

CD3DImage::~CD3DImage() { Free(); }

void CD3DImage::Free() {
    // Tiles are plain structs with no destructor, so the one reference each holds must be released
    // here before the vector is cleared.
    for (ImageTile& t : m_tiles)
        if (t.texture) t.texture->Release();
    m_tiles.clear();
    m_name.clear();
    m_width = m_height = 0;
    m_lockFlags = 0;
    m_locked = 0;  // the textures that were locked are gone
    m_multiTile = 0;
    m_dirtyRect = RECT{0, 0, 0, 0};
}

bool CD3DImage::Create(IDirect3DDevice8* device, int width, int height, DWORD usage, D3DFORMAT format,
                       D3DPOOL pool) {
    // The old content goes first, so a failed Create leaves an empty image.
    Free();
    if (!device || width <= 0 || height <= 0) return false;
    IDirect3DTexture8* tex = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, usage, format, pool, &tex))) return false;
    ImageTile t;
    InitTile(&t, 0.0f, 0.0f, width, height, tex);
    m_tiles.push_back(t);
    m_width = width;
    m_height = height;
    return true;
}

// Cuts rect into square textures by recursion: one tile in the top-left corner, then the strip to
// its right at the tile's height, then everything below at full width. A 320 by 192 surface gives
// two tiles of 128 and seven of 64. The sides must be multiples of 64, so that the tiles end
// exactly on the edges; otherwise the rest gets a negative size and the call returns false.
bool CD3DImage::SplitSurface(IDirect3DDevice8* device, IDirect3DSurface8* source, const RECT* rect) {
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (!device || !source || w <= 0 || h <= 0) return false;
    // The shorter side decides, so that the square fits both ways.
    const int s = CalcTextureSide(std::min(w, h));
    const RECT t{rect->left, rect->top, rect->left + s, rect->top + s};
    IDirect3DTexture8* tex = nullptr;
    if (FAILED(device->CreateTexture(s, s, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex))) return false;
    IDirect3DSurface8* level = nullptr;
    if (FAILED(tex->GetSurfaceLevel(0, &level))) {
        tex->Release();
        return false;
    }
    // A rectangle of the rounded surface is a whole tile; its part past the surface (never
    // with sizes that are multiples of 64) is left transparent.
    D3DSURFACE_DESC sd{};
    source->GetDesc(&sd);
    RECT copy{t.left, t.top, std::min<LONG>(t.right, (LONG)sd.Width), std::min<LONG>(t.bottom, (LONG)sd.Height)};
    RECT to{0, 0, copy.right - copy.left, copy.bottom - copy.top};
    // No filter and equal rectangles: texels are copied one to one, converted to the texture's
    // format if the source has another.
    HRESULT hr = D3DXLoadSurfaceFromSurface(level, nullptr, &to, source, nullptr, &copy, D3DX_FILTER_NONE, 0);
    // GetSurfaceLevel added a reference; the texture keeps its level alive without it.
    level->Release();
    if (FAILED(hr)) {
        tex->Release();
        return false;
    }
    ImageTile tile;
    InitTile(&tile, static_cast<float>(t.left), static_cast<float>(t.top), s, s, tex);
    // From here m_tiles owns the texture. If a later piece fails, the tiles made so far stay in
    // the list until Free releases them.
    m_tiles.push_back(tile);
    if (rect->right != t.right) {
        RECT right{t.right, t.top, rect->right, t.bottom};
        if (!SplitSurface(device, source, &right)) return false;
    }
    if (rect->bottom == t.bottom) return true;
    RECT below{rect->left, t.bottom, rect->right, rect->bottom};
    return SplitSurface(device, source, &below);
}

void CD3DImage::GetSize(int* width, int* height) {
    const bool any = !m_tiles.empty();
    if (width) *width = any ? m_width : 0;
    if (height) *height = any ? m_height : 0;
}

bool CD3DImage::Fill(uint32_t argb, RECT* rect) {
    // Only a single-texture image can be filled; an empty or a cut one is refused.
    if (m_tiles.size() != 1) return false;
    IDirect3DTexture8* tex = m_tiles[0].texture;
    D3DLOCKED_RECT lr{};
    if (FAILED(tex->LockRect(0, &lr, nullptr, 0))) return false;
    // The clipping works on a copy, so the caller's rectangle is left as it was, unlike in
    // CDIB32::Fill.
    RECT r = rect ? *rect : RECT{0, 0, m_width, m_height};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, m_width);
    r.bottom = std::min<LONG>(r.bottom, m_height);
    for (LONG y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + int64_t(y) * lr.Pitch);
        // An inverted range would send std::fill past the row. Offsets count 32-bit pixels, so the
        // texture must have a 32-bit format.
        if (r.left < r.right) std::fill(row + r.left, row + r.right, argb);
    }
    return SUCCEEDED(tex->UnlockRect(0));
}

bool CD3DImage::Lock(const RECT* rect, void** bits, int* pitch) {
    // One lock at a time, and only the first tile's texture is reached, so this suits
    // single-texture images.
    if (m_tiles.empty() || m_locked) return false;
    IDirect3DTexture8* tex = m_tiles[0].texture;
    D3DLOCKED_RECT lr{};
    if (FAILED(tex->LockRect(0, &lr, rect, m_lockFlags))) return false;
    // With this flag LockRect records no changed region, so the rectangle from SetDirtyRect is
    // reported by hand. Flag and rectangle then serve this one lock only; other flags stay in
    // force for later locks.
    if (m_lockFlags & D3DLOCK_NO_DIRTY_UPDATE) {
        tex->AddDirtyRect(&m_dirtyRect);
        m_lockFlags = 0;
        m_dirtyRect = RECT{0, 0, 0, 0};
    }
    m_locked = 1;
    if (bits) *bits = lr.pBits;
    if (pitch) *pitch = lr.Pitch;
    return true;
}

bool CD3DImage::Unlock() {
    if (m_tiles.empty()) return false;
    // Unlocking an image that is not locked counts as success.
    if (!m_locked) return true;
    // On failure m_locked stays set, so Lock keeps refusing and Unlock can be tried again.
    if (FAILED(m_tiles[0].texture->UnlockRect(0))) return false;
    m_locked = 0;
    return true;
}

// Only stores the values; they take effect at the next Lock. A null rect keeps the earlier
// rectangle.
void CD3DImage::SetDirtyRect(DWORD flags, const RECT* rect) {
    m_lockFlags = flags;
    if (rect) m_dirtyRect = *rect;
}

IDirect3DSurface8* CD3DImage::GetSurface() {
    if (m_tiles.empty()) return nullptr;
    IDirect3DSurface8* s = nullptr;
    if (FAILED(m_tiles[0].texture->GetSurfaceLevel(0, &s))) return nullptr;
    return s;
}

IDirect3DTexture8* CD3DImage::GetTexture() { return m_tiles.empty() ? nullptr : m_tiles[0].texture; }

// Draws the part of each tile that lies inside source, with source's top-left corner landing on
// (x, y). Tiles may reach past the picture, as Load rounds sides up to 64; the default source
// stops at the real size, so a picture 100 pixels wide shows 100 texels of its 128.
bool CD3DImage::Draw(IDirect3DDevice8* device, int x, int y, const RECT* source, uint32_t argb) {
    const RECT src = source ? *source : RECT{0, 0, m_width, m_height};
    for (const ImageTile& stored : m_tiles) {
        RECT r;
        GetTileRect(&stored, &r);
        RECT i{std::max(r.left, src.left), std::max(r.top, src.top), std::min(r.right, src.right),
               std::min(r.bottom, src.bottom)};
        if (i.left >= i.right || i.top >= i.bottom) continue;
        // The same overlap counted from the tile's corner, which is what the texture coordinates
        // need.
        const RECT local{i.left - r.left, i.top - r.top, i.right - r.left, i.bottom - r.top};
        ImageTile t;
        // A temporary quad that borrows the stored texture; it must not release it.
        InitTile(&t, static_cast<float>(i.left), static_cast<float>(i.top), i.right - i.left,
                 i.bottom - i.top, stored.texture);
        // Moves from image to screen coordinates: with source starting at 30 and x = 10,
        // everything shifts by -20.
        OffsetTile(&t, static_cast<float>(x - src.left), static_cast<float>(y - src.top));
        SetTileColor(&t, argb);
        D3DSURFACE_DESC d{};
        stored.texture->GetLevelDesc(0, &d);
        SetTileUV(&t, &local, static_cast<int>(d.Width), static_cast<int>(d.Height));
        // Direct3D samples a pixel at its integer coordinate: half a pixel up and left puts
        // each texel exactly on one pixel.
        OffsetTile(&t, -0.5f, -0.5f);
        device->SetTexture(0, t.texture);
        // Four corners in strip order make two triangles. The vertices are read during the call,
        // so the local tile may go out of scope afterwards.
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t.v, sizeof(ScreenVertex));
    }
    return true;
}

// ---- clipping and the presets -------------------------------------------------------------------

bool ClipToViewport(IDirect3DDevice8* device, const RECT* source, RECT* outSource, CD3DImage* image,
                    int x, int y, RECT* outDest) {
    D3DVIEWPORT8 vp{};
    // On this failure neither output rectangle is written, so callers must test the result before
    // using them.
    if (!device || FAILED(device->GetViewport(&vp))) return false;
    int iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    // 64 bits throughout: positions and source rectangles come from data files.
    const int64_t cl = vp.X, ct = vp.Y, cr = int64_t(vp.X) + vp.Width, cb = int64_t(vp.Y) + vp.Height;
    const RECT r = source ? *source : RECT{0, 0, iw, ih};
    int64_t sl = r.left, st = r.top, sr = r.right, sb = r.bottom;
    // Drawing never scales, so the destination takes the source's size.
    int64_t dl = x, dt = y, dr = dl + (sr - sl), db = dt + (sb - st);
    // A cut on the left or top moves the source start by the same amount: x = -10 in a viewport at
    // 0 starts the source 10 pixels later.
    if (cl > dl) {
        sl += cl - dl;
        dl = cl;
    }
    if (ct > dt) {
        st += ct - dt;
        dt = ct;
    }
    // A cut on the right or bottom only shortens: an end at 700 against an edge at 640 takes 60
    // off both ends.
    if (dr > cr) {
        sr -= dr - cr;
        dr = cr;
    }
    if (db > cb) {
        sb -= db - cb;
        db = cb;
    }
    // Clamping keeps the narrowing from wrapping far-off values into plausible ones.
    auto fit = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    *outSource = RECT{fit(sl), fit(st), fit(sr), fit(sb)};
    *outDest = RECT{fit(dl), fit(dt), fit(dr), fit(db)};
    // Judged on the 64-bit values. The source is not limited to the image here; Draw does that by
    // intersecting it with the tiles.
    return sl < sr && st < sb;
}

namespace {

// Sets the usual blend, source * alpha + destination * (1 - alpha), with texture alpha scaled by
// the vertex alpha. The colour operation is not set here and comes from the device's current
// state.
void SetAlphaStates(IDirect3DDevice8* device) {
    device->SetVertexShader(kScreenVertexFvf);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

}  // namespace

int DrawImage(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source) {
    RECT s, d;
    // Nothing visible counts as success, here and in the other presets.
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    // Blending is not touched, so the picture is opaque only while it is off; the alpha presets
    // switch it off again after drawing.
    device->SetVertexShader(kScreenVertexFvf);
    return image->Draw(device, d.left, d.top, &s, 0xFFFFFFFFu);
}

int DrawImageAlphaColor(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                        uint32_t argb) {
    RECT s, d;
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    SetAlphaStates(device);
    image->Draw(device, d.left, d.top, &s, argb);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return 1;
}

int DrawImageAlpha(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source) {
    RECT s, d;
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    SetAlphaStates(device);
    int r = image->Draw(device, d.left, d.top, &s, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return r;
}

int DrawImageAlphaMasked(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                         uint32_t argb) {
    RECT s, d;
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    SetAlphaStates(device);
    // Needed after DrawStencilMask, which leaves the depth test at NEVER.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // GREATER compares reference with stencil: 1 > 0 draws, while 1 > 2 fails where
    // DrawStencilMask left its 2. All operations are KEEP, so several draws can share one mask.
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);  // passes only where stencil is 0
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    int r = image->Draw(device, d.left, d.top, &s, argb);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return r;
}

// Marks the image's opaque texels in the stencil without touching colour, for DrawImageAlphaMasked
// to leave out. The depth test must be enabled on the device, as the mark is written by its
// failure. Marks stay until the stencil is cleared.
int DrawStencilMask(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source) {
    RECT s, d;
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    device->SetVertexShader(kScreenVertexFvf);
    // The depth test never passes, so no colour is written; the stencil's z-fail operation
    // writes 2 wherever the alpha test lets an opaque texel through.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    // The alpha test comes before stencil and depth, so a texel with alpha 254 is dropped and
    // leaves no mark.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 255);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILREF, 2);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // White keeps the vertex alpha at 255, so the alpha test sees the texel's own alpha.
    int r = image->Draw(device, d.left, d.top, &s, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // ZFUNC stays NEVER: the only draw after a mask is DrawImageAlphaMasked, which sets
    // ZFUNC ALWAYS itself, and the frame's other draws come before the masks. A new caller
    // that draws after a mask with the depth test on must set ZFUNC first.
    return r;
}

int DrawImageColor(IDirect3DDevice8* device, CD3DImage* image, int x, int y, const RECT* source,
                   uint32_t argb) {
    // No state is set here, not even the vertex format: blending and the rest are whatever the
    // caller has set up.
    RECT s, d;
    if (!ClipToViewport(device, source, &s, image, x, y, &d)) return 1;
    image->Draw(device, d.left, d.top, &s, argb);
    return 1;
}
