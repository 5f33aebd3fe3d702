// The compositor's shared part, the 2D variant, and the building of the layer chain.
#include "Src/compositor.h"

#include <new>

#include "Draw/DIB32.h"
#include "Draw/DirectDraw.h"
#include "Platform/WinGdi.h"
#include "Src/GameState.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/subgrp.h"

CCompositor* g_Compositor = nullptr;
CLayer* g_Layer1 = nullptr;
CLayer* g_Layer2 = nullptr;
CLayer* g_Layer3 = nullptr;
CLayer* g_Layer4 = nullptr;
CLayer* g_Layer5 = nullptr;

namespace {

constexpr uint32_t kBlack = 0x00000000u;
constexpr uint32_t kWhite = 0x00FFFFFFu;

int (*g_coverQuery)(int, int, int, int) = nullptr;

}  // namespace

void SetScreenCoverQuery(int (*query)(int, int, int, int)) { g_coverQuery = query; }

// The rectangle is the full 800 by 600 screen, the size LayerInitialize gives the compositor and
// the layers, so these must change together.
int ScreenCovered() {
    return (g_coverQuery ? g_coverQuery : SubGrpCoversRect)(0, 0, 800, 600);
}

// ---- shared ------------------------------------------------------------------------------

int CCompositor::SetBottomLayer(CLayer* layer) {
    if (!layer) return 0;
    m_bottom = layer;
    return 1;
}

// The layers get m_screenList to collect their changed rectangles; the 2D Present draws from that
// same list, so Update has to run before it.
int CCompositor::Update() { return m_bottom ? m_bottom->Update(&m_screenList) : 0; }

// ---- 2D ------------------------------------------------------------------------------------

CCompositor2D::~CCompositor2D() { CCompositor2D::Release(); }

// Builds all buffers or none: a failure frees the buffer in hand, then those already in m_buffers.
// Valid arguments drop the earlier buffers first, so pointers from GetBuffer do not survive a
// second Create; refused arguments leave them alone.
int CCompositor2D::Create(int width, int height, int bufferCount) {
    if (width <= 0 || height <= 0 || bufferCount <= 0) return 0;
    Release();
    for (int i = 0; i < bufferCount; ++i) {
        CDIB32* buffer = new (std::nothrow) CDIB32;
        if (!buffer || !buffer->Create(width, height)) {
            delete buffer;
            Release();
            return 0;
        }
        buffer->Fill(0, nullptr);
        try {
            m_buffers.push_back(buffer);
        } catch (const std::bad_alloc&) {
            delete buffer;
            Release();
            return 0;
        }
    }
    m_current = 0;
    m_bufferCount = bufferCount;
    return 1;
}

void CCompositor2D::Release() {
    for (CDIB32* b : m_buffers) delete b;
    m_buffers.clear();
    m_bufferCount = 0;
    m_current = 0;
}

CDIB32* CCompositor2D::Current() {
    if (m_current < 0 || size_t(m_current) >= m_buffers.size()) return nullptr;
    return m_buffers[size_t(m_current)];
}

CGraphic* CCompositor2D::GetBuffer(int index) {
    if (index < 0 || size_t(index) >= m_buffers.size()) return nullptr;
    return m_buffers[size_t(index)];
}

CGraphic* CCompositor2D::GetCurrentBuffer() { return Current(); }

int CCompositor2D::SetCurrentBuffer(int index) {
    if (index < 0 || size_t(index) >= m_buffers.size()) return 0;
    m_current = index;
    return 1;
}

void CCompositor2D::FillBuffer(int index, uint32_t argb) {
    if (CGraphic* b = GetBuffer(index)) b->Fill(argb, nullptr);
}

// Needs a DirectDraw display; with any other g_Display the cast gives null and nothing is copied.
// One DC serves all rectangles and must be released afterwards, since the surface stays locked
// while it is held.
void CCompositor2D::CopyToScreen(const RECT* rects, int count) {
    CDirectDraw* display = dynamic_cast<CDirectDraw*>(g_Display);
    IDirectDrawSurface7* offscreen = display ? display->GetOffscreenSurface() : nullptr;
    CDIB32* current = Current();
    if (!offscreen || !current) return;
    HDC dc = nullptr;
    if (offscreen->GetDC(&dc) != DD_OK || !dc) return;
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        // Right and bottom are exclusive, and source and target share coordinates: {10, 20, 110,
        // 70} copies 100 by 50 pixels to the same place on the surface.
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, current->GetDC(), r.left,
               r.top, SRCCOPY);
    }
    offscreen->ReleaseDC(dc);
}

// An empty list counts as success without any drawing. Once there are rectangles, each way out
// clears the list, the failing ones included.
int CCompositor2D::Present() {
    if (!m_bottom) return 0;
    m_screenList.Optimize();
    if (m_screenList.count == 0) return 1;
    CDIB32* current = Current();
    if (!current) {
        m_screenList.Clear();
        return 0;
    }

    const int mode = g_GameState.screenFillMode;
    // Old pixels are wiped before the layers are drawn. Mode 0 does this only while the pictures
    // leave part of the screen open; 1 fills black, 2 white, and other values keep the old
    // contents. ScreenCovered is asked in mode 0 only.
    if ((mode == 0 && !ScreenCovered()) || mode == 1 || mode == 2) {
        const uint32_t colour = mode == 2 ? kWhite : kBlack;
        for (int i = 0; i < m_screenList.count; ++i) current->Fill(colour, &m_screenList.rect[i]);
    }
    if (!m_bottom->Render(current, m_screenList.rect, m_screenList.count)) {
        m_screenList.Clear();
        return 0;
    }
    CopyToScreen(m_screenList.rect, m_screenList.count);
    m_screenList.Clear();
    return 1;
}

int CCompositor2D::PresentRect(const RECT* rect) {
    if (!m_bottom || !rect) return 0;
    CDIB32* current = Current();
    if (!current) return 0;
    m_screenList.Optimize();
    RECT r = *rect;
    switch (g_GameState.screenFillMode) {
    case 0:
        if (!ScreenCovered()) current->Fill(kBlack, &r);
        break;
    case 1:
        current->Fill(kBlack, nullptr);
        break;
    case 2:
        current->Fill(kWhite, nullptr);
        break;
    default:
        break;
    }
    if (!m_bottom->Render(current, &r, 1)) return 0;
    m_screenList.Clear();
    CopyToScreen(&r, 1);
    return 1;
}

// ---- the chain -----------------------------------------------------------------------------

namespace {

// Stops at the first failed allocation and leaves the objects made so far in the globals, where
// LayerCleanup can free them; deleting those still null does nothing.
template <class Compositor, class Layer>
int CreateLayers() {
    if (!(g_Compositor = new (std::nothrow) Compositor)) return 0;
    CLayer** layers[] = {&g_Layer1, &g_Layer2, &g_Layer3, &g_Layer4, &g_Layer5};
    for (CLayer** l : layers)
        if (!(*l = new (std::nothrow) Layer)) return 0;
    return 1;
}

}  // namespace

int CreateLayers3D() { return CreateLayers<CCompositor3D, CLayer3D>(); }

int CreateLayers2D() { return CreateLayers<CCompositor2D, CLayer2D>(); }

// g_SysConfig must hold its final DrawMode before this runs: 0 builds the 3D classes, every other
// value the 2D ones. A count of 3 means three bitmaps in 2D, but the back buffer and two textures
// in 3D.
int LayerInitialize() {
    const int made = g_SysConfig.DrawMode == 0 ? CreateLayers3D() : CreateLayers2D();
    if (!made) return 0;
    if (!g_Compositor->Create(800, 600, 3)) return 0;
    CLayer* layers[] = {g_Layer1, g_Layer2, g_Layer3, g_Layer4, g_Layer5};
    for (int k = 0; k < 5; ++k)
        if (!layers[k]->Create(k + 1, 800, 600, 1)) return 0;
    g_Compositor->SetBottomLayer(g_Layer1);

    // The fixed chain. Layer 3's lower link is layer 1; only the upper links draw.
    g_Layer1->SetLower(nullptr);
    g_Layer1->SetUpper(g_Layer2);
    g_Layer2->SetLower(g_Layer1);
    g_Layer2->SetUpper(g_Layer3);
    g_Layer3->SetLower(g_Layer1);
    g_Layer3->SetUpper(g_Layer4);
    g_Layer4->SetLower(g_Layer3);
    g_Layer4->SetUpper(g_Layer5);
    g_Layer5->SetLower(g_Layer4);
    g_Layer5->SetUpper(nullptr);
    return 1;
}

// Layers go first, from 5 down to 1, then the compositor, whose destructor does not use m_bottom,
// by then dangling. Nulling each pointer makes a second call harmless.
void LayerCleanup() {
    CLayer** layers[] = {&g_Layer5, &g_Layer4, &g_Layer3, &g_Layer2, &g_Layer1};
    for (CLayer** l : layers) {
        delete *l;
        *l = nullptr;
    }
    delete g_Compositor;
    g_Compositor = nullptr;
}
