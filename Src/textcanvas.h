// The text canvas: a 32-bit surface with a GDI font. Text is written into it with GDI, made
// opaque where GDI touched it, and the whole canvas is then copied into a layer's surface
// (the save and load screens' labels, dates and comments on layer 4).
#pragma once

#include <cstdint>

#include "Draw/DIB32.h"
#include "Platform/WinTypes.h"

class CLayer;

class CTextCanvas : public CDIB32 {
public:
    CTextCanvas() = default;
    ~CTextCanvas() override;

    int Create(int width, int height);
    // A font of the height, bold or not, in the face (null: "ＭＳ　ゴシック").
    int SetFont(int height, int bold, const char* face);
    int PutText(int x, int y, const char* text);
    void Clear();
    // Replaces the layer surface's pixels with the canvas and marks the whole canvas changed.
    int CopyToLayer(CLayer* layer);
    void ReleaseFont();

    HFONT GetFont() const { return m_font; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    COLORREF m_textColor = 0xFFFFFF;
    HFONT m_font = nullptr;
    HGDIOBJ m_previousFont = nullptr;
};

extern CTextCanvas g_TextCanvas;
