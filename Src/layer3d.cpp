// The Direct3D layers: the whole chain is drawn every frame, the parts straight to the
// device; the text layer (type 4) draws its texture instead of its parts.
#include <new>

#include "Draw/D3DImage.h"
#include "Draw/kvlCDirect3D.h"
#include "Src/layer.h"
#include "Src/sprite.h"

namespace {

IDirect3DDevice8* Device() {
    CDirect3D* d = dynamic_cast<CDirect3D*>(g_Display);
    return d ? d->GetDevice() : nullptr;
}

}  // namespace

CLayer3D::~CLayer3D() { CLayer3D::Release(); }

CGraphic* CLayer3D::CreateTexture(int width, int height) {
    CD3DImage* image = new (std::nothrow) CD3DImage;
    if (!image) return nullptr;
    if (!image->Create(Device(), width, height, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) {
        delete image;
        return nullptr;
    }
    image->Fill(0, nullptr);
    return image;
}

int CLayer3D::Create(int type, int width, int height, int alphaFlag) {
    if (m_created) Release();
    if (type == 4) {
        m_surface = CreateTexture(width, height);
        if (!m_surface) return 0;
    }
    m_type = type;
    m_alphaFlag = alphaFlag;
    m_created = 1;
    return 1;
}

CSprite* CLayer3D::RemoveObject(CSprite* part) {
    bool removed = false;
    return RemovePart(part, &removed);
}

int CLayer3D::MoveObject(CSprite* before, CSprite* part) { return MovePart(before, part); }

int CLayer3D::Update(CDirtyRectList* screenList) {
    if (!UpdateParts(screenList, nullptr)) return 0;
    if (m_upper) m_upper->Update(screenList);
    return 1;
}

int CLayer3D::Render(CGraphic* target, const RECT* rects, int count) {
    if (!m_created) return 0;
    if (m_preRender && !m_preRender()) return 0;
    if (CD3DImage* texture = static_cast<CD3DImage*>(m_surface)) {
        if (m_alphaFlag)
            DrawImageAlpha(Device(), texture, 0, 0, nullptr);
        else
            DrawImage(Device(), texture, 0, 0, nullptr);
    } else {
        // The redraw list is never emptied in 3D; it only merges.
        for (CSprite* p : m_parts) p->Draw(nullptr, m_redraw.rect, m_redraw.count);
    }
    if (m_postRender && !m_postRender()) return 0;
    if (m_upper) m_upper->Render(target, rects, count);
    return 1;
}
