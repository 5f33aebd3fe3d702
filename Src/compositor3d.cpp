// The 3D compositor: buffer 0 is the device's back buffer, buffers 1 to N - 1 are render
// target textures, each with a system-memory copy that carries it across device loss.
#include <cstring>
#include <new>

#include "Draw/D3DImage.h"
#include "Draw/kvlCDirect3D.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/layer.h"

namespace {

CDirect3D* Display3D() { return dynamic_cast<CDirect3D*>(g_Display); }

IDirect3DDevice8* Device() {
    CDirect3D* d = Display3D();
    return d ? d->GetDevice() : nullptr;
}

D3DFORMAT BackBufferFormat() {
    CDirect3D* d = Display3D();
    return d ? d->GetRenderTargetDesc()->Format : D3DFMT_A8R8G8B8;
}

void ReleaseAll(std::vector<IDirect3DSurface8*>& surfaces) {
    for (IDirect3DSurface8* s : surfaces)
        if (s) s->Release();
    surfaces.clear();
}

}  // namespace

CCompositor3D::~CCompositor3D() { CCompositor3D::Release(); }

// A count of 3 makes textures for buffers 1 and 2 and a system-memory copy of each; buffer 0
// belongs to the device. A failure can leave part of them behind, which the next valid Create or
// Release frees.
int CCompositor3D::Create(int width, int height, int bufferCount) {
    if (width <= 0 || height <= 0 || bufferCount < 0) return 0;
    Release();
    m_width = width;
    m_height = height;
    m_count = bufferCount;
    m_currentTexture = 0;
    return CreateTextures() && CreateImageSurfaces();
}

void CCompositor3D::Release() {
    ReleaseImageSurfaces();
    ReleaseTextures();
}

// Refuses to run while old textures exist, so ReleaseTextures has to come first. m_textures and
// m_surfaces grow together: entry i - 1 of both is buffer i.
int CCompositor3D::CreateTextures() {
    if (!m_textures.empty()) return 0;
    IDirect3DDevice8* device = Device();
    const D3DFORMAT format = BackBufferFormat();
    for (int i = 1; i < m_count; ++i) {
        CD3DImage* image = new (std::nothrow) CD3DImage;
        // Default-pool render targets do not survive a device reset. The order around one is
        // SaveBuffers, ReleaseTextures, the reset, CreateTextures, RestoreBuffers; the
        // system-memory surfaces can stay throughout.
        if (!image || !image->Create(device, m_width, m_height, D3DUSAGE_RENDERTARGET, format,
                                     D3DPOOL_DEFAULT)) {
            delete image;
            return 0;
        }
        IDirect3DSurface8* surface = image->GetSurface();
        if (!surface) {
            delete image;
            return 0;
        }
        m_textures.push_back(image);
        m_surfaces.push_back(surface);
    }
    return 1;
}

int CCompositor3D::CreateImageSurfaces() {
    IDirect3DDevice8* device = Device();
    if (!device) return 1;
    const D3DFORMAT format = BackBufferFormat();
    for (int i = 1; i < m_count; ++i) {
        IDirect3DSurface8* image = nullptr;
        if (device->CreateImageSurface(UINT(m_width), UINT(m_height), format, &image) != D3D_OK ||
            !image)
            return 0;
        D3DLOCKED_RECT locked{};
        if (image->LockRect(&locked, nullptr, 0) == D3D_OK) {
            // The copy is zeroed so that it starts with known contents. Pitch is the length of a
            // row in bytes with any padding, hence height times Pitch covers the whole block.
            std::memset(locked.pBits, 0, size_t(m_height) * size_t(locked.Pitch));
            image->UnlockRect();
        }
        m_images.push_back(image);
    }
    return 1;
}

void CCompositor3D::ReleaseTextures() {
    // The counted surface references go before the textures they belong to.
    ReleaseAll(m_surfaces);
    for (CD3DImage* t : m_textures) delete t;
    m_textures.clear();
}

void CCompositor3D::ReleaseImageSurfaces() { ReleaseAll(m_images); }

// A null rectangle array with count 0 copies whole surfaces. The loop stops at the shorter list,
// so it never pairs a texture with a missing copy.
void CCompositor3D::SaveBuffers() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    for (size_t i = 0; i < m_surfaces.size() && i < m_images.size(); ++i)
        device->CopyRects(m_surfaces[i], nullptr, 0, m_images[i], nullptr);
}

void CCompositor3D::RestoreBuffers() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    for (size_t i = 0; i < m_surfaces.size() && i < m_images.size(); ++i)
        device->CopyRects(m_images[i], nullptr, 0, m_surfaces[i], nullptr);
}

// Index 0 gives null because the back buffer has no CGraphic here; index 1 is m_textures[0].
CGraphic* CCompositor3D::GetBuffer(int index) {
    if (index < 1 || size_t(index) > m_textures.size()) return nullptr;
    return m_textures[size_t(index) - 1];
}

CGraphic* CCompositor3D::GetCurrentBuffer() {
    if (m_currentTexture < 0 || size_t(m_currentTexture) >= m_textures.size()) return nullptr;
    return m_textures[size_t(m_currentTexture)];
}

// Index 0 switches drawing to the back buffer but leaves m_currentTexture alone, so
// GetCurrentBuffer still returns the texture chosen last, or the first one if none was.
int CCompositor3D::SetCurrentBuffer(int index) {
    CDirect3D* display = Display3D();
    if (!display) return 0;
    if (index == 0) return display->SetRenderTarget(display->GetBackBuffer()) ? 1 : 0;
    if (index < 1 || size_t(index) > m_surfaces.size()) return 0;
    m_currentTexture = index - 1;
    return display->SetRenderTarget(m_surfaces[size_t(index) - 1]) ? 1 : 0;
}

// The colour is written to the system-memory copy, which can be locked, and then copied to the
// texture. A picture SaveBuffers had kept for this buffer is overwritten.
void CCompositor3D::FillBuffer(int index, uint32_t argb) {
    if (index < 1 || size_t(index) > m_images.size() || size_t(index) > m_surfaces.size()) return;
    IDirect3DSurface8* image = m_images[size_t(index) - 1];
    D3DLOCKED_RECT locked{};
    if (image->LockRect(&locked, nullptr, 0) != D3D_OK) return;
    // The colour is one 32-bit pixel; a narrower back-buffer format is not written over.
    if (locked.Pitch < m_width * 4) {
        image->UnlockRect();
        return;
    }
    for (int y = 0; y < m_height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    ptrdiff_t(y) * locked.Pitch);
        for (int x = 0; x < m_width; ++x) row[x] = argb;
    }
    image->UnlockRect();
    if (IDirect3DDevice8* device = Device())
        device->CopyRects(image, nullptr, 0, m_surfaces[size_t(index) - 1], nullptr);
}

int CCompositor3D::Present() {
    IDirect3DDevice8* device = Device();
    if (!device || !m_bottom) return 0;
    if (device->BeginScene() != D3D_OK) return 0;
    const int mode = g_GameState.screenFillMode;
    // The fill modes work as in 2D but clear the whole target. In mode 0 the clear is skipped when
    // pictures cover the screen, as they hide the background anyway.
    if (mode == 1 || (mode == 0 && !ScreenCovered()))
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    else if (mode == 2)
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    const int rendered = m_bottom->Render(nullptr, nullptr, 0);
    // Runs even if Render failed, because a scene once begun must be ended before the next
    // BeginScene.
    device->EndScene();
    return rendered;
}

// The rectangle is ignored, as each call redraws the whole scene.
int CCompositor3D::PresentRect(const RECT*) { return Present(); }
