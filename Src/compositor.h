// The compositor: owner of the screen buffers and driver of the five-layer chain. Once per
// frame it updates the chain and presents it: the 2D variant composes only the changed
// rectangles into its buffer and copies them to the display's off-screen surface; the 3D
// variant clears the back buffer and draws the whole chain in one scene. Further buffers hold
// captured screens for the transitions.
#pragma once

#include <cstdint>
#include <vector>

#include "Draw/DirtyRect.h"
#include "Platform/D3D8.h"
#include "Platform/WinTypes.h"

class CGraphic;
class CDIB32;
class CD3DImage;
class CLayer;

class CCompositor {
public:
    CCompositor() = default;
    virtual ~CCompositor() = default;
    CCompositor(const CCompositor&) = delete;
    CCompositor& operator=(const CCompositor&) = delete;

    virtual int Create(int width, int height, int bufferCount) = 0;
    virtual void Release() = 0;
    virtual int SetBottomLayer(CLayer* layer);
    virtual int Update();
    virtual int PresentRect(const RECT* rect) = 0;
    virtual int Present() = 0;
    virtual CGraphic* GetBuffer(int index) = 0;
    virtual CGraphic* GetCurrentBuffer() = 0;
    virtual int SetCurrentBuffer(int index) = 0;
    virtual void FillBuffer(int index, uint32_t argb) = 0;
    virtual CDirtyRectList* GetDirtyList() { return &m_screenList; }

    CLayer* GetBottomLayer() const { return m_bottom; }

protected:
    int32_t m_bufferCount = 0;
    CLayer* m_bottom = nullptr;
    CDirtyRectList m_screenList;
};

class CCompositor2D : public CCompositor {
public:
    ~CCompositor2D() override;
    int Create(int width, int height, int bufferCount) override;
    void Release() override;
    int PresentRect(const RECT* rect) override;
    int Present() override;
    CGraphic* GetBuffer(int index) override;
    CGraphic* GetCurrentBuffer() override;
    int SetCurrentBuffer(int index) override;
    void FillBuffer(int index, uint32_t argb) override;

private:
    CDIB32* Current();
    // BitBlt of the rectangles from the current buffer to the display's off-screen surface.
    void CopyToScreen(const RECT* rects, int count);

    int32_t m_current = 0;
    std::vector<CDIB32*> m_buffers;  // owned
};

class CCompositor3D : public CCompositor {
public:
    ~CCompositor3D() override;
    int Create(int width, int height, int bufferCount) override;
    void Release() override;
    int PresentRect(const RECT* rect) override;
    int Present() override;
    CGraphic* GetBuffer(int index) override;
    CGraphic* GetCurrentBuffer() override;
    int SetCurrentBuffer(int index) override;
    void FillBuffer(int index, uint32_t argb) override;

    // Around device loss and screen-mode switches (the window procedure's handlers).
    void SaveBuffers();
    void RestoreBuffers();
    void ReleaseTextures();
    void ReleaseImageSurfaces();
    int CreateTextures();
    int CreateImageSurfaces();

    int GetTextureCount() const { return static_cast<int>(m_textures.size()); }
    int GetImageSurfaceCount() const { return static_cast<int>(m_images.size()); }

private:
    int32_t m_currentTexture = 0;
    int32_t m_count = 0;  // N: the back buffer and N - 1 textures
    std::vector<CD3DImage*> m_textures;             // owned; buffers 1 to N - 1
    std::vector<IDirect3DSurface8*> m_surfaces;     // level 0 of each texture, counted
    std::vector<IDirect3DSurface8*> m_images;       // system-memory copies, counted
    int32_t m_width = 0;
    int32_t m_height = 0;
};

extern CCompositor* g_Compositor;
extern CLayer* g_Layer1;
extern CLayer* g_Layer2;
extern CLayer* g_Layer3;
extern CLayer* g_Layer4;
extern CLayer* g_Layer5;

// Whether the screen is covered by pictures (SubGrpCoversRect over the whole screen) is asked
// through this query; tests put their own in place, null restores the picture slots' own.
void SetScreenCoverQuery(int (*query)(int left, int top, int right, int bottom));
int ScreenCovered();

// Builds the compositor and the five layers of the display mode and links the chain.
int LayerInitialize();
void LayerCleanup();
int CreateLayers3D();
int CreateLayers2D();
