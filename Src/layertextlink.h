// How text areas reach the layer they draw on: its surface, and the rectangle lists that
// carry what they changed into the next frame.
#pragma once

#include "Src/textarea.h"

class CLayer;

class CLayerTextLink : public CTextLayerLink {
public:
    explicit CLayerTextLink(CLayer* layer = nullptr) : m_layer(layer) {}
    void SetLayer(CLayer* layer) { m_layer = layer; }
    CLayer* GetLayer() const { return m_layer; }

    CGraphic* GetTextSurface() override;
    // In Direct3D mode the texture is told which part the next lock changes.
    void BeginTextRect(const RECT* rc) override;
    // Into the compositor's screen list and the layer's redraw and coverage lists.
    void TextRectDrawn(const RECT* rc) override;
    // Out of the layer's redraw list, into its coverage list and the compositor's list.
    void TextRectCleared(const RECT* rc) override;

private:
    CLayer* m_layer;
};

// The text layer's link: on layer 4 from LayerInitialize to LayerCleanup.
extern CLayerTextLink g_Layer4Text;
