#include "Src/sprite.h"

#include <algorithm>

#include "Draw/DirtyRect.h"
#include "Src/config.h"

CSprite::CSprite() : m_is3D(g_SysConfig.DrawMode == 0 ? 1 : 0) {}

CSprite::~CSprite() = default;

int CSprite::Update(CDirtyRectList* dirty, CRegionMap* hitMap, CGraphic* surface) {
    for (CSprite* child : m_children)
        if (!child->Update(dirty, hitMap, surface)) return 0;
    return 1;
}

int CSprite::Draw(CGraphic* target, const RECT* rects, int count) {
    for (CSprite* child : m_children)
        if (!child->Draw(target, rects, count)) return 0;
    return 1;
}

int CSprite::GetShowRects(CDirtyRectList* list) {
    if (!list) return 0;
    list->AddLTRB(m_x, m_y, m_x + m_w, m_y + m_h);
    for (CSprite* child : m_children) child->GetShowRects(list);
    return 1;
}

int CSprite::GetHideRects(CDirtyRectList* list) {
    if (!list) return 0;
    list->AddLTRB(m_x, m_y, m_x + m_w, m_y + m_h);
    for (CSprite* child : m_children) child->GetHideRects(list);
    return 1;
}

int CButtonSprite::SetState(int forced, int state) {
    m_savedForced = m_forced;
    m_savedState = m_state;
    m_forced = forced;
    m_state = state;
    return forced;
}

void CButtonSprite::RestoreState() {
    if (!m_forced) return;
    m_forced = m_savedForced;
    m_state = m_savedState;
}

int ClipSpriteRect(RECT* out, const RECT* rect, const CSprite* sprite) {
    if (!out || !rect || !sprite) return 0;
    const LONG l = std::max<LONG>(rect->left, sprite->GetX());
    const LONG t = std::max<LONG>(rect->top, sprite->GetY());
    const LONG r = std::min<LONG>(rect->right, sprite->GetX() + sprite->GetW());
    const LONG b = std::min<LONG>(rect->bottom, sprite->GetY() + sprite->GetH());
    if (l >= r || t >= b) return 0;
    *out = RECT{l - sprite->GetX(), t - sprite->GetY(), r - sprite->GetX(), b - sprite->GetY()};
    return 1;
}
