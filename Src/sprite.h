// Sprites: the drawable parts that the screen layers hold. A layer calls only the four part
// operations (Update, Draw, GetShowRects, GetHideRects) and reads a part's position, size,
// draw flags and children, and for a button its id, hit mask and state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/WinTypes.h"

class CGraphic;
class CRegionMap;
struct CDirtyRectList;

// Draw flags.
#define SPRITE_OPAQUE 0x01
#define SPRITE_ALPHA 0x04
#define SPRITE_ANIM 0x08
#define SPRITE_BUTTON 0x10  // a button with a hit mask

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Adds what changed to the layer's redraw list; hitMap is the layer's region map, surface
    // its work surface (null in Direct3D mode). Here: the children's Update, stopping at the
    // first 0.
    virtual int Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface);
    // Draws into target clipped to rects (2D), or once to the device (Direct3D, target null).
    // Here: the children's Draw, stopping at the first 0.
    virtual int Draw(CGraphic* target, const RECT* rects, int count);
    // Add the sprite's rectangle, then the children's.
    virtual int GetShowRects(CDirtyRectList* list);
    virtual int GetHideRects(CDirtyRectList* list);

    int GetDrawFlags() const { return m_drawFlags; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetW() const { return m_w; }
    int GetH() const { return m_h; }
    RECT GetRect() const { return RECT{m_x, m_y, m_x + m_w, m_y + m_h}; }
    void SetPos(int x, int y) {
        m_x = x;
        m_y = y;
    }
    const std::vector<CSprite*>& GetChildren() const { return m_children; }
    void AddChild(CSprite* child) { m_children.push_back(child); }

protected:
    int32_t m_is3D;        // 1 in Direct3D mode, fixed at construction
    int32_t m_drawFlags = 0;
    int32_t m_x = 0, m_y = 0;
    int32_t m_w = 0, m_h = 0;
    CGraphic* m_image = nullptr;
    std::vector<CSprite*> m_children;  // not owned
};

// A button: four looks and a hit mask that the layer stamps into its region map.
class CButtonSprite : public CSprite {
public:
    CButtonSprite() = default;

    int GetId() const { return m_id; }
    // The hit mask (one byte per pixel of one look, nonzero = inside) and its size.
    const uint8_t* GetHitMask() const { return m_hitMask.get(); }
    int GetHitMaskW() const { return m_hitMaskW; }
    int GetHitMaskH() const { return m_hitMaskH; }

    // Saves the forced flag and state, then sets the new ones; answers forced.
    int SetState(int forced, int state);
    // When forced, puts back the saved forced flag and state.
    void RestoreState();
    int GetState() const { return m_state; }
    int IsForced() const { return m_forced; }

protected:
    int32_t m_id = 0;
    int32_t m_hover = 0;
    int32_t m_state = 0;  // 0 normal, 1 hover, 2 selected, 3 greyed
    RECT m_bands[4] = {};
    std::unique_ptr<uint8_t[]> m_hitMask;
    int32_t m_hitMaskW = 0, m_hitMaskH = 0;
    int32_t m_forced = 0;
    int32_t m_savedForced = 0, m_savedState = 0;
};

// The intersection of rect with the sprite's screen rectangle, relative to the sprite's
// top-left corner; 0 when empty.
int ClipSpriteRect(RECT* out, const RECT* rect, const CSprite* sprite);
