// The 32-bit ARGB software surface on a GDI DIB section. Its memory DC is the one that text
// is drawn into and that the 2D presentation copies from.
#pragma once

#include <cstdint>
#include <memory>

#include "Draw/DIBSection.h"
#include "Draw/Graphic.h"
#include "Platform/WinTypes.h"

class CArchive;

class CDIB32 : public CGraphic {
public:
    CDIB32() = default;
    ~CDIB32() override;

    bool Fill(uint32_t argb, RECT* rect) override;
    void GetSize(int* width, int* height) override;
    bool Lock(const RECT* rect, void** bits, int* pitch) override;
    bool Unlock() override;

    bool Create(int width, int height);
    bool CreateSurface(int width, int height);
    void Free();
    // From a loose file under the data folder, else the archive's entry, else the plain name.
    bool Load(CArchive* archive, const char* name);

    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    void SetColorKey(uint32_t rgb) { m_colorKey = rgb & 0xFFFFFF; }
    uint32_t SetColorKeyRGB(int r, int g, int b);
    bool SetColorKeyFromPixel(int x, int y);
    uint32_t GetColorKey() const { return m_colorKey; }
    bool SetAlpha(int a);
    int GetAlpha(int x, int y) const;
    const RECT* GetRect() const { return &m_rect; }

    // Accessors for the blits, the presentation and the text canvas.
    uint32_t* GetBits() const { return m_bits; }
    uint32_t* const* GetRowTable() const { return m_rows.get(); }
    int GetPitch() const { return m_pitch; }
    int GetWidth() const { return m_rect.right; }
    int GetHeight() const { return m_rect.bottom; }
    HDC GetDC() const { return m_gdi.dc; }
    HBITMAP GetBitmap() const { return m_gdi.bitmap; }
    void SetHasAlpha(int hasAlpha) { m_hasAlpha = hasAlpha; }

private:
    bool Inside(int x, int y) const {
        return m_bits && x >= 0 && y >= 0 && x < m_rect.right && y < m_rect.bottom;
    }

    uint32_t* m_bits = nullptr;
    RECT m_rect{0, 0, 0, 0};
    std::unique_ptr<uint32_t*[]> m_rows;
    int m_pitch = 0;
    uint32_t m_colorKey = 0;
    DibHandles m_gdi;
};
