/*
 * Renders text with GDI into a 32-bit canvas, then copies the finished canvas over a layer surface
 * of exactly the same size. Create has to come before SetFont, because it drops the current font
 * along with the old surface. PutText calls then add to the same pixels until Clear zeroes them,
 * and nothing reaches the layer before CopyToLayer.
 */
#include "Src/textcanvas.h"

#include <algorithm>
#include <cstring>

#include "Draw/D3DImage.h"
#include "Platform/WinGdi.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"

CTextCanvas g_TextCanvas;

// Runs before the base destructor, so the surface's device context can still give the font back.
CTextCanvas::~CTextCanvas() { ReleaseFont(); }

int CTextCanvas::Create(int width, int height) {
    ReleaseFont();  // a font belongs to the device context that a new surface replaces
    if (!CDIB32::Create(width, height)) return 0;
    m_width = width;
    m_height = height;
    return 1;
}

int CTextCanvas::SetFont(int height, int bold, const char* face) {
    ReleaseFont();
    HDC dc = GetDC();
    if (!dc) return 0;
    char name[64];
    std::strncpy(name, face ? face : "ＭＳ　ゴシック", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    m_font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         FIXED_PITCH | FF_MODERN, name);
    if (!m_font) return 0;
    m_previousFont = SelectObject(dc, m_font);
    return 1;
}

int CTextCanvas::PutText(int x, int y, const char* text) {
    if (!text || !*text) return 1;
    HDC dc = GetDC();
    if (!dc) return 0;
    const int length = static_cast<int>(std::strlen(text));
    SetTextColor(dc, m_textColor);
    // Without a background fill, untouched pixels stay 0, which the alpha pass below relies on.
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text, length);
    SIZE extent{};
    if (!GetTextExtentPoint32A(dc, text, length, &extent)) return 1;

    // GDI writes colour without alpha: what it touched becomes opaque, the rest stays clear.
    const int64_t right = std::min<int64_t>(m_width, int64_t(x) + extent.cx);
    const int64_t bottom = std::min<int64_t>(m_height, int64_t(y) + extent.cy);
    const int64_t left = std::max(x, 0), top = std::max(y, 0);
    uint32_t* const* rows = GetRowTable();
    for (int64_t py = top; py < bottom; ++py)
        for (int64_t px = left; px < right; ++px)
            if (rows[py][px] != 0) rows[py][px] |= 0xFF000000u;
    return 1;
}

void CTextCanvas::Clear() { Fill(0, nullptr); }

int CTextCanvas::CopyToLayer(CLayer* layer) {
    if (!layer) return 0;
    CGraphic* surface = layer->GetSurface();
    if (!surface) return 0;
    int w = 0, h = 0;
    surface->GetSize(&w, &h);
    // The copy below uses the canvas's dimensions for both surfaces, so a smaller target would be
    // overrun.
    if (w != m_width || h != m_height) return 0;
    void* src = nullptr;
    int srcPitch = 0;
    if (!Lock(nullptr, &src, &srcPitch)) return 0;
    const RECT whole{0, 0, m_width, m_height};
    if (g_SysConfig.DrawMode == 0) {
        // The lock that follows records the whole image as changed.
        if (CD3DImage* image = dynamic_cast<CD3DImage*>(surface)) image->SetDirtyRect(0x8000, &whole);
    }
    void* dst = nullptr;
    int dstPitch = 0;
    if (!surface->Lock(nullptr, &dst, &dstPitch)) {
        Unlock();
        return 0;
    }
    // Copied row by row, since the two pitches may differ.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(static_cast<uint8_t*>(dst) + ptrdiff_t(y) * dstPitch,
                    static_cast<const uint8_t*>(src) + ptrdiff_t(y) * srcPitch, size_t(m_width) * 4);
    Unlock();
    surface->Unlock();
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(&whole);
    InvalidateLayerRect(layer, &whole);
    return 1;
}

// GDI does not delete a font still selected into a device context, so the previous one is selected
// back first. Nulling both handles makes repeated calls harmless.
void CTextCanvas::ReleaseFont() {
    if (m_previousFont && GetDC()) SelectObject(GetDC(), m_previousFont);
    m_previousFont = nullptr;
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
}
