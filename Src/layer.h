// The screen layers: five levels of the 800x600 scene, chained bottom to top. Each holds an
// ordered list of sprites (not owned), the rectangles to draw again and the rectangles its
// sprites cover, and the click-region map of its buttons. One Update or Render call on the
// bottom layer walks the whole chain: every layer does its work and passes the call up.
//
// CLayer2D serves the 2D-emulation display: each layer has its own CDIB32 work surface,
// sprites draw into it only where something changed, and the layer blends the changed,
// covered rectangles onto the compositor's buffer. CLayer3D serves Direct3D: everything is
// drawn again every frame, sprites draw straight to the device, and only the text layer
// (type 4) has a surface, an 800x600 texture.
#pragma once

#include <cstdint>
#include <list>

#include "Draw/DirtyRect.h"
#include "Platform/WinTypes.h"
#include "Src/regionmap.h"

class CGraphic;
class CSprite;

// A render callback: 0 ends the render pass of the chain for this frame.
typedef int (*LayerCallback)();

class CLayer {
public:
    CLayer() = default;
    virtual ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    virtual int Create(int type, int width, int height, int alphaFlag);
    virtual void Release();
    virtual int AddObject(CSprite* before, CSprite* part);
    virtual CSprite* RemoveObject(CSprite* part);
    virtual int MoveObject(CSprite* before, CSprite* part);
    virtual int Update(CDirtyRectList* screenList);
    virtual int Render(CGraphic* target, const RECT* rects, int count);
    virtual CGraphic* GetSurface() { return m_surface; }
    virtual void SetLower(CLayer* layer) { m_lower = layer; }
    virtual void SetUpper(CLayer* layer) { m_upper = layer; }
    virtual CLayer* GetLower() { return m_lower; }
    virtual CLayer* GetUpper() { return m_upper; }
    virtual void SetPreRenderCallback(LayerCallback fn) { m_preRender = fn; }
    virtual void SetPostRenderCallback(LayerCallback fn) { m_postRender = fn; }
    virtual void RecalcCoverage();
    virtual int ClipToObject(RECT* out, const RECT* rect, const CSprite* part);

    // Buttons and keyboard focus.
    int HitTestCursor();
    void ClearRegions() { m_regions.Clear(); }
    int SelectRegion(int userId) { return m_regions.SelectRegion(userId); }
    uint8_t FocusPrev();
    uint8_t FocusNext();
    void GetFocusPoint(int* x, int* y);
    void EnableInput(int enabled);

    int GetType() const { return m_type; }
    int IsCreated() const { return m_created; }
    int IsInputEnabled() const { return m_inputEnabled; }
    int GetAlphaFlag() const { return m_alphaFlag; }
    CRegionMap* GetRegions() { return &m_regions; }
    CDirtyRectList* GetRedrawList() { return &m_redraw; }
    CDirtyRectList* GetCoverageList() { return &m_coverage; }
    const std::list<CSprite*>& GetParts() const { return m_parts; }
    bool Contains(const CSprite* part) const;

protected:
    std::list<CSprite*>::iterator Find(const CSprite* part);
    // Unlinks the part when it is on the layer; gives the position that followed it.
    std::list<CSprite*>::iterator Unlink(CSprite* part, bool* found);
    static void ApplyInputState(CSprite* part, int enabled);
    // The steps both variants share: RemoveObject up to the unlinking (the part that followed,
    // *removed telling whether it was on the layer), MoveObject's relinking, and the parts'
    // Update.
    CSprite* RemovePart(CSprite* part, bool* removed);
    int MovePart(CSprite* before, CSprite* part);
    int UpdateParts(CDirtyRectList* screenList, CGraphic* surface);

    int32_t m_type = 0;
    CLayer* m_lower = nullptr;
    CLayer* m_upper = nullptr;
    std::list<CSprite*> m_parts;  // drawing order: the first lies lowest
    CDirtyRectList m_coverage;
    CDirtyRectList m_redraw;
    LayerCallback m_preRender = nullptr;
    LayerCallback m_postRender = nullptr;
    int32_t m_created = 0;
    CRegionMap m_regions;
    int32_t m_inputEnabled = 1;
    CGraphic* m_surface = nullptr;  // owned
    int32_t m_alphaFlag = 0;
};

class CLayer2D : public CLayer {
public:
    ~CLayer2D() override;
    int Create(int type, int width, int height, int alphaFlag) override;
    void Release() override;
    CSprite* RemoveObject(CSprite* part) override;
    int MoveObject(CSprite* before, CSprite* part) override;
    int Update(CDirtyRectList* screenList) override;
    int Render(CGraphic* target, const RECT* rects, int count) override;

protected:
    CGraphic* CreateSurface(int width, int height);
};

class CLayer3D : public CLayer {
public:
    ~CLayer3D() override;
    int Create(int type, int width, int height, int alphaFlag) override;
    CSprite* RemoveObject(CSprite* part) override;
    int MoveObject(CSprite* before, CSprite* part) override;
    int Update(CDirtyRectList* screenList) override;
    int Render(CGraphic* target, const RECT* rects, int count) override;

protected:
    CGraphic* CreateTexture(int width, int height);
};

// Adds rect to the layer's redraw list and then to its coverage list.
void InvalidateLayerRect(CLayer* layer, const RECT* rect);
