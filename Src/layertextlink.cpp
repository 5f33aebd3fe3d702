/*
 * Passes a text area's changed rectangles to the layer's and the compositor's lists, skipping
 * whichever of the two is absent.
 */
#include "Src/layertextlink.h"

#include "Draw/D3DImage.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"

CLayerTextLink g_Layer4Text;

CGraphic* CLayerTextLink::GetTextSurface() { return m_layer ? m_layer->GetSurface() : nullptr; }

void CLayerTextLink::BeginTextRect(const RECT* rc) {
    if (!rc || g_SysConfig.DrawMode != 0) return;
    if (CD3DImage* image = dynamic_cast<CD3DImage*>(GetTextSurface())) image->SetDirtyRect(0x8000, rc);
}

void CLayerTextLink::TextRectDrawn(const RECT* rc) {
    if (!rc) return;
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(rc);
    InvalidateLayerRect(m_layer, rc);
}

void CLayerTextLink::TextRectCleared(const RECT* rc) {
    if (!rc) return;
    if (m_layer) {
        // Off the redraw list, the layer's parts are not drawn here again; still covered, the
        // emptied area is blended in 2D.
        m_layer->GetRedrawList()->Remove(rc);
        m_layer->GetCoverageList()->Add(rc);
    }
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(rc);
}
