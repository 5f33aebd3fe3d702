#include "Src/sprite.h"

#include <cstdlib>
#include <cstring>

#include "Base/InputManager.h"
#include "Draw/Blit.h"
#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Draw/DirtyRect.h"
#include "Draw/GraphicCache.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/Crt.h"
#include "Sound/Sound.h"
#include "Src/config.h"
#include "Src/regionmap.h"

namespace {

// The Direct3D device sprites load and draw with; none in the 2D emulation.
IDirect3DDevice8* Device() {
    // The cast gives null for a display of another kind and for a null g_Display, so callers test
    // one result for both.
    CDirect3D* d = dynamic_cast<CDirect3D*>(g_Display);
    return d ? d->GetDevice() : nullptr;
}

const CAnimSprite::VoiceSource kSoundLibraryVoice = {sndVoiceIsPlaying, sndVoiceGetLevel};
const CAnimSprite::VoiceSource* g_voice = &kSoundLibraryVoice;
// The level of the last lip-sync step, shared by every mouth.
int g_lipLevel = 0;

// Right and bottom edges are exclusive, so rectangles that only touch do not intersect. The output
// is written even when the result is false.
bool Intersect(RECT* out, const RECT& a, const RECT& b) {
    out->left = a.left > b.left ? a.left : b.left;
    out->top = a.top > b.top ? a.top : b.top;
    out->right = a.right < b.right ? a.right : b.right;
    out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return out->left < out->right && out->top < out->bottom;
}

}  // namespace

int ClipSpriteRect(RECT* out, const RECT* rect, const CSprite* sprite) {
    if (!out || !rect || !sprite) return 0;
    // A sprite at (100, 50) sized 80 x 40 covers (100, 50, 180, 90). The rectangle (90, 60, 130,
    // 200) cuts it to (100, 60, 130, 90), which becomes (0, 10, 30, 40) relative to the sprite.
    const RECT own = sprite->GetRect();
    RECT r;
    if (!Intersect(&r, *rect, own)) return 0;
    out->left = r.left - own.left;
    out->top = r.top - own.top;
    out->right = r.right - own.left;
    out->bottom = r.bottom - own.top;
    return 1;
}

// ---- CSprite --------------------------------------------------------------------------

CSprite::CSprite()
    : m_is3D(g_SysConfig.DrawMode == 0 ? 1 : 0),
      m_drawFlags(0),
      m_x(0),
      m_y(0),
      m_w(0),
      m_h(0),
      m_image(nullptr) {}

CSprite::~CSprite() {
    // The cache is tested too, so a sprite that outlives it skips the release.
    if (m_image && g_GraphicCache) g_GraphicCache->Release(m_imageName.c_str());
    m_image = nullptr;
}

void CSprite::RemoveChild(CSprite* child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (*it == child) {
            // Erasing invalidates the iterator, hence the immediate return; a child added twice
            // keeps its second entry.
            m_children.erase(it);
            return;
        }
    }
}

int CSprite::TakeImage(CArchive* archive, const char* name) {
    if (!name || !g_GraphicCache) return 0;
    // The old image is given back before the new one is requested. If that request fails, the
    // sprite has no image and DrawSource draws nothing, while the old width and height remain.
    if (m_image) {
        g_GraphicCache->Release(m_imageName.c_str());
        m_image = nullptr;
    }
    m_image = g_GraphicCache->Get(archive, name, m_is3D ? Device() : nullptr);
    if (!m_image) return 0;
    m_imageName = name;
    int w = 0, h = 0;
    m_image->GetSize(&w, &h);
    m_w = w;
    m_h = h;
    return 1;
}

int CSprite::Load(CArchive* archive, const char* name) {
    if (!TakeImage(archive, name)) return 0;
    m_drawFlags = m_image->HasAlpha() ? SPRITE_ALPHA : SPRITE_OPAQUE;
    return 1;
}

int CSprite::UpdateChildren(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) {
    for (CSprite* child : m_children)
        if (!child->Update(dirty, hitMap, surface)) return 0;
    return 1;
}

int CSprite::DrawChildren(CGraphic* target, const RECT* rects, int count) {
    for (CSprite* child : m_children)
        if (!child->Draw(target, rects, count)) return 0;
    return 1;
}

int CSprite::Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) {
    return UpdateChildren(dirty, hitMap, surface);
}

int CSprite::DrawSource(CGraphic* target, const RECT* rects, int count, const RECT* source) {
    // Having nothing to draw counts as success; a 0 would make DrawChildren in the parent stop
    // before the remaining siblings.
    if (!m_image || !source) return 1;
    const bool alpha = m_image->HasAlpha() != 0;
    if (m_is3D) {
        auto* image = dynamic_cast<CD3DImage*>(m_image);
        if (!image || !Device()) return 1;
        return alpha ? DrawImageAlpha(Device(), image, m_x, m_y, source)
                     : DrawImage(Device(), image, m_x, m_y, source);
    }
    auto* image = dynamic_cast<CDIB32*>(m_image);
    auto* surface = dynamic_cast<CDIB32*>(target);
    if (!image || !surface || !rects) return 1;
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (!ClipSpriteRect(&r, &rects[i], this)) continue;
        // The clipped part is relative to the sprite, so adding the source origin gives image
        // coordinates. For a button band starting at row 30, a clip from row 10 reads from image
        // row 40.
        RECT src = {source->left + r.left, source->top + r.top, source->left + r.right,
                    source->top + r.bottom};
        if (alpha)
            BltAlphaOver(surface, image, m_x + r.left, m_y + r.top, &src);
        else
            Blt(surface, image, m_x + r.left, m_y + r.top, &src);
    }
    return 1;
}

int CSprite::Draw(CGraphic* target, const RECT* rects, int count) {
    RECT whole = {0, 0, m_w, m_h};
    // The result is ignored, so the children are drawn even if the sprite's own image fails.
    DrawSource(target, rects, count, &whole);
    return DrawChildren(target, rects, count);
}

int CSprite::GetShowRects(CDirtyRectList* list) {
    if (!list) return 0;
    list->AddXYWH(m_x, m_y, m_w, m_h);
    for (CSprite* child : m_children) child->GetShowRects(list);
    return 1;
}

int CSprite::GetHideRects(CDirtyRectList* list) {
    if (!list) return 0;
    list->AddXYWH(m_x, m_y, m_w, m_h);
    for (CSprite* child : m_children) child->GetHideRects(list);
    return 1;
}

void CSprite::Invalidate(CDirtyRectList* dirty, CGraphic* surface) {
    if (dirty) dirty->AddXYWH(m_x, m_y, m_w, m_h);
    // An opaque image overwrites its whole rectangle, so only one with alpha needs the old pixels
    // cleared.
    if (!m_is3D && surface && m_image && m_image->HasAlpha()) {
        RECT rc = {m_x, m_y, m_x + m_w, m_y + m_h};
        surface->Fill(0, &rc);
    }
}

// ---- CButtonSprite ----------------------------------------------------------------------

CButtonSprite::CButtonSprite()
    : m_id(0),
      m_hover(0),
      m_state(0),
      m_bands{},
      m_hitMaskW(0),
      m_hitMaskH(0),
      m_forced(0),
      m_savedForced(0),
      m_savedState(0) {}

CButtonSprite::~CButtonSprite() = default;

std::string CButtonSprite::MaskName(const char* imageName) {
    std::string name = imageName ? imageName : "";
    size_t component = name.find_last_of("\\/");
    size_t dot = name.rfind('.');
    // Only a dot after the last separator starts an extension: "a.b/ok.png" gives "a.b/ok_i.bmp",
    // and "a.b/ok" gives the same.
    if (dot != std::string::npos && (component == std::string::npos || dot > component))
        name.resize(dot);
    return name + "_i.bmp";
}

int CButtonSprite::Load(CArchive* archive, const char* name, int id) {
    if (!TakeImage(archive, name)) return 0;
    m_id = id;
    // An image 122 rows high gives bands of 30 rows: 0-30, 30-60, 60-90 and 90-120, with the last
    // two rows unused. From here on m_h is the height of one band, so position, clipping and mask
    // all refer to a single look.
    const int band = m_h / 4;
    for (int k = 0; k < 4; ++k) m_bands[k] = RECT{0, k * band, m_w, (k + 1) * band};
    m_h = band;
    m_state = 0;
    m_hover = 0;
    m_drawFlags = (m_image->HasAlpha() ? SPRITE_ALPHA : SPRITE_OPAQUE) | SPRITE_BUTTON;

    int mw = 0, mh = 0;
    std::unique_ptr<uint8_t[]> file =
        CRegionMap::LoadMaskBitmap(archive, MaskName(name).c_str(), &mw, &mh);
    if (!file) return 0;
    // The region map reads exactly one band's worth: pad a smaller mask with "outside",
    // crop a larger one.
    const size_t size = size_t(m_w) * size_t(m_h);
    m_hitMask.reset(new uint8_t[size ? size : 1]());
    m_hitMaskW = m_w;
    m_hitMaskH = m_h;
    const int cw = mw < m_w ? mw : m_w;
    const int ch = mh < m_h ? mh : m_h;
    for (int y = 0; y < ch; ++y)
        std::memcpy(&m_hitMask[size_t(y) * m_w], &file[size_t(y) * mw], size_t(cw > 0 ? cw : 0));
    return 1;
}

int CButtonSprite::SetState(int forced, int state) {
    // Only one earlier pair is kept. After SetState(1, 2) and SetState(1, 3), RestoreState brings
    // back forced state 2, and a further call changes nothing. Neither method marks the button for
    // redrawing.
    m_savedForced = m_forced;
    m_savedState = m_state;
    m_forced = forced;
    // The mask keeps the state within 0 to 3, the valid indexes of m_bands.
    m_state = state & 3;
    return forced;
}

void CButtonSprite::RestoreState() {
    if (!m_forced) return;
    m_forced = m_savedForced;
    m_state = m_savedState;
}

int CButtonSprite::Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) {
    // A forced button ignores the mouse until the force is lifted. Otherwise m_hover holds the
    // look last reported, so the rectangle is invalidated only when the pointer enters or leaves.
    if (!m_forced) {
        int state = BUTTON_NORMAL;
        int x, y;
        if (hitMap && g_InputManager && g_InputManager->GetMousePos(&x, &y) &&
            hitMap->HitTest(x, y, 1) == m_id)
            state = BUTTON_HOVER;
        m_state = state;
        if (state != m_hover) {
            Invalidate(dirty, surface);
            m_hover = state;
        }
    }
    return UpdateChildren(dirty, hitMap, surface);
}

int CButtonSprite::Draw(CGraphic* target, const RECT* rects, int count) {
    DrawSource(target, rects, count, &m_bands[m_state & 3]);
    return DrawChildren(target, rects, count);
}

// ---- CAnimSprite ----------------------------------------------------------------------

CAnimSprite::CAnimSprite()
    : m_frameCount(0),
      m_frame(0),
      m_playing(0),
      m_stopAtEnd(0),
      m_stopFrame(0),
      m_blinkMode(0),
      m_blinkWait(0),
      m_blinksLeft(0),
      m_lipSync(0),
      m_mouthPhase(0) {}

CAnimSprite::~CAnimSprite() = default;

void CAnimSprite::SetVoiceSource(const VoiceSource* source) {
    // Only the pointer is stored, so the source has to outlive its use; it applies to all lip-sync
    // sprites at once.
    g_voice = source ? source : &kSoundLibraryVoice;
}

void CAnimSprite::ResetLipLevel() { g_lipLevel = 0; }

int CAnimSprite::Load(CArchive* archive, const char* name, const std::vector<AnimFrame>& frames) {
    if (frames.empty() || !TakeImage(archive, name)) return 0;
    // Frames are drawn from the image: a rectangle reaching outside it is cut to it.
    const RECT image = {0, 0, m_w, m_h};
    m_frames.clear();
    for (const AnimFrame& f : frames) {
        AnimFrame c = f;
        // A frame wholly outside the image stays in the list with an empty rectangle, so frame
        // numbers do not shift. In an image 100 wide, a frame from 80 to 120 is cut to 80 to 100.
        if (!Intersect(&c.rect, f.rect, image)) c.rect = RECT{0, 0, 0, 0};
        m_frames.push_back(c);
    }
    m_frameCount = int32_t(m_frames.size());
    m_frame = 0;
    // The sprite's size comes from the first frame and is not changed when the animation advances.
    m_w = m_frames[0].rect.right - m_frames[0].rect.left;
    m_h = m_frames[0].rect.bottom - m_frames[0].rect.top;
    m_drawFlags = (m_image->HasAlpha() ? SPRITE_ALPHA : SPRITE_OPAQUE) | SPRITE_ANIM;
    return 1;
}

void CAnimSprite::Play() {
    // Calling Play on a running animation only cancels a pending stop; the frame and the
    // stopwatches carry on.
    m_stopAtEnd = 0;
    if (m_playing) return;
    m_playing = 1;
    m_frameWatch.Start();
    if (m_blinkMode) NewBlinkWait();
    if (m_lipSync) m_mouthPhase = 0;
}

void CAnimSprite::StopAtEnd(int frame) {
    if (!m_playing) return;
    m_stopAtEnd = 1;
    m_stopFrame = frame;
}

void CAnimSprite::Stop() {
    m_playing = 0;
    m_stopAtEnd = 0;
}

void CAnimSprite::SetLipSync() {
    // Ignored while playing, so the update path cannot switch in the middle of a run.
    if (!m_playing) m_lipSync = 1;
}

void CAnimSprite::NewBlinkWait() {
    m_intervalWatch.Start();
    // One or two blinks follow a pause of 5000 to 9999 ms.
    m_blinksLeft = rand() % 2 + 1;
    m_blinkWait = rand() % 5000 + 5000;
}

int CAnimSprite::Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) {
    (void)hitMap;
    if (m_frameCount <= 0) return 1;
    if (m_lipSync)
        LipSyncUpdate(dirty, surface);
    else
        TimedUpdate(dirty, surface);
    return 1;
}

void CAnimSprite::TimedUpdate(CDirtyRectList* dirty, CGraphic* surface) {
    if (!m_playing) return;
    if (m_blinkMode) {
        if (m_stopAtEnd && m_blinkWait > 0) {
            Stop();
            return;
        }
        if (m_blinkWait > 0 && m_intervalWatch.GetElapsed() >= DWORD(m_blinkWait)) m_blinkWait = 0;
    }
    if (m_blinkWait > 0) return;
    if (m_frameWatch.GetElapsed() < DWORD(m_frames[m_frame].duration)) return;
    if (m_hold) {
        m_hold = false;
        return;
    }
    m_frameWatch.Start();
    ++m_frame;
    if (m_stopAtEnd && IsStopFrame(m_frame)) {
        Stop();
    } else if (m_frame >= m_frameCount) {
        m_frame = 0;
        if (m_stopAtEnd && m_stopFrame == 0) {
            Stop();
        } else if (m_blinkMode && --m_blinksLeft <= 0) {
            NewBlinkWait();
        }
    }
    Invalidate(dirty, surface);
}

void CAnimSprite::LipSyncUpdate(CDirtyRectList* dirty, CGraphic* surface) {
    if (!m_playing) return;
    const DWORD duration = DWORD(m_frames[m_frame].duration);
    if (m_stopAtEnd) {
        // The voice has ended: close the mouth at the frames' own pace.
        if (IsStopFrame(m_frame)) {
            Stop();
            return;
        }
        if (m_frameWatch.GetElapsed() < duration) return;
        m_frameWatch.Start();
        ++m_frame;
        if (IsStopFrame(m_frame)) {
            Stop();
        } else if (m_frame >= m_frameCount) {
            m_frame = 0;
            if (m_stopFrame == 0) Stop();
        }
        Invalidate(dirty, surface);
        return;
    }
    if (!g_voice->isPlaying()) return;
    const int level = std::abs(g_voice->level());
    const int n = m_frameCount;
    const int m = n / 2;
    if (m_mouthPhase == 0) {
        if (m_frame > 0 && level < 128) {
            m_mouthPhase = 1;
            g_lipLevel = level;
            return;
        }
        if (m_frame == 0 && level < 64) {
            g_lipLevel = level;
            return;
        }
    } else {
        if (m_frame > m && level >= 512) {
            m_mouthPhase = 0;
            g_lipLevel = level;
            return;
        }
        if (m_frame <= m && level >= 20000) {
            g_lipLevel = level;
            return;
        }
    }
    if (m_frameWatch.GetElapsed() >= duration) {
        m_frameWatch.Start();
        // Any fall of the level wraps to a very large difference.
        const uint32_t d = uint32_t(level) - uint32_t(g_lipLevel);
        if (m_mouthPhase == 0) {
            if (d > 16384) {
                m_frame = m;
                m_mouthPhase = 1;
            } else if (d > 420) {
                if (++m_frame >= m) {
                    m_frame = m;
                    m_mouthPhase = 1;
                }
            }
        } else {
            if (d > 16384) {
                m_frame = 0;
                m_mouthPhase = 0;
            } else if (d > 420) {
                if (++m_frame >= n) {
                    m_frame = 0;
                    m_mouthPhase = 0;
                }
            }
        }
        // A single frame has no open half: m is 0 and every step lands on frame 0.
        if (m_frame >= n) m_frame = 0;
        Invalidate(dirty, surface);
    }
    g_lipLevel = level;
}

int CAnimSprite::Draw(CGraphic* target, const RECT* rects, int count) {
    // Without a successful Load m_frames is empty, and indexing it below would be invalid.
    if (m_frameCount <= 0) return 1;
    DrawSource(target, rects, count, &m_frames[m_frame].rect);
    return DrawChildren(target, rects, count);
}
