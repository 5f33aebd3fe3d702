// Sprites: the drawable parts that screen layers hold in their lists. A plain image
// (CSprite), a button with four looks and a click mask (CButtonSprite), and an animation with
// timed frames (CAnimSprite) for blinking eyes and mouths that move with the voice. Every
// sprite takes its image from the graphic cache and knows its place on the 800x600 screen;
// the layer asks it once a frame to update (and report the rectangles that changed) and then
// to draw into the layer's surface (2D emulation) or onto the device (Direct3D).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/Timing.h"
#include "Platform/WinTypes.h"

class CArchive;
class CGraphic;
class CRegionMap;
struct CDirtyRectList;

// Draw flags.
#define SPRITE_OPAQUE 0x01
#define SPRITE_ALPHA 0x04
#define SPRITE_ANIM 0x08
#define SPRITE_BUTTON 0x10

// Button states: the four bands of a button image, top to bottom.
#define BUTTON_NORMAL 0
#define BUTTON_HOVER 1
#define BUTTON_SELECTED 2
#define BUTTON_GREYED 3

// Screen positions of sprites, and of the slots and windows that place them, are held within
// +-SCREEN_POS_LIMIT pixels: far off the screen on every side, and small enough that such a
// position plus a sprite's size (images are below 16384 pixels a side) stays an int. Sums of
// positions and offsets from outside data are taken in 64 bits and brought back here.
constexpr int SCREEN_POS_LIMIT = 1 << 30;
inline int ClampScreenPos(int64_t v) {
    return v < -SCREEN_POS_LIMIT ? -SCREEN_POS_LIMIT : v > SCREEN_POS_LIMIT ? SCREEN_POS_LIMIT : int(v);
}

// One animation frame: the source rectangle in the image and how long it shows.
struct AnimFrame {
    RECT rect;
    int32_t duration;  // ms
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    virtual int Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface);
    virtual int Draw(CGraphic* target, const RECT* rects, int count);
    virtual int GetShowRects(CDirtyRectList* list);
    virtual int GetHideRects(CDirtyRectList* list);

    // The image from the graphic cache; size and draw flags from it. 0 when it fails.
    int Load(CArchive* archive, const char* name);

    void SetPos(int64_t x, int64_t y) {
        m_x = ClampScreenPos(x);
        m_y = ClampScreenPos(y);
    }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetW() const { return m_w; }
    int GetH() const { return m_h; }
    RECT GetRect() const { return RECT{m_x, m_y, m_x + m_w, m_y + m_h}; }
    int GetDrawFlags() const { return m_drawFlags; }
    int Is3D() const { return m_is3D; }
    CGraphic* GetImage() const { return m_image; }
    // Children are updated and drawn after the sprite itself; they are not owned.
    const std::vector<CSprite*>& GetChildren() const { return m_children; }
    void AddChild(CSprite* child) { m_children.push_back(child); }
    void RemoveChild(CSprite* child);

protected:
    // Draws the source rectangle of the image (in image coordinates) at the sprite's
    // place: once on the device in Direct3D mode, else per dirty rectangle into the target.
    int DrawSource(CGraphic* target, const RECT* rects, int count, const RECT* source);
    int UpdateChildren(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface);
    int DrawChildren(CGraphic* target, const RECT* rects, int count);
    // Marks the sprite's rectangle for redrawing; in 2D emulation with an alpha image also
    // clears that rectangle of the surface, so that the new look is not drawn over the old.
    void Invalidate(CDirtyRectList* dirty, CGraphic* surface);
    int TakeImage(CArchive* archive, const char* name);

    int32_t m_is3D;
    int32_t m_drawFlags;
    int32_t m_x, m_y;
    int32_t m_w, m_h;
    CGraphic* m_image;
    std::string m_imageName;  // the cache's key, for the release
    std::vector<CSprite*> m_children;
};

class CButtonSprite : public CSprite {
public:
    CButtonSprite();
    ~CButtonSprite() override;

    int Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) override;
    int Draw(CGraphic* target, const RECT* rects, int count) override;

    // The image (four bands), the id the region map reports, and the click mask named after
    // the image with "_i.bmp" in place of its extension. 0 when the image or mask is missing.
    int Load(CArchive* archive, const char* name, int id);
    // Saves the current forced flag and state, then sets the new ones; returns forced.
    int SetState(int forced, int state);
    void RestoreState();
    int GetState() const { return m_state; }
    int IsForced() const { return m_forced; }
    int GetId() const { return m_id; }
    // The click mask of one band, one byte per pixel (nonzero inside), w x h of the band: a
    // smaller mask file is padded with "outside", a larger one cropped.
    const uint8_t* GetHitMask() const { return m_hitMask.get(); }
    int GetHitMaskW() const { return m_hitMaskW; }
    int GetHitMaskH() const { return m_hitMaskH; }
    const RECT& GetBand(int state) const { return m_bands[state & 3]; }

    // The mask's name for an image name: the extension of the last path component cut,
    // "_i.bmp" appended.
    static std::string MaskName(const char* imageName);

protected:
    int32_t m_id;
    int32_t m_hover;
    int32_t m_state;
    RECT m_bands[4];
    std::unique_ptr<uint8_t[]> m_hitMask;
    int32_t m_hitMaskW, m_hitMaskH;
    int32_t m_forced;
    int32_t m_savedForced;
    int32_t m_savedState;
};

class CAnimSprite : public CSprite {
public:
    CAnimSprite();
    ~CAnimSprite() override;

    int Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) override;
    int Draw(CGraphic* target, const RECT* rects, int count) override;

    // The image and its frames (rectangles clipped to the image); 0 when the image fails or
    // no frame is left.
    int Load(CArchive* archive, const char* name, const std::vector<AnimFrame>& frames);
    void Play();
    void StopAtEnd(int frame);
    void Stop();
    void SetLipSync();
    void SetBlinkMode(int on) { m_blinkMode = on; }
    // The next frame advance is skipped (once), as if the frame had been drawn a frame late.
    void Hold() { m_hold = true; }
    void NewBlinkWait();
    void Invalidate(CDirtyRectList* dirty, CGraphic* surface) { CSprite::Invalidate(dirty, surface); }

    int IsPlaying() const { return m_playing; }
    int GetFrame() const { return m_frame; }
    void SetFrame(int frame) { m_frame = frame >= 0 && frame < m_frameCount ? frame : 0; }
    int GetFrameCount() const { return m_frameCount; }
    int GetBlinkWait() const { return m_blinkWait; }
    int GetBlinksLeft() const { return m_blinksLeft; }
    // For the characters' eye control: end a pending blink wait at once, set the blinks
    // left in this cycle, and the stopwatch of the pause between blinks (paused while the
    // window is inactive).
    void ClearBlinkWait() { m_blinkWait = 0; }
    void SetBlinksLeft(int count) { m_blinksLeft = count; }
    CStopwatch& GetIntervalWatch() { return m_intervalWatch; }
    int IsLipSync() const { return m_lipSync; }
    int GetMouthPhase() const { return m_mouthPhase; }

    // The voice as lip-sync reads it: whether it plays and its level. The sound library by
    // default; tests put their own levels in (null restores).
    struct VoiceSource {
        int (*isPlaying)();
        int (*level)();
    };
    static void SetVoiceSource(const VoiceSource* source);
    // The previous level shared by all lip-sync sprites.
    static void ResetLipLevel();

private:
    void TimedUpdate(CDirtyRectList* dirty, CGraphic* surface);
    void LipSyncUpdate(CDirtyRectList* dirty, CGraphic* surface);
    void Advance(CDirtyRectList* dirty, CGraphic* surface);
    // Whether frame is the stop frame; a stop frame at or beyond the frame count never is, so
    // the animation goes round to frame 0 instead of stopping past its last frame.
    bool IsStopFrame(int frame) const { return frame == m_stopFrame && frame < m_frameCount; }

    int32_t m_frameCount;
    int32_t m_frame;
    std::vector<AnimFrame> m_frames;
    int32_t m_playing;
    int32_t m_stopAtEnd;
    int32_t m_stopFrame;
    int32_t m_blinkMode;
    int32_t m_blinkWait;
    int32_t m_blinksLeft;
    CStopwatch m_frameWatch;
    CStopwatch m_intervalWatch;
    int32_t m_lipSync;
    int32_t m_mouthPhase;
    bool m_hold = false;
};

// The intersection of rect with the sprite's screen rectangle, relative to the sprite's
// top-left; 0 when empty.
int ClipSpriteRect(RECT* out, const RECT* rect, const CSprite* sprite);
