// A screen layer serving a text area: the layer's surface and lists, the compositor's list.
#include "Draw/D3DImage.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/textarea.h"

CGraphic* CLayerTextLink::GetTextSurface() { return m_layer ? m_layer->GetSurface() : nullptr; }

void CLayerTextLink::BeginTextRect(const RECT* rc) {
    if (!m_layer || !rc || g_SysConfig.DrawMode != 0) return;
    // The texture uploads only the rectangle announced for its next lock.
    if (CD3DImage* image = dynamic_cast<CD3DImage*>(m_layer->GetSurface())) image->SetDirtyRect(0x8000, rc);
}

void CLayerTextLink::TextRectDrawn(const RECT* rc) {
    if (!m_layer || !rc) return;
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(rc);
    InvalidateLayerRect(m_layer, rc);
}

void CLayerTextLink::TextRectCleared(const RECT* rc) {
    if (!m_layer || !rc) return;
    m_layer->GetRedrawList()->Remove(rc);
    m_layer->GetCoverageList()->Add(rc);
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(rc);
}
