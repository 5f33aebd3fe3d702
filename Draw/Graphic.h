// The image interface shared by software surfaces and Direct3D images, and the pixel format
// of every surface and decoded image: 0xAARRGGBB, in memory blue, green, red, alpha, with
// straight (not premultiplied) alpha.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/WinTypes.h"

inline constexpr uint32_t MakeARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline constexpr uint8_t PixelA(uint32_t p) { return static_cast<uint8_t>(p >> 24); }
inline constexpr uint8_t PixelR(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
inline constexpr uint8_t PixelG(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
inline constexpr uint8_t PixelB(uint32_t p) { return static_cast<uint8_t>(p); }

class CGraphic {
public:
    CGraphic() = default;
    virtual ~CGraphic() = default;
    CGraphic(const CGraphic&) = delete;
    CGraphic& operator=(const CGraphic&) = delete;

    // The name the image was loaded under (the graphic cache's key); empty for a blank one.
    virtual const char* GetName() const { return m_name.c_str(); }
    virtual int HasAlpha() const { return m_hasAlpha; }
    virtual bool Fill(uint32_t argb, RECT* rect) = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual bool Lock(const RECT* rect, void** bits, int* pitch) = 0;
    virtual bool Unlock() = 0;

protected:
    std::string m_name;
    int m_hasAlpha = 0;
    int m_locked = 0;
};
